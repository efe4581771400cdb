/*
 * Checks the settings sent by the page, prepares what goes out as a Draft for each kind of
 * message, and sends it. A Draft is a closure that reads nothing when it is made; send runs it
 * inside its short read, along with the settings. After that read, send makes the number
 * international, then either simulates or calls the provider, and last asks for the writer to log
 * the result. A refusal met before the simulation or the provider call leaves no row.
 */
#include "messaging/service.hpp"

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "http/body.hpp"
#include "invoicing/service.hpp"
#include "messaging/provider.hpp"
#include "pos/records.hpp"
#include "suppliers/documents.hpp"
#include "suppliers/records.hpp"
#include "treasury/documents.hpp"
#include "treasury/records.hpp"
#include "verify/records.hpp"

namespace zelko::messaging {

namespace {

// The same sentence serves as the general message and as the one attached to the field.
Error refuse(const char* field, const std::string& message) { return Error::invalid(message).field(field, message); }

// An empty text is not a number here, which is how a blank country code gets refused.
bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The document's caption names the company, as the customer knows it.
std::string signed_caption(db::Connection& db, const std::string& what) {
  const auto config = load_config(db);
  const auto company = config.business_name ? *config.business_name : treasury::company_name(db);
  // With no name in the settings or for the company, the caption stays as it is, without a
  // dangling dash.
  return company.empty() ? what : what + " — " + company;
}

}  // namespace

Result<ConfigInput> read_config(const nlohmann::json& body) {
  if (!body.is_object()) return Error::bad_input("Un objet JSON est attendu.");
  ConfigInput in;
  // The nested optional keeps three cases apart: outer empty when the field is absent (keep what
  // is stored), inner empty when it is null or blank (clear it), and a trimmed text otherwise
  // (replace it).
  auto optional_text = [&](const char* name, std::size_t max,
                           const char* label) -> Result<std::optional<std::optional<std::string>>> {
    if (!body.contains(name)) return std::optional<std::optional<std::string>>{};
    const auto& v = body[name];
    if (v.is_null()) return std::optional<std::optional<std::string>>(std::optional<std::string>{});
    if (!v.is_string())
      return Error::bad_input("Ce champ doit être un texte.").field(name, "Ce champ doit être un texte.");
    auto t = http::trim(v.get<std::string>());
    if (auto problem = http::text_problem(t, max, label)) return refuse(name, *problem);
    if (t.empty()) return std::optional<std::optional<std::string>>(std::optional<std::string>{});
    return std::optional<std::optional<std::string>>(std::optional<std::string>(std::move(t)));
  };
  auto name = optional_text("business_name", 100, "Le nom affiché");
  if (!name) return name.error();
  in.business_name = name.value();
  auto number = optional_text("phone_number_id", 40, "L'identifiant du numéro");
  if (!number) return number.error();
  // The digits are checked only when there is a text: an absent or cleared identifier passes.
  if (number.value() && *number.value() && !all_digits(**number.value()))
    return refuse("phone_number_id", "L'identifiant du numéro ne contient que des chiffres.");
  in.phone_number_id = number.value();
  if (body.contains("default_country_code")) {
    const auto& v = body["default_country_code"];
    // Anything but a string becomes empty and is refused below, so null cannot clear the country
    // code as it clears the two fields above.
    const auto code = v.is_string() ? http::trim(v.get<std::string>()) : std::string{};
    if (code.size() > 4 || !all_digits(code))
      return refuse("default_country_code", "L'indicatif pays est fait de 1 à 4 chiffres (224 pour la Guinée).");
    in.default_country_code = code;
  }
  if (body.contains("enabled")) {
    if (!body["enabled"].is_boolean())
      return Error::bad_input("Le champ enabled doit être vrai ou faux.").field("enabled", "Vrai ou faux attendu.");
    in.enabled = body["enabled"].get<bool>();
  }
  if (body.contains("access_token")) {
    const auto& v = body["access_token"];
    // Null and blank are refused as well: this input can replace the stored token but not erase
    // it.
    const auto token = v.is_string() ? http::trim(v.get<std::string>()) : std::string{};
    if (token.empty())
      return refuse("access_token", "Le jeton d'accès est vide : collez-le, ou n'envoyez rien pour garder l'actuel.");
    // Its text is never repeated in a refusal.
    if (http::text_problem(token, 2000, "Le jeton") || token.find(' ') != std::string::npos)
      return refuse("access_token", "Le jeton d'accès n'a pas la forme attendue (une seule ligne, sans espace).");
    in.access_token = token;
  }
  return in;
}

Result<ConfigRow> update_config(db::Connection& db, const ConfigInput& in) {
  auto c = load_config(db);
  if (in.business_name) c.business_name = *in.business_name;
  if (in.phone_number_id) c.phone_number_id = *in.phone_number_id;
  if (in.default_country_code) c.default_country_code = *in.default_country_code;
  if (in.enabled) c.enabled = *in.enabled;
  if (in.access_token) c.access_token = in.access_token;
  // Tested on the merged settings, not on the input alone. Clearing the number while sending is
  // already enabled is therefore refused too, and nothing is saved.
  if (c.enabled && (!c.phone_number_id || !c.access_token))
    return refuse("enabled", "Renseignez l'identifiant du numéro et le jeton avant d'activer l'envoi réel.");
  save_config(db, c);
  return c;
}

Result<std::string> read_text(const nlohmann::json& body) {
  const auto text = http::trimmed_field(body, "text").value_or("");
  if (text.empty()) return refuse("text", "Écrivez le message à envoyer.");
  if (auto problem = http::text_problem(text, 1000, "Le message", http::Lines::several))
    return refuse("text", *problem);
  return text;
}

Draft text_draft(std::int64_t customer_id, std::string text) {
  // The id and the text are captured by value because the closure runs later, in send, when this
  // function's arguments are gone.
  return [customer_id, text = std::move(text)](db::Connection& db) -> Result<Outgoing> {
    const auto customer = customer_recipient(db, customer_id);
    if (!customer) return Error::not_found("Client introuvable.");
    auto phone = recipient_phone(*customer);
    if (!phone) return phone.error();
    return Outgoing{phone.value(), DocType::Text, text, std::nullopt, std::nullopt};
  };
}

Draft sale_invoice_draft(std::int64_t sale_id, std::string host) {
  return [sale_id, host = std::move(host)](db::Connection& db) -> Result<Outgoing> {
    auto doc = invoicing::find_document(db, std::to_string(sale_id));
    if (!doc) return doc.error();
    auto sale = pos::load_sale(db, sale_id);
    if (!sale) return sale.error();
    // Passing this test is what allows customer_id and invoice_number to be dereferenced below.
    if (!sale->invoice_number || sale->status == pos::SaleStatus::Cancelled || !sale->customer_id)
      return Error::invalid("Seule une facture émise à un client peut être envoyée par WhatsApp.");
    const auto customer = customer_recipient(db, *sale->customer_id);
    if (!customer) return Error::invalid("Le client de cette facture n'existe plus.");
    auto phone = recipient_phone(*customer);
    if (!phone) return phone.error();
    // The PDF is drawn last, once the sale and the recipient have been accepted, so a refused send
    // does not pay for it.
    auto pdf = invoicing::document_pdf(db, sale_id, true, verify::address_base(db, host));
    if (!pdf) return pdf.error();
    const auto& number = *sale->invoice_number;
    return Outgoing{phone.value(), DocType::SaleInvoice, signed_caption(db, "Facture " + number),
                    "facture-" + number + ".pdf", std::move(pdf.value())};
  };
}

Draft ledger_receipt_draft(std::int64_t entry_id) {
  return [entry_id](db::Connection& db) -> Result<Outgoing> {
    const auto entry = treasury::load_entry(db, entry_id);
    if (!entry) return Error::not_found("Écriture introuvable.");
    std::optional<Recipient> customer, party;
    // A link whose customer is not found leaves the optional empty, and ledger_recipient_phone
    // then turns to the third party.
    if (entry->links.customer_id) customer = customer_recipient(db, *entry->links.customer_id);
    if (entry->links.third_party_id) party = third_party_recipient(db, *entry->links.third_party_id);
    auto phone = ledger_recipient_phone(customer, party);
    if (!phone) return phone.error();
    // Without a receipt number the entry's id stands in: entry 57 gives "Reçu 57" and
    // "recu-57.pdf".
    const auto number = entry->receipt_number.value_or(std::to_string(entry->id));
    return Outgoing{phone.value(), DocType::LedgerReceipt, signed_caption(db, "Reçu " + number),
                    "recu-" + number + ".pdf", treasury::receipt_pdf(db, *entry)};
  };
}

Draft supplier_payment_draft(std::int64_t payment_id) {
  return [payment_id](db::Connection& db) -> Result<Outgoing> {
    const auto payment = suppliers::load_payment(db, payment_id);
    if (!payment) return Error::not_found("Règlement introuvable.");
    const auto supplier = supplier_recipient(db, payment->supplier_id);
    if (!supplier) return Error::not_found("Fournisseur introuvable.");
    // For a supplier only the phone is required; the consent test in recipient_phone concerns
    // customers.
    auto phone = recipient_phone(*supplier);
    if (!phone) return phone.error();
    auto pdf = suppliers::payment_voucher_pdf(db, payment_id);
    if (!pdf) return Error::not_found("Règlement introuvable.");
    return Outgoing{phone.value(), DocType::SupplierPayment,
                    signed_caption(db, "Bon de règlement " + payment->reference),
                    "bon-de-reglement-" + payment->reference + ".pdf", std::move(*pdf)};
  };
}

Result<Delivery> send(const Connections& via, const Draft& draft, std::optional<std::int64_t> user) {
  ConfigRow config;
  std::optional<Result<Outgoing>> drawn;
  // The read must run its callback before it returns, since drawn is dereferenced right after.
  // Settings and draft are read on the same connection, and only copies leave the callback.
  via.read([&](db::Connection& db) {
    config = load_config(db);
    drawn = draft(db);
  });
  if (!drawn->ok()) return drawn->error();
  Outgoing out = std::move(drawn->value());
  auto to = normalize_phone(out.phone, config.default_country_code);
  if (!to) return to.error();

  MessageRow row;
  row.to_phone = to.value();
  row.doc_type = out.doc_type;
  row.body = out.body;
  row.user_id = user;
  Delivery delivery;
  // A supplier is paid on the strength of the voucher it gets: one only simulated must not read as
  // sent, so without real sending it is refused as a sending half set up is.
  const bool simulated = !config.enabled && out.doc_type != DocType::SupplierPayment;
  // Real sending goes on only with a number id and a token, which the dereferences below rely on.
  // With sending disabled, a text or an invoice is simulated, while a supplier voucher stops here
  // without a row.
  if (!simulated && (!config.enabled || !config.phone_number_id || !config.access_token))
    return Error::invalid("WhatsApp n'est pas configuré : réglez-le dans l'administration.");
  if (simulated) {
    row.status = delivery.status = MessageStatus::Simulated;
  } else {
    // Nothing of the database is held from here until the row is written.
    const auto base = api_base();
    const auto& token = *config.access_token;
    const auto& number = *config.phone_number_id;
    ProviderOutcome outcome;
    bool unreachable = false;
    // Makes one call and leaves its result in outcome and unreachable, which the code after the
    // calls reads. True means an id came back, so the next step can use it.
    auto exchange = [&](const ProviderCall& call) {
      const auto answer = call_provider(call, token);
      unreachable = answer.unreachable;
      if (!unreachable) outcome = read_answer(answer, token);
      return !unreachable && outcome.id;
    };
    if (out.pdf) {
      // Random, so that the separator has practically no chance of appearing in the PDF's own
      // bytes.
      const auto boundary = "zelko-" + crypto::random_token(12);
      // The message goes out only if the upload gave an id; otherwise the upload's refusal stays
      // in outcome. The second call is fully built from the media id before its answer replaces
      // that id with the message's.
      if (exchange(media_upload(base, number, *out.file_name, *out.pdf, boundary)))
        exchange(document_message(base, number, row.to_phone, *outcome.id, *out.file_name, out.body));
    } else {
      exchange(text_message(base, number, row.to_phone, out.body));
    }
    // Both tests are needed: if the upload succeeds and the message then gets no answer, outcome
    // still holds the media id, which must not pass for a sent message.
    if (!unreachable && outcome.id) {
      row.status = delivery.status = MessageStatus::Sent;
      row.provider_message_id = outcome.id;
    } else {
      row.status = delivery.status = MessageStatus::Failed;
      row.error = unreachable ? std::string(kUnreachable) : refused_text(outcome.refusal);
      delivery.refusal = Error::upstream(*row.error);
    }
  }
  // Taken after the exchange, so the row bears the time the outcome was known.
  row.created_at = iso_utc(now_seconds());
  // The writer is asked for only now, so a slow provider does not hold it. Simulated, sent and
  // failed messages all get their row here.
  insert_message(via.write(), row);
  return delivery;
}

}  // namespace zelko::messaging
