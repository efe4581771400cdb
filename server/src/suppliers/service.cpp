/*
 * Turns JSON requests into suppliers' orders, invoices and payments, answering bad input with an
 * error tied to its field. A draft order is read, converted to base units and stored, then sent;
 * its receptions bring goods into stock and bill what newly arrived. Invoices are written through
 * bill, which adds to the supplier's GNF balance and, for a foreign currency, to the exchange
 * ledger; payments lower both. Forecasts feed the automatic orders. Errors can come back after the
 * first writes and no transaction is opened here, so undoing partial work rests with the caller.
 */
#include "suppliers/service.hpp"

#include "catalogue/records.hpp"
#include "core/clock.hpp"
#include "fx/service.hpp"
#include "http/body.hpp"
#include "http/body_reader.hpp"
#include "reprise/service.hpp"
#include "stock/records.hpp"
#include "stock/service.hpp"
#include "stores/records.hpp"
#include "treasury/records.hpp"
#include "treasury/service.hpp"

#include <algorithm>
#include <array>
#include <map>

namespace zelko::suppliers {

namespace {

constexpr const char* kNotObject = "Le corps de la requête doit être un objet JSON.";

// The message serves twice, as the error's own text and as the text attached to the field.
Error refusal(const std::string& field, const std::string& message) {
  return Error::invalid(message).field(field, message);
}

std::string now_text() { return iso_utc(now_seconds()); }
// The date part of the UTC timestamp, so the day changes at midnight UTC.
std::string today() { return now_text().substr(0, 10); }

// Flattens two levels of emptiness: an empty outer value and an empty inner one both come out as
// nothing, so callers can't tell them apart afterwards.
std::optional<std::string> inner(const std::optional<std::optional<std::string>>& t) { return t ? *t : std::nullopt; }

// Null and a string of blanks count as not given; 0, false and an empty list count as given.
bool present(const nlohmann::json& body, const char* name) {
  return body.contains(name) && !body[name].is_null() &&
         !(body[name].is_string() && http::trim(body[name].get<std::string>()).empty());
}

// A text field of the body as given (trimmed), absent or blank giving nothing.
std::optional<std::string> text_of(const nlohmann::json& body, const char* name) {
  // A value of another type also gives nothing. Callers that must refuse a wrong type rather than
  // treat it as missing ask present first.
  if (!present(body, name) || !body[name].is_string()) return std::nullopt;
  return http::trim(body[name].get<std::string>());
}

// A date field: absent or empty gives nothing; otherwise it must be a real date.
Result<std::optional<std::string>> date_of(const nlohmann::json& body, const char* name, const char* message) {
  if (!present(body, name)) return std::optional<std::string>();
  const auto t = text_of(body, name);
  // Something was given at this point, so an empty t means a value that isn't text, and it is
  // refused instead of passing for no date.
  if (!t || !is_date(*t)) return refusal(name, message);
  return t;
}

// No rate is a success holding nothing; callers that need one refuse its absence with a message of
// their own. A boolean, list or object leaves r empty and is refused here.
Result<std::optional<Rate>> rate_of(const nlohmann::json& body, const char* name) {
  if (!present(body, name)) return std::optional<Rate>();
  const auto& v = body[name];
  std::optional<Rate> r;
  // A JSON number is written back as text so that both forms go through the same parser and meet
  // the same limits.
  if (v.is_string())
    r = parse_rate(http::trim(v.get<std::string>()));
  else if (v.is_number())
    r = parse_rate(v.dump());
  if (!r) return refusal(name, "Le taux de change doit être un nombre supérieur à 0 (6 décimales au plus).");
  return r;
}

// The fallback stands in for a missing code, not for a bad one: "usd" is refused, not raised to
// upper case.
Result<std::string> currency_of(const nlohmann::json& body, const char* name, const std::string& fallback) {
  if (!present(body, name)) return fallback;
  const auto c = text_of(body, name);
  if (!c || !is_currency_code(*c)) return refusal(name, "La devise doit être un code de trois lettres majuscules.");
  return *c;
}

Result<std::optional<int>> terms_of(const nlohmann::json& body, const char* name) {
  BodyReader in(body);
  const auto n = in.integer(name);
  if (!in.ok()) return in.error();
  // Nothing and 0 are different answers. On an order, nothing means that the supplier's own terms
  // apply at reception, while 0 makes the invoice due on its own date.
  if (!n || !*n) return std::optional<int>();
  if (**n < 0 || **n > 365) return refusal(name, "Le délai de paiement va de 0 à 365 jours.");
  return std::optional<int>(static_cast<int>(**n));
}

// Billing, cancelling and paying must all build their key here, so that they meet on the same
// balance of the exchange ledger.
fx::BalanceKey payable_in(std::int64_t supplier_id, const std::string& currency) {
  return {fx::PartyType::Supplier, supplier_id, fx::Side::Payable, currency};
}

// An invoice in a currency is also a payable of the exchange ledger, at its book value.
Status bill(db::Connection& db, const NewInvoice& invoice, const std::optional<std::string>& entry_note) {
  // The invoice goes in first because the balance entry at the end carries its id.
  const auto id = insert_invoice(db, invoice, now_text());
  // An invoice without a currency amount and rate skips the exchange ledger and touches the
  // supplier's GNF balance alone.
  if (invoice.fx_amount && invoice.fx_rate) {
    fx::ChargeInput charge;
    charge.key = payable_in(invoice.supplier_id, invoice.currency_code);
    charge.fx_amount = *invoice.fx_amount;
    charge.rate = *invoice.fx_rate;
    // The GNF amount already rounded by the caller is handed over as the book value, so the
    // exchange ledger and the supplier's balance hold the same figure.
    charge.book = invoice.amount;
    // The entry's note comes first, then the invoice's own, then a general wording.
    charge.note = entry_note.value_or(invoice.note.value_or("Facture fournisseur"));
    charge.date = invoice.invoice_date;
    if (auto c = fx::charge(db, charge, std::nullopt); !c) return c.error();
  }
  return append_entry(db, invoice.supplier_id, EntryType::Invoice, invoice.amount, invoice.invoice_date, entry_note, id,
                      now_text());
}

// The GNF value of an amount in a currency (GNF itself when there is no rate).
Result<Money> in_gnf(Money amount, const std::optional<Rate>& rate) {
  return rate ? to_gnf(amount, *rate) : Result<Money>(amount);
}

// Mixed currencies: the header's total_amount is in GNF, whereas the lines keep their costs and
// totals in the order's currency.
struct OrderInput {
  OrderHeader header;
  std::vector<StoredLine> lines;
};

// The order's header and lines as a body gives them; `existing` holds the lines being re-saved, whose
// totals are kept when a line comes back as the reply gave it.
Result<OrderInput> read_order(db::Connection& db, const nlohmann::json& body, bool creating,
                              const std::vector<ItemRow>& existing) {
  if (!body.is_object()) return Error::bad_input(kNotObject);
  OrderInput out;
  auto& h = out.header;
  // Supplier and store are read at creation alone. On a change they stay unset here, and
  // change_order copies them from the stored order.
  if (creating) {
    const auto supplier = http::id_field(body, "supplier_id");
    if (!supplier) return refusal("supplier_id", "Choisissez le fournisseur.");
    const auto store = http::id_field(body, "store_id");
    if (!store) return refusal("store_id", "Choisissez le dépôt de livraison.");
    if (!supplier_exists(db, *supplier)) return Error::not_found("Fournisseur introuvable.");
    if (!stores::is_active_store(db, *store)) return Error::not_found("Magasin introuvable.");
    h.supplier_id = *supplier;
    h.store_id = *store;
  }
  auto expected = date_of(body, "expected_date", "La date de livraison prévue est invalide.");
  if (!expected) return expected.error();
  h.expected_date = expected.value();
  BodyReader in(body);
  h.supplier_reference = inner(in.text("supplier_reference", 80));
  if (!in.ok()) return in.error();
  auto terms = terms_of(body, "payment_terms_days");
  if (!terms) return terms.error();
  h.payment_terms_days = terms.value();
  auto currency = currency_of(body, "currency_code", "GNF");
  if (!currency) return currency.error();
  h.currency_code = currency.value();
  // An order in GNF ignores any fx_rate sent and keeps none. That empty rate is what later tells
  // in_gnf and the reception that no conversion is due.
  if (h.currency_code != "GNF") {
    auto rate = rate_of(body, "fx_rate");
    if (!rate) return rate.error();
    if (!rate.value()) return refusal("fx_rate", "Indiquez le taux de change de la devise de la commande.");
    h.fx_rate = rate.value();
  }
  if (!body.contains("lines") || !body["lines"].is_array() || body["lines"].empty())
    return refusal("lines", "Ajoutez au moins une ligne à la commande.");
  std::vector<StoredLine> lines;
  for (const auto& l : body["lines"]) {
    if (!l.is_object()) return Error::bad_input("Chaque ligne doit être un objet JSON.");
    BodyReader li(l);
    TypedLine t;
    bool confirmed = false;
    std::optional<VariantInfo> variant;
    if (present(l, "variant_id")) {
      t.variant_id = http::id_field(l, "variant_id");
      if (!t.variant_id) return refusal("lines", "Variante invalide.");
      // The catalogue's label replaces one sent along with a variant; a typed label counts for
      // free lines, which have no variant.
      variant = variant_info(db, *t.variant_id);
      if (!variant) return Error::not_found("Variante introuvable.");
      t.label = variant->label;
    } else {
      const auto label = text_of(l, "label");
      if (!label) return refusal("lines", "Le libellé d'une ligne libre est obligatoire.");
      if (auto p = http::text_problem(*label, 200, "Le libellé")) return refusal("lines", *p);
      t.label = *label;
    }
    const auto qty = li.quantity("quantity");
    if (!li.ok()) return li.error();
    if (!qty || qty->milli() <= 0) return refusal("lines", t.label + " : la quantité doit être supérieure à 0.");
    t.quantity = *qty;
    const auto cost = li.money("unit_cost");
    if (!li.ok()) return li.error();
    // A missing or null cost is taken as 0, which is accepted; a negative one is refused just
    // below.
    t.unit_cost = cost && *cost ? **cost : Money();
    if (t.unit_cost.is_negative()) return refusal("lines", t.label + " : le coût ne peut pas être négatif.");
    // The factor is looked up for this packaging and this variant together, so a free line with a
    // packaging is refused as well: it has no variant to match.
    if (present(l, "packaging_id")) {
      const auto packaging = http::id_field(l, "packaging_id");
      const auto factor =
          packaging && t.variant_id ? stock::packaging_factor(db, *packaging, *t.variant_id) : std::nullopt;
      if (!factor) return refusal("lines", t.label + " : ce conditionnement n'est pas celui de cette variante.");
      t.factor = *factor;
    }
    t.note = inner(li.text("line_note", 500));
    if (auto c = li.boolean("price_confirmed")) confirmed = *c;
    if (!li.ok()) return li.error();
    // From here on the line is per base unit. For example, 2 cartons of 12 at 120.00 a carton
    // become 24 units at 10.00, with a total of 240.00.
    auto stored = stored_line(t);
    if (!stored) return refusal("lines", t.label + " : " + stored.error().message);
    auto line = stored.value();
    // Dividing by a factor can lose a hundredth. One pack of 3 at 100.00 is stored as 3 units at
    // 33.33 with a total of 100.00; sent back unchanged without its packaging, it would be worked
    // out again as 99.99. When variant, label, quantity and cost all match a stored line, the
    // stored total is kept.
    if (!present(l, "packaging_id"))
      for (const auto& e : existing)
        if (e.variant_id == line.variant_id && e.label == line.label && e.quantity == line.quantity &&
            e.unit_cost == line.unit_cost)
          line.line_total = e.line_total;
    // The comparison is per base unit and in GNF, like the variant's cost price. With a usual
    // price of 900, a cost above 2 700 or below 300 is refused until the line comes back with
    // price_confirmed. Free lines have no usual price to compare with.
    if (variant && !confirmed) {
      const auto gnf = in_gnf(line.unit_cost, h.fx_rate);
      if (!gnf) return refusal("lines", gnf.error().message);
      if (far_from_usual(gnf.value(), variant->cost_price))
        return refusal("lines", t.label + " : coût " + amount_text(gnf.value()) +
                                    " GNF éloigné du prix habituel de cette variante (" +
                                    amount_text(variant->cost_price) + " GNF).");
    }
    lines.push_back(std::move(line));
  }
  // Merging leaves one line per variant, which receive_order relies on: it finds the order's line
  // by variant id alone.
  auto merged = merged_lines(std::move(lines));
  if (!merged) return refusal("lines", merged.error().message);
  out.lines = std::move(merged.value());
  Money total;
  for (const auto& l : out.lines) {
    auto t = total.plus(l.line_total);
    if (!t) return refusal("lines", t.error().message);
    total = t.value();
  }
  // The sum is made in the order's currency and converted once, so rounding to the hundredth
  // happens once instead of on each line. The amount limit is then checked on the GNF figure.
  auto gnf = in_gnf(total, h.fx_rate);
  if (!gnf) return refusal("lines", gnf.error().message);
  if (auto s = http::check_amount(gnf.value()); !s) return refusal("lines", s.error().message);
  h.total_amount = gnf.value();
  return out;
}

Result<OrderRow> order_in(db::Connection& db, std::int64_t id) {
  auto o = load_order(db, id);
  if (!o) return Error::not_found("Commande introuvable.");
  return *o;
}

}  // namespace

Result<SupplierFields> read_supplier(const nlohmann::json& body, bool creating) {
  if (!body.is_object()) return Error::bad_input(kNotObject);
  SupplierFields f;
  // A new supplier needs a name. On a change the name may be left out, but sending it blank is
  // refused rather than clearing it.
  if (body.contains("name") || creating) {
    const auto name = text_of(body, "name");
    if (!name) return refusal("name", "Le nom du fournisseur est obligatoire.");
    if (auto p = http::text_problem(*name, 150, "Le nom")) return refusal("name", *p);
    f.name = *name;
  }
  BodyReader in(body);
  // Fields the body doesn't have are left untouched in f, which is how a partial change can be
  // told from a full one.
  if (in.has("phone")) f.phone = inner(in.text("phone", 40));
  if (in.has("email")) f.email = inner(in.text("email", 120));
  if (in.has("notes")) f.notes = inner(in.text("notes", 1000));
  if (in.has("is_active")) f.is_active = in.boolean("is_active");
  if (!in.ok()) return in.error();
  // A null currency is passed over as if it had not been sent, whereas the payment terms below are
  // read whenever their key is there.
  if (body.contains("currency_code") && !body["currency_code"].is_null()) {
    auto c = currency_of(body, "currency_code", "GNF");
    if (!c) return c.error();
    f.currency_code = c.value();
  }
  if (body.contains("payment_terms_days")) {
    auto t = terms_of(body, "payment_terms_days");
    if (!t) return t.error();
    f.payment_terms_days = t.value();
  }
  return f;
}

Result<std::int64_t> create_supplier(db::Connection& db, const SupplierFields& fields) {
  return insert_supplier(db, fields, now_text());
}

Status change_supplier(db::Connection& db, std::int64_t id, const SupplierFields& fields) {
  if (!supplier_exists(db, id)) return Error::not_found("Fournisseur introuvable.");
  update_supplier(db, id, fields);
  return ok_status();
}

int assign_codes(db::Connection& db) {
  int given = 0;
  std::int64_t n = 0;
  for (const auto id : suppliers_without_code(db)) {
    std::string code;
    // The counter runs on from one supplier to the next and steps over codes in use. With FRS-0001
    // and FRS-0003 taken, two suppliers without a code get FRS-0002 and FRS-0004. The code must be
    // stored before the next search.
    do code = supplier_code(++n);
    while (code_taken(db, code));
    set_code(db, id, code);
    ++given;
  }
  return given;
}

Status opening_balance(db::Connection& db, std::int64_t supplier_id, const nlohmann::json& body) {
  if (auto open = reprise::ensure_open(db); !open) return open;
  if (!body.is_object()) return Error::bad_input(kNotObject);
  if (!supplier_exists(db, supplier_id)) return Error::not_found("Fournisseur introuvable.");
  BodyReader in(body);
  const auto amount = in.money("amount", true);
  const auto note = inner(in.text("note", 500));
  if (!in.ok()) return in.error();
  if (!amount || !*amount || (*amount)->is_zero())
    return refusal("amount", "Le solde d'ouverture ne peut pas être nul.");
  const Money a = **amount;
  // The sign decides the form. A positive 500 000 is a debt to the supplier and becomes an invoice
  // that later payments can settle; a negative 500 000 is an advance, written as an adjustment
  // that lowers the balance and is tied to no invoice.
  if (!a.is_negative()) {
    NewInvoice invoice;
    invoice.supplier_id = supplier_id;
    invoice.invoice_date = today();
    invoice.amount = a;
    invoice.note = "Solde d'ouverture";
    return bill(db, invoice, note.value_or("Solde d'ouverture"));
  }
  return append_entry(db, supplier_id, EntryType::Adjustment, a, today(), note.value_or("Avance d'ouverture"),
                      std::nullopt, now_text());
}

Status add_invoice(db::Connection& db, std::int64_t supplier_id, const nlohmann::json& body) {
  if (!body.is_object()) return Error::bad_input(kNotObject);
  const auto supplier = load_supplier(db, supplier_id);
  if (!supplier) return Error::not_found("Fournisseur introuvable.");
  BodyReader in(body);
  const auto amount = in.money("amount");
  const auto number = inner(in.text("number", 60));
  if (!in.ok()) return in.error();
  if (!amount || !*amount || (*amount)->cents() <= 0)
    return refusal("amount", "Le montant de la facture doit être supérieur à 0.");
  auto date = date_of(body, "invoice_date", "La date de la facture est invalide.");
  if (!date) return date.error();
  if (!date.value()) return refusal("invoice_date", "La date de la facture est obligatoire.");
  auto due = date_of(body, "due_date", "L'échéance est invalide.");
  if (!due) return due.error();
  auto currency = currency_of(body, "currency_code", "GNF");
  if (!currency) return currency.error();
  NewInvoice invoice;
  invoice.supplier_id = supplier_id;
  invoice.number = number;
  invoice.invoice_date = *date.value();
  // A due date that was sent wins; otherwise the supplier's terms are counted from the invoice's
  // date, so 0 days gives that same date.
  invoice.due_date = due.value() ? due.value() : add_days(invoice.invoice_date, supplier->payment_terms_days);
  invoice.currency_code = currency.value();
  invoice.amount = **amount;
  // The amount typed is in the invoice's currency. It moves to fx_amount, and amount becomes its
  // GNF value: 100.00 at a rate of 8 600 gives an amount of 860 000.00. Payments later rely on
  // both figures.
  if (invoice.currency_code != "GNF") {
    auto rate = rate_of(body, "fx_rate");
    if (!rate) return rate.error();
    if (!rate.value()) return refusal("fx_rate", "Indiquez le taux de change de la facture.");
    const auto gnf = to_gnf(**amount, *rate.value());
    if (!gnf) return refusal("amount", gnf.error().message);
    if (auto s = http::check_amount(gnf.value()); !s) return refusal("amount", s.error().message);
    invoice.fx_amount = **amount;
    invoice.fx_rate = rate.value();
    invoice.amount = gnf.value();
  }
  // The last check before anything is written. Invoices without a number are not compared, so a
  // supplier may have several of them.
  if (number && invoice_number_used(db, supplier_id, *number))
    return Error::conflict("Ce fournisseur a déjà une facture numéro " + *number + ".");
  return bill(db, invoice, number ? std::optional<std::string>("Facture " + *number) : std::nullopt);
}

Status add_opening_invoice(db::Connection& db, std::int64_t supplier_id, const OpeningInvoice& in) {
  const auto supplier = load_supplier(db, supplier_id);
  if (!supplier) return Error::not_found("Fournisseur introuvable.");
  // This is what remains to be paid, not the invoice's first total, so no earlier payment is
  // recorded beside it. No rate is set either, which keeps the invoice out of the exchange ledger.
  if (in.amount.cents() <= 0) return refusal("amount", "Le montant restant dû doit être supérieur à 0.");
  if (in.number && invoice_number_used(db, supplier_id, *in.number))
    return Error::conflict("Ce fournisseur a déjà une facture numéro " + *in.number + ".");
  NewInvoice invoice;
  invoice.supplier_id = supplier_id;
  invoice.number = in.number;
  invoice.invoice_date = in.invoice_date;
  invoice.due_date = add_days(in.invoice_date, supplier->payment_terms_days);
  invoice.amount = in.amount;
  invoice.note = "Facture d'ouverture";
  invoice.is_opening = true;
  return bill(db, invoice, "Facture d'ouverture" + (in.number ? " " + *in.number : std::string()));
}

// Takes over an order already under way. Quantities received before are written straight on its
// lines, with no stock movement and no invoice; what is still to come goes through receive_order
// like any other order.
Result<std::int64_t> add_opening_order(db::Connection& db, std::int64_t supplier_id, const OpeningOrder& in,
                                       User user) {
  if (!supplier_exists(db, supplier_id)) return Error::not_found("Fournisseur introuvable.");
  if (!stores::is_active_store(db, in.store_id)) return Error::not_found("Magasin introuvable.");
  if (in.lines.empty()) return refusal("lines", "Ajoutez au moins une ligne à la commande.");
  std::vector<StoredLine> lines;
  // all_received starts true and falls at the first line with something left to come; any_received
  // rises at the first quantity that isn't zero. Together they separate untouched, partly received
  // and finished orders.
  bool any_received = false, all_received = true;
  for (const auto& l : in.lines) {
    const auto variant = variant_info(db, l.variant_id);
    if (!variant) return Error::not_found("Article introuvable.");
    // A repeated variant is refused here, not merged, because the received quantities are matched
    // back to the stored lines by variant id further down.
    for (const auto& other : lines)
      if (other.variant_id == l.variant_id)
        return refusal("lines", "« " + variant->label + " » figure sur plusieurs lignes.");
    if (l.quantity.milli() <= 0) return refusal("lines", variant->label + " : la quantité doit être supérieure à 0.");
    if (l.received.is_negative())
      return refusal("lines", variant->label + " : la quantité reçue ne peut pas être négative.");
    // With nothing received before, this requires the received quantity to lie between 0 and the
    // ordered one.
    if (auto s = check_received(variant->label, l.quantity, Quantity(), l.received); !s)
      return refusal("lines", s.error().message);
    TypedLine t;
    t.variant_id = l.variant_id;
    t.label = variant->label;
    t.quantity = l.quantity;
    // Without a cost in the input, the variant's present cost price is used.
    t.unit_cost = l.unit_cost.value_or(variant->cost_price);
    if (t.unit_cost.is_negative()) return refusal("lines", variant->label + " : le coût ne peut pas être négatif.");
    auto stored = stored_line(t);
    if (!stored) return refusal("lines", variant->label + " : " + stored.error().message);
    lines.push_back(std::move(stored.value()));
    any_received = any_received || !l.received.is_zero();
    all_received = all_received && l.received == l.quantity;
  }
  if (all_received) return Error::invalid("Ce bon est entièrement reçu : rien à reprendre.");
  OrderHeader h;
  h.supplier_id = supplier_id;
  h.store_id = in.store_id;
  h.expected_date = in.expected_date;
  h.supplier_reference = in.supplier_reference;
  h.is_opening = true;
  MoneyTotal total;
  for (const auto& l : lines) total.add(l.line_total);
  auto sum = total.money();
  if (!sum) return refusal("lines", sum.error().message);
  if (auto s = http::check_amount(sum.value()); !s) return refusal("lines", s.error().message);
  h.total_amount = sum.value();
  const auto id = insert_order(db, stock::next_number(db, "BC"), h, user, now_text());
  replace_items(db, id, lines);
  // The order is marked sent at once, since receive_order refuses drafts.
  mark_sent(db, id, std::nullopt, std::nullopt, now_text());
  // This follows mark_sent so that the partial status is the one that stays.
  if (any_received) {
    set_order_status(db, id, OrderStatus::PartiallyReceived);
    // The order is loaded again because set_received needs the ids its lines were given when
    // stored, and in.lines doesn't have them.
    const auto stored = load_order(db, id);
    for (const auto& item : stored->items)
      for (const auto& l : in.lines)
        if (item.variant_id == l.variant_id && !l.received.is_zero()) set_received(db, item.id, l.received);
  }
  return id;
}

Status cancel_invoice(db::Connection& db, std::int64_t invoice_id) {
  const auto invoice = load_invoice(db, invoice_id);
  if (!invoice) return Error::not_found("Facture introuvable.");
  // An invoice with even a partial payment can't be cancelled: part of its amount has already been
  // settled and would be taken back twice.
  if (invoice->status != InvoiceStatus::Open)
    return Error::conflict("Seule une facture à payer, sans règlement, peut être annulée.");
  set_invoice_status(db, invoice_id, InvoiceStatus::Cancelled);
  const auto label = "Annulation facture " + invoice->number.value_or(std::to_string(invoice_id));
  // The reverse of what bill wrote: the same currency amount and the same GNF book value leave the
  // exchange ledger, under the same key.
  if (invoice->fx_amount)
    if (auto s = fx::take_back(db, payable_in(invoice->supplier_id, invoice->currency_code), *invoice->fx_amount,
                               invoice->amount, label);
        !s)
      return s;
  // The original entry stays, and an opposite one dated today brings the balance back: an invoice
  // of 80 000 gets an adjustment of -80 000.
  const auto back = invoice->amount.negated();
  if (!back) return back.error();
  return append_entry(db, invoice->supplier_id, EntryType::Adjustment, back.value(), today(), label, invoice_id,
                      now_text());
}

Result<std::int64_t> create_order(db::Connection& db, const nlohmann::json& body, User user) {
  auto input = read_order(db, body, true, {});
  if (!input) return input.error();
  // The number is drawn once the body has been accepted, so a refused order doesn't use one up.
  const auto reference = stock::next_number(db, "BC");
  const auto id = insert_order(db, reference, input->header, user, now_text());
  replace_items(db, id, input->lines);
  return id;
}

Status change_order(db::Connection& db, std::int64_t order_id, const nlohmann::json& body) {
  auto order = order_in(db, order_id);
  if (!order) return order.error();
  if (order->status != OrderStatus::Draft) return Error::conflict("Seul un brouillon de commande peut être modifié.");
  // The stored lines go along so that those sent back unchanged keep their exact totals.
  auto input = read_order(db, body, false, order->items);
  if (!input) return input.error();
  // These two must be filled in before the update, as read_order leaves them unset when not
  // creating.
  input->header.supplier_id = order->supplier_id;
  input->header.store_id = order->store_id;
  update_order(db, order_id, input->header);
  replace_items(db, order_id, input->lines);
  return ok_status();
}

Status send_order(db::Connection& db, std::int64_t order_id, const nlohmann::json& body) {
  auto order = order_in(db, order_id);
  if (!order) return order.error();
  if (order->status != OrderStatus::Draft) return Error::conflict("Seul un brouillon de commande peut être envoyé.");
  // Both fields are optional, so a body that isn't an object is read as an empty one instead of
  // being refused.
  const auto fields = body.is_object() ? body : nlohmann::json::object();
  BodyReader in(fields);
  const auto reference = inner(in.text("supplier_reference", 80));
  const auto note = inner(in.text("note", 500));
  if (!in.ok()) return in.error();
  mark_sent(db, order_id, reference, note, now_text());
  return ok_status();
}

Status cancel_order(db::Connection& db, std::int64_t order_id) {
  auto order = order_in(db, order_id);
  if (!order) return order.error();
  // A partly received order is excluded: its goods are in stock and may be billed, and nothing
  // here would reverse that.
  if (order->status != OrderStatus::Draft && order->status != OrderStatus::Sent)
    return Error::conflict("Seule une commande en brouillon ou envoyée peut être annulée.");
  set_order_status(db, order_id, OrderStatus::Cancelled);
  return ok_status();
}

Status receive_order(db::Connection& db, std::int64_t order_id, const nlohmann::json& body, User user) {
  if (!body.is_object()) return Error::bad_input(kNotObject);
  auto order = order_in(db, order_id);
  if (!order) return order.error();
  if (order->status != OrderStatus::Sent && order->status != OrderStatus::PartiallyReceived)
    return Error::conflict("Seule une commande envoyée ou partiellement reçue peut être réceptionnée.");
  BodyReader in(body);
  const auto delivery_note = inner(in.text("delivery_note_ref", 80));
  const auto note = inner(in.text("note", 500));
  if (!in.ok()) return in.error();
  std::string received_at = now_text();
  if (present(body, "received_at")) {
    const auto t = text_of(body, "received_at");
    // A bare date or a longer timestamp is accepted. Its first 10 characters must be a real date,
    // as they become the invoice's date.
    if (!t || t->size() < 10 || !is_date(t->substr(0, 10)))
      return refusal("received_at", "La date de réception est invalide.");
    received_at = *t;
  }
  if (body.contains("lines") && !body["lines"].is_null() && !body["lines"].is_array())
    return Error::bad_input("Les lignes doivent être une liste.");
  // A missing or null list is read as empty, which an order made of free lines alone is allowed to
  // send.
  const auto& lines = body.contains("lines") && body["lines"].is_array() ? body["lines"] : nlohmann::json::array();

  // after is the line's new cumulative quantity and added the part that arrives now. item points
  // into order->items, so that list must not be resized while these are in use.
  struct Increase {
    const ItemRow* item;
    Quantity after, added;
  };
  std::vector<Increase> increases;
  for (const auto& l : lines) {
    if (!l.is_object()) return Error::bad_input("Chaque ligne doit être un objet JSON.");
    const auto variant = http::id_field(l, "variant_id");
    const ItemRow* item = nullptr;
    for (const auto& i : order->items)
      if (variant && i.variant_id == *variant) item = &i;
    if (!item) return refusal("lines", "Cette variante n'est pas sur la commande.");
    BodyReader li(l);
    const auto after = li.quantity("received_qty");
    if (!li.ok()) return li.error();
    if (!after) return refusal("lines", item->label + " : indiquez la quantité reçue.");
    // The body gives cumulative quantities. With 10 ordered and 4 received, a value of 7 means 3
    // more; less than 4 or more than 10 is refused. Sending 4 again adds nothing and the line is
    // dropped below.
    if (auto s = check_received(item->label, item->quantity, item->received_qty, *after); !s)
      return refusal("lines", s.error().message);
    const auto added = after->minus(item->received_qty);
    if (!added) return added.error();
    if (added->milli() > 0) increases.push_back({item, *after, added.value()});
  }
  // Free lines have no quantity to receive, so an order holding nothing else may be received
  // without any lines. As soon as one line has a variant, at least one quantity must rise.
  const bool stock_lines =
      std::any_of(order->items.begin(), order->items.end(), [](const ItemRow& i) { return i.variant_id.has_value(); });
  if (increases.empty() && (stock_lines || !lines.empty()))
    return refusal("lines", "Indiquez au moins une quantité reçue en plus de ce qui est déjà reçu.");

  // Adds up what this reception bills, in the order's currency, while the stock below is valued in
  // GNF.
  Money value;
  for (const auto& inc : increases) {
    const auto gnf_cost = in_gnf(inc.item->unit_cost, order->fx_rate);
    if (!gnf_cost) return gnf_cost.error();
    if (auto s = stock::receive_goods(db,
                                      {order->store_id, *inc.item->variant_id, inc.added, gnf_cost.value(), note,
                                       order->reference, std::string("purchase_order"), order->id, order->supplier_id},
                                      user);
        !s)
      return s;
    set_received(db, inc.item->id, inc.after);
    // The billed part is taken from the line's total, not from quantity times unit cost. With 3
    // units stored at 33.33 and a total of 100.00, receiving all 3 bills 100.00 and not 99.99.
    const auto part = share(inc.item->line_total, inc.added, inc.item->quantity);
    if (!part) return part.error();
    auto v = value.plus(part.value());
    if (!v) return v.error();
    value = v.value();
  }
  // A free line is billed in full at the first reception, whatever share of the goods has come.
  // The billed mark keeps the next reception from charging it again.
  for (const auto& i : order->items)
    if (!i.variant_id && !i.billed) {
      auto v = value.plus(i.line_total);
      if (!v) return v.error();
      value = v.value();
      mark_billed(db, i.id);
    }

  bool complete = true;
  // order->items still holds the quantities from before this reception, so the new ones are laid
  // over them. Free lines are skipped and don't hold an order open.
  for (const auto& i : order->items) {
    if (!i.variant_id) continue;
    Quantity got = i.received_qty;
    for (const auto& inc : increases)
      if (inc.item->id == i.id) got = inc.after;
    if (got < i.quantity) complete = false;
  }
  // The reception is recorded before the early returns below, so goods that cost nothing still
  // move the order's status on.
  record_reception(db, order_id, complete ? OrderStatus::Received : OrderStatus::PartiallyReceived, received_at,
                   delivery_note);

  if (value.cents() <= 0) return ok_status();
  const auto supplier = load_supplier(db, order->supplier_id);
  NewInvoice invoice;
  invoice.supplier_id = order->supplier_id;
  invoice.invoice_date = received_at.substr(0, 10);
  // The order's own terms come first, then the supplier's, then 0 days.
  invoice.due_date =
      add_days(invoice.invoice_date, order->payment_terms_days.value_or(supplier ? supplier->payment_terms_days : 0));
  invoice.currency_code = order->currency_code;
  invoice.order_id = order->id;
  invoice.note = "Réception " + order->reference;
  invoice.amount = value;
  if (order->fx_rate) {
    const auto gnf = to_gnf(value, *order->fx_rate);
    if (!gnf) return gnf.error();
    invoice.fx_amount = value;
    invoice.fx_rate = order->fx_rate;
    invoice.amount = gnf.value();
  }
  // A small foreign value can round to nothing: 0.01 at a rate of 0.4 is 0.00 GNF, and no invoice
  // is made.
  if (invoice.amount.cents() <= 0) return ok_status();
  return bill(db, invoice, "Réception " + order->reference);
}

Result<std::int64_t> pay_supplier(db::Connection& db, std::int64_t supplier_id, const nlohmann::json& body, User user) {
  if (!body.is_object()) return Error::bad_input(kNotObject);
  const auto supplier = load_supplier(db, supplier_id);
  if (!supplier) return Error::not_found("Fournisseur introuvable.");
  const auto key = text_of(body, "idempotency_key");
  if (!key) return refusal("idempotency_key", "La clé d'idempotence du règlement est obligatoire.");
  if (auto p = http::text_problem(*key, 100, "La clé d'idempotence")) return refusal("idempotency_key", *p);
  // The text kept for comparison is the body without its key but with the supplier's id, so
  // reusing a key for another supplier counts as a different request. Object keys are dumped in
  // sorted order, so the order in which fields were sent doesn't matter.
  auto request = body;
  request.erase("idempotency_key");
  request["supplier_id"] = std::to_string(supplier_id);
  const auto request_text = request.dump();
  // A repeated request gets the first payment's id and writes nothing. This comes before the other
  // fields are checked, so a retry is answered even if, say, the account has since been closed.
  if (const auto done = payment_by_key(db, *key)) {
    if (done->request != request_text) return Error::conflict("Cette clé a déjà servi à un autre règlement.");
    return done->id;
  }

  BodyReader in(body);
  const auto amount = in.money("amount");
  const auto note = inner(in.text("note", 500));
  if (!in.ok()) return in.error();
  if (!amount || !*amount || (*amount)->cents() <= 0)
    return refusal("amount", "Le montant du règlement doit être supérieur à 0.");
  PaymentRow p;
  p.supplier_id = supplier_id;
  p.request = request_text;
  p.amount = **amount;
  p.note = note;
  if (present(body, "method")) {
    const auto method = text_of(body, "method");
    static constexpr std::array<std::string_view, 5> kMethods{"bank", "cash", "emoney", "cheque", "other"};
    if (!method || std::find(kMethods.begin(), kMethods.end(), *method) == kMethods.end())
      return refusal("method", "Moyen de règlement inconnu.");
    p.method = method;
  }
  auto date = date_of(body, "payment_date", "La date du règlement est invalide.");
  if (!date) return date.error();
  p.payment_date = date.value().value_or(today());

  // A currency that isn't text also counts as foreign here, so that currency_of refuses it instead
  // of the payment passing as one in GNF.
  const bool foreign = present(body, "fx_currency") && text_of(body, "fx_currency") != "GNF";
  if (foreign) {
    auto currency = currency_of(body, "fx_currency", "GNF");
    if (!currency) return currency.error();
    const auto fx_amount = in.money("fx_amount");
    if (!in.ok()) return in.error();
    if (!fx_amount || !*fx_amount || (*fx_amount)->cents() <= 0)
      return refusal("fx_amount", "Le montant en devise doit être supérieur à 0.");
    auto rate = rate_of(body, "fx_rate");
    if (!rate) return rate.error();
    if (!rate.value()) return refusal("fx_rate", "Indiquez le taux de change du règlement.");
    const auto gnf = to_gnf(**fx_amount, *rate.value());
    if (!gnf) return refusal("fx_amount", gnf.error().message);
    const auto gap = gnf->minus(p.amount);
    if (!gap) return gap.error();
    // The typed GNF amount may differ by 1.00 GNF either way, to allow for rounding; the computed
    // value then replaces it. For 100.00 at 8 612.345, a typed 861 235 is accepted and 861 234.50
    // is stored.
    if (gap->cents() > 100 || gap->cents() < -100)
      return refusal("amount", "Le montant en GNF ne correspond pas au montant en devise × taux (" +
                                   amount_text(gnf.value()) + " GNF).");
    p.fx_currency = currency.value();
    p.fx_amount = **fx_amount;
    p.fx_rate = rate.value();
    p.amount = gnf.value();
  }

  // Prepared with the other checks so that a bad account is refused before anything is written,
  // and posted at the very end once the payment has its reference.
  std::optional<treasury::Posting> outflow;
  if (present(body, "account_id")) {
    const auto account = http::id_field(body, "account_id");
    if (!account) return refusal("account_id", "Compte de trésorerie invalide.");
    std::optional<treasury::AccountRow> row;
    for (const auto& a : treasury::all_accounts(db))
      if (a.id == *account && a.is_active) row = a;
    if (!row) return Error::not_found("Compte de trésorerie introuvable ou inactif.");
    const bool in_gnf_account = row->currency_code == "GNF";
    // An account in GNF can pay any supplier payment, at its GNF value. An account in another
    // currency needs a payment in that same currency, and then gives out the currency amount.
    if (!in_gnf_account && (!foreign || row->currency_code != *p.fx_currency))
      return refusal("account_id", "Le compte est dans une autre devise que le règlement.");
    const auto out = (in_gnf_account ? p.amount : *p.fx_amount).negated();
    if (!out) return out.error();
    p.account_id = *account;
    outflow = treasury::Posting{};
    outflow->account_id = *account;
    outflow->direction = treasury::Direction::Out;
    outflow->amount = in_gnf_account ? p.amount : *p.fx_amount;
    outflow->piece = treasury::PieceType::SupplierPayment;
    outflow->note = "Règlement fournisseur " + supplier->name;
    outflow->date = now_text().substr(0, 10);
    outflow->links.user_id = user;
    outflow->links.supplier_id = supplier_id;
  }

  p.reference = stock::next_number(db, "REG");
  // Settled oldest first. In a currency the payable of the exchange ledger is settled by what it
  // holds, its book value leaving the balance: the GNF paid beyond it is an exchange loss (below it a
  // gain); each invoice is marked paid at its own book value. The rest is an advance.
  if (!foreign) {
    Money left = p.amount;
    // Each invoice takes what it still lacks until the money runs out. A payment of 150 000
    // against 100 000 and then 80 000 marks the first as paid and puts 50 000 on the second, which
    // becomes partly paid.
    for (const auto& i : open_invoices(db, supplier_id, "GNF")) {
      if (left.is_zero()) break;
      const Money outstanding = i.amount.less_floor_zero(i.paid_amount);
      const Money part = std::min(left, outstanding);
      left = left.less_floor_zero(part);
      const auto paid = i.paid_amount.plus(part);
      if (!paid) return paid.error();
      settle_invoice(db, i.id, paid.value(), i.paid_fx,
                     paid.value() >= i.amount ? InvoiceStatus::Paid : InvoiceStatus::PartiallyPaid);
    }
  } else {
    Money left = *p.fx_amount;
    for (const auto& i : open_invoices(db, supplier_id, *p.fx_currency)) {
      if (left.is_zero()) break;
      if (!i.fx_amount) continue;
      const Money outstanding_fx = i.fx_amount->less_floor_zero(i.paid_fx);
      const Money part_fx = std::min(left, outstanding_fx);
      left = left.less_floor_zero(part_fx);
      const Money outstanding = i.amount.less_floor_zero(i.paid_amount);
      // The payment that closes an invoice takes all its remaining book value, so earlier
      // roundings leave no hundredth behind. A partial one takes a proportional share: 25.00 of
      // 100.00 booked at 860 000.00 gives 215 000.00. The cents are passed as thousandths because
      // share uses nothing but their ratio.
      const bool whole = part_fx == outstanding_fx;
      auto book = whole ? Result<Money>(outstanding)
                        : share(outstanding, Quantity::from_milli(part_fx.cents()),
                                Quantity::from_milli(outstanding_fx.cents()));
      if (!book) return book.error();
      const auto paid = i.paid_amount.plus(book.value());
      const auto paid_fx = i.paid_fx.plus(part_fx);
      if (!paid || !paid_fx) return money_overflow();
      settle_invoice(db, i.id, paid.value(), paid_fx.value(),
                     whole ? InvoiceStatus::Paid : InvoiceStatus::PartiallyPaid);
    }
    const auto key = payable_in(supplier_id, *p.fx_currency);
    // The ledger can hold less than what is paid; the excess is not settled there and has no
    // exchange result.
    const Money settled = std::min(*p.fx_amount, fx::load_balance(db, key).fx_balance);
    if (settled.cents() > 0) {
      auto done = fx::settle_balance(db, {key, settled, *p.fx_rate, std::nullopt, "Règlement " + p.reference}, user);
      if (!done) return done.error();
      // Positive means a loss. An invoice of 100.00 booked at 860 000 and paid at a rate of 8 700
      // costs 870 000, so the result is 10 000.
      const auto result = done->gnf_value.minus(done->book_released.value_or(Money()));
      if (!result) return result.error();
      p.exchange_result = result.value();
    }
  }

  const auto id = insert_payment(db, p, *key, user, now_text());
  const auto lowered = p.amount.negated();
  if (!lowered) return lowered.error();
  if (auto s = append_entry(db, supplier_id, EntryType::Payment, lowered.value(), p.payment_date,
                            "Règlement " + p.reference, std::nullopt, now_text());
      !s)
    return s.error();
  // No entry id is passed, so this call must directly follow the append_entry it is meant for,
  // here and after the exchange entry.
  link_entry_to_payment(db, id);
  // The payment entry lowers the balance by the GNF paid, and this one corrects it to the book
  // value: -870 000 and then +10 000 take off the 860 000 the invoice had added. A gain is
  // negative and lowers the balance further.
  if (!p.exchange_result.is_zero()) {
    if (auto s = append_entry(db, supplier_id, EntryType::Adjustment, p.exchange_result, p.payment_date,
                              "Écart de change", std::nullopt, now_text());
        !s)
      return s.error();
    link_entry_to_payment(db, id);
  }
  if (outflow) {
    outflow->reference = p.reference;
    if (auto s = treasury::post(db, *outflow); !s) return s.error();
  }
  return id;
}

std::vector<ForecastRow> forecast(db::Connection& db, std::optional<std::int64_t> store_id) {
  // This window must stay at 30 days: recommended_quantity and the two text functions take f.sold
  // as the sales of 30 days.
  const auto since = iso_utc(now_seconds() - 30 * 24 * 3600);
  struct Kept {
    ForecastInput in;
    Quantity recommended;
  };
  std::vector<Kept> kept;
  std::vector<std::int64_t> ids;
  for (const auto& f : forecast_inputs(db, since, store_id)) {
    // With 30 sold, a threshold of 10, 12 on hand and 5 on order, the suggestion is 30 + 10 - 12 -
    // 5 = 23. A level that needs nothing is dropped before its name and cost are looked up.
    const auto recommended = recommended_quantity(f.sold, f.threshold, f.on_hand, f.pending);
    if (recommended.milli() <= 0) continue;
    kept.push_back({f, recommended});
    ids.push_back(f.variant_id);
  }
  // Names and costs only for the suggestions: most levels that sold still hold enough.
  const auto variants = forecast_variants(db, ids);
  std::vector<std::pair<std::size_t, ForecastRow>> ranked;
  for (const auto& [f, recommended] : kept) {
    const auto v = variants.find(f.variant_id);
    if (v == variants.end()) continue;  // inactive
    ranked.push_back({v->second.rank,
                      {f.store_id, f.variant_id, v->second.label, f.on_hand, daily_sales_text(f.sold),
                       days_remaining_text(f.on_hand, f.sold), recommended, v->second.cost_price, f.supplier_id}});
  }
  // Rows are grouped by store and, within a store, follow the rank of the variant. The rank serves
  // this sort alone and is dropped when the rows are moved out.
  std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    return a.second.store_id != b.second.store_id ? a.second.store_id < b.second.store_id : a.first < b.first;
  });
  std::vector<ForecastRow> out;
  out.reserve(ranked.size());
  for (auto& r : ranked) out.push_back(std::move(r.second));
  return out;
}

Result<Reorder> auto_reorder(db::Connection& db, const nlohmann::json& body, User user) {
  if (!body.is_object()) return Error::bad_input(kNotObject);
  const auto store = http::id_field(body, "store_id");
  if (!store) return refusal("store_id", "Choisissez le magasin à réapprovisionner.");
  if (!stores::is_active_store(db, *store)) return Error::not_found("Magasin introuvable.");
  Reorder out;
  // One order is made per supplier, so the lines are gathered by supplier id before anything is
  // written.
  std::map<std::int64_t, std::vector<StoredLine>> by_supplier;
  for (auto& row : forecast(db, *store)) {
    // A suggestion without a known supplier doesn't stop the others: it is handed back in
    // unassigned, and no order is made for it.
    if (!row.preferred_supplier_id || !supplier_exists(db, *row.preferred_supplier_id)) {
      out.unassigned.push_back(std::move(row));
      continue;
    }
    // The cost is the variant's own cost price, so the check against the usual price made for
    // typed orders has no place here.
    const auto total = http::line_total(row.unit_cost, row.recommended);
    if (!total) return total.error();
    by_supplier[*row.preferred_supplier_id].push_back(
        {row.variant_id, row.label, row.recommended, row.unit_cost, total.value(), std::nullopt});
  }
  for (const auto& [supplier_id, lines] : by_supplier) {
    // No currency or rate is set, so the lines' totals are added up as they are, without
    // conversion. When nothing needs reordering, this loop doesn't run and the result holds no
    // orders.
    OrderHeader h;
    h.supplier_id = supplier_id;
    h.store_id = *store;
    for (const auto& l : lines) {
      auto t = h.total_amount.plus(l.line_total);
      if (!t) return t.error();
      h.total_amount = t.value();
    }
    const auto id = insert_order(db, stock::next_number(db, "BC"), h, user, now_text());
    replace_items(db, id, lines);
    out.orders.push_back(id);
  }
  return out;
}

}  // namespace zelko::suppliers
