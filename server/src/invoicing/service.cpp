/*
 * Turns JSON requests into proformas and invoices, each kept as a register sale with a document
 * row beside it, and carries them through editing, conversion, cancelling, delivery, listing and
 * printing. The read_ functions only parse a body into input structs; the functions that take a
 * connection check those inputs against stored data and write. Creation stores the sale, the
 * document row, the lines and then the totals, since the totals are computed from the stored
 * lines. A new invoice and a converted proforma both end in issue, so they share the same credit
 * ceilings, payments, checkout and commission. Changes to a proforma first pass open_proforma,
 * which refuses one that is no longer an open draft.
 */
#include "invoicing/service.hpp"

#include "catalogue/pricing.hpp"
#include "commissions/service.hpp"
#include "core/json.hpp"
#include "customers/records.hpp"
#include "customers/rules.hpp"
#include "http/body.hpp"
#include "pos/documents.hpp"
#include "pos/items/records.hpp"
#include "pos/items/service.hpp"
#include "pos/payments/service.hpp"
#include "pos/sales/service.hpp"
#include "pos/service.hpp"
#include "stores/records.hpp"
#include "verify/records.hpp"

#include <algorithm>
#include <map>

namespace zelko::invoicing {

namespace {

using pos::SaleId;

// Shared answer of open_proforma for the three states that close a proforma: an invoice number, a
// sale that is no longer a draft, or a conversion to an order.
constexpr const char* kOnlyOpenProforma = "Seule une proforma ouverte peut être modifiée.";

// Puts the same message on the whole error and on the field, so a caller can show it in either
// place. It serves mostly for values that can be read but break a rule; unreadable ones mostly use
// Error::bad_input.
Error refused(const std::string& field, const std::string& message) {
  return Error::invalid(message).field(field, message);
}

// Has three outcomes: an error for an unusable id, a success holding nothing when the field is
// missing, null or an empty string, and a success holding the id. Callers therefore test the
// Result first and the optional inside it second.
Result<std::optional<std::int64_t>> id_of(const nlohmann::json& body, const char* name, const char* message) {
  if (!body.contains(name) || body[name].is_null() || body[name] == "") return std::optional<std::int64_t>{};
  // Absence is ruled out above, so an empty result here means the id was sent but can't be used.
  const auto id = http::id_field(body, name);
  if (!id) return Error::bad_input(message).field(name, message);
  return std::optional<std::int64_t>{*id};
}

// Applies the same idea of absence as id_of; 0 and false count as given. The contains test must
// stay first, because operator[] on a const json object requires the key to exist.
bool given(const nlohmann::json& body, const char* name) {
  return body.contains(name) && !body[name].is_null() && body[name] != "";
}

// Leaves the sign to the callers: read_line checks the expense, read_invoice_payment the payment,
// check_lines the unit price and check_introducer the fixed commission.
Result<std::optional<Money>> money_of(const nlohmann::json& body, const char* name) {
  if (!given(body, name)) return std::optional<Money>{};
  auto m = http::money_value(body[name], "Montant invalide : chiffres et au plus 2 décimales.");
  if (!m) return Error::bad_input(m.error().message).field(name, m.error().message);
  return std::optional<Money>{m.value()};
}

// Reads the form of one line only; a positive quantity, the label and the price of a free line are
// left to check_lines. The index counts from 0, so a quantity error on the second line is reported
// on "lines.1.quantity".
Result<LineInput> read_line(const nlohmann::json& l, std::size_t index) {
  const std::string where = "lines." + std::to_string(index);
  if (!l.is_object()) return Error::bad_input("Ligne invalide.").field(where, "Ligne invalide.");
  LineInput in;
  auto variant = id_of(l, "variant_id", "Article invalide.");
  if (!variant) return variant.error();
  in.variant_id = variant.value();
  // The quantity has no default: an empty field is refused here instead of being read as 0 or 1.
  if (!given(l, "quantity")) return refused(where + ".quantity", "Indiquez la quantité de chaque ligne.");
  auto q = http::quantity_value(l["quantity"], "Quantité invalide : chiffres et au plus 3 décimales.");
  if (!q) return Error::bad_input(q.error().message).field(where + ".quantity", q.error().message);
  in.quantity = q.value();
  auto price = money_of(l, "unit_price");
  if (!price) return price.error();
  in.unit_price = price.value();
  // A line without a variant is a free line. On a catalogue line the label and expense fields are
  // ignored, even when malformed, and write_lines takes the label from pos::line_label.
  if (!in.variant_id) {
    if (const auto label = http::trimmed_field(l, "label")) in.label = *label;
    auto category = id_of(l, "expense_category_id", "Catégorie de dépense invalide.");
    if (!category) return category.error();
    in.expense_category_id = category.value();
    auto account = id_of(l, "expense_account_id", "Compte invalide.");
    if (!account) return account.error();
    in.expense_account_id = account.value();
    auto expense = money_of(l, "expense_amount");
    if (!expense) return expense.error();
    // The Result is already known to be good, so value() here yields the optional: the sign is
    // tested only when an amount was sent. An expense of zero passes.
    if (expense.value() && expense.value()->is_negative())
      return refused(where + ".expense_amount", "Montant de la dépense invalide.");
    in.expense_amount = expense.value();
    if (auto note = http::trimmed_field(l, "expense_note"); note && !note->empty()) in.expense_note = *note;
  }
  return in;
}

// A discount object must name a known type even when it carries no value. The manager's PIN is
// only carried along here; discount_needs_pin tells whether one is required.
Result<DiscountInput> read_discount(const nlohmann::json& d) {
  if (!d.is_object()) return Error::bad_input("Remise invalide.").field("discount", "Remise invalide.");
  DiscountInput in;
  const auto type = http::text_field(d, "type");
  const auto known = type ? discount_type_of(*type) : std::nullopt;
  if (!known) return Error::bad_input("Type de remise inconnu.").field("discount.type", "Type de remise inconnu.");
  in.type = *known;
  if (given(d, "value")) {
    // The money parser serves both types because both count in hundredths: 12.5 becomes 1250,
    // which document_totals takes as 12.5 per cent or as 12.50 francs depending on the type.
    auto v = http::money_value(d["value"], "Remise invalide : chiffres et au plus 2 décimales.");
    if (!v) return Error::bad_input(v.error().message).field("discount.value", v.error().message);
    // A negative value counts as no discount, as the editor shows it.
    in.value = v->is_negative() ? 0 : v->cents();
  }
  if (auto pin = http::text_field(d, "manager_pin"); pin && !pin->empty()) in.manager_pin = *pin;
  if (auto reason = http::trimmed_field(d, "reason"); reason && !reason->empty()) {
    if (http::char_count(*reason) > 255)
      return refused("discount.reason", "Le motif de la remise dépasse 255 caractères.");
    in.reason = *reason;
  }
  return in;
}

// A payment method of an invoice: the register's four that bring money in.
Result<PaymentInput> read_invoice_payment(const nlohmann::json& p) {
  if (!p.is_object()) return Error::bad_input("Paiement invalide.").field("payments", "Paiement invalide.");
  const auto text = http::text_field(p, "method");
  // A missing method and an unknown word both become an empty optional, so one test refuses them
  // together with known methods outside the four. Credit is among those refused: issue works it
  // out from what the payments leave unpaid.
  const auto method = text ? pos::payment_method_of(*text) : std::nullopt;
  if (!method || (*method != pos::PaymentMethod::Cash && *method != pos::PaymentMethod::OrangeMoney &&
                  *method != pos::PaymentMethod::MtnMomo && *method != pos::PaymentMethod::Card))
    return refused("payments.method", "Moyen de paiement inconnu.");
  auto amount = money_of(p, "amount");
  if (!amount) return amount.error();
  // A missing amount and an amount of zero get the same refusal, so the entries that reach issue
  // from here are positive.
  if (!amount.value() || *amount.value() <= Money())
    return refused("payments.amount", "Le montant d'un paiement doit être supérieur à 0.");
  return PaymentInput{*method, *amount.value()};
}

// Takes the year from the first four characters of `now`, which must therefore start with the
// year; std::stoi throws when it finds no digits there. The sequence is asked for per prefix and
// year, so proformas (PF), invoices (FA) and delivery notes (BL) are counted apart. Sequence 7 in
// 2026 under FA gives "FA-2026-0007".
std::string year_prefix_number(db::Connection& db, const std::string& prefix, const std::string& now) {
  const int year = std::stoi(now.substr(0, 4));
  return document_number(prefix, year, next_sequence(db, prefix, year));
}

// Checks every line before the first is written: the document is written whole or not at all.
Status check_lines(db::Connection& db, const std::vector<LineInput>& lines, bool wholesale) {
  // An empty list is refused here and not in read_document, which accepts it as well formed.
  if (lines.empty()) return refused("lines", "Ajoutez au moins un article depuis le catalogue ou une ligne libre.");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto& l = lines[i];
    const std::string where = "lines." + std::to_string(i);
    if (l.quantity <= Quantity()) return refused(where + ".quantity", "La quantité doit être supérieure à 0.");
    // On a catalogue line the price may be left out, and write_lines then keeps the catalogue's. A
    // price of zero is accepted.
    if (l.unit_price && l.unit_price->is_negative())
      return refused(where + ".unit_price", "Le prix ne peut pas être négatif.");
    if (l.variant_id) {
      catalogue::LineRequest ask;
      ask.variant_id = *l.variant_id;
      ask.quantity = l.quantity;
      ask.wholesale = wholesale;
      // A trial run: the price is thrown away and only the failure matters, so a variant that
      // can't be priced is found before anything is stored. write_lines asks for the price again
      // with the same request.
      if (auto price = catalogue::price_sale_line(db, ask); !price) return price.error();
    } else {
      if (l.label.empty()) return refused(where + ".label", "Indiquez le libellé de la ligne libre.");
      if (auto p = http::text_problem(l.label, 200, "Le libellé")) return refused(where + ".label", *p);
      // write_lines dereferences the price of a free line without testing it, so this check must
      // come before any call to it.
      if (!l.unit_price) return refused(where + ".unit_price", "Indiquez le prix de la ligne libre.");
    }
  }
  return ok_status();
}

// Expects lines that check_lines has accepted. Free lines go to the register as miscellaneous
// lines with their expense details; the others are priced from the catalogue and inserted as sale
// lines.
Status write_lines(db::Connection& db, const pos::SaleRow& sale, const std::vector<LineInput>& lines, bool wholesale) {
  for (const auto& l : lines) {
    if (!l.variant_id) {
      pos::MiscLineInput misc{
          l.label,          l.quantity,    *l.unit_price, l.expense_category_id, l.expense_account_id,
          l.expense_amount, l.expense_note};
      if (auto s = pos::add_misc_line(db, sale.id, misc); !s) return s.error();
      continue;
    }
    catalogue::LineRequest ask;
    ask.variant_id = *l.variant_id;
    ask.quantity = l.quantity;
    ask.wholesale = wholesale;
    // The catalogue is asked even when the line brings its own price: that price is compared with
    // the catalogue's, and the rest of the price record is stored with the line.
    auto price = catalogue::price_sale_line(db, ask);
    if (!price) return price.error();
    bool negotiated = false;
    // Sending back the catalogue's own price doesn't count as a negotiation. With a catalogue
    // price of 5000, a typed 4500 and a quantity of 3, the line is stored at 4500 with a total of
    // 13500 and the source "negotiated"; a typed 5000 leaves the record as it came.
    if (l.unit_price && *l.unit_price != price->unit_price) {
      // The price written on the document, as agreed with the customer.
      auto total = http::line_total(*l.unit_price, l.quantity);
      if (!total) return total.error();
      price->unit_price = *l.unit_price;
      price->line_total = total.value();
      price->source = "negotiated";
      negotiated = true;
    }
    pos::insert_line(db, {sale.id, *l.variant_id, std::nullopt, Quantity::from_units(1),
                          pos::line_label(db, *l.variant_id, std::nullopt), l.quantity, price.value(), negotiated,
                          std::nullopt, std::nullopt});
  }
  return ok_status();
}

// Each party is optional, but a project needs a customer and must belong to that customer, not to
// the payer.
Status check_parties(db::Connection& db, std::optional<std::int64_t> customer, std::optional<std::int64_t> payer,
                     std::optional<std::int64_t> project) {
  if (customer && !customers::customer_exists(db, *customer)) return Error::not_found("Client introuvable.");
  if (payer && !customers::customer_exists(db, *payer)) return Error::not_found("Client payeur introuvable.");
  if (project) {
    const auto p = customers::load_project(db, *project);
    if (!p || !customer || p->customer_id != *customer)
      return refused("project_id", "Ce chantier n'appartient pas au client facturé.");
  }
  return ok_status();
}

// Allows at most one person and at most one kind of commission. A person without a commission is
// accepted, and issue then accrues nothing.
Status check_introducer(db::Connection& db, const IntroducerInput& in) {
  if (in.third_party_id && in.employee_id) return refused("introducer", "Un seul apporteur : un employé ou un tiers.");
  if (in.rate_pct && in.fixed_amount)
    return refused("introducer", "Une seule commission : un taux ou un montant fixe.");
  if (in.employee_id && !employee_exists(db, *in.employee_id)) return Error::not_found("Employé introuvable.");
  if (in.third_party_id && !third_party_exists(db, *in.third_party_id))
    return Error::not_found("Apporteur introuvable.");
  // The rate is in hundredths of a per cent, so 2.5 per cent is 250 and the upper bound of 10'000
  // is 100 per cent. Both bounds are allowed.
  if (in.rate_pct && (*in.rate_pct < 0 || *in.rate_pct > 10'000))
    return refused("introducer.rate_pct", "Le taux de commission doit être compris entre 0 et 100.");
  if (in.fixed_amount && in.fixed_amount->is_negative())
    return refused("introducer.fixed_amount", "La commission ne peut pas être négative.");
  return ok_status();
}

// The totals of the editor written on the sale: the discount as the sale's own and the VAT on top.
Status apply_totals(db::Connection& db, const pos::SaleRow& sale, DocumentRow& doc) {
  std::vector<Money> line_totals;
  // The totals come from the lines as stored, not from the input, so write_lines must have run
  // before.
  for (const auto& i : pos::load_items(db, sale.id)) line_totals.push_back(i.line_total);
  const auto fiscal = fiscal_facts(db);
  std::optional<std::int64_t> rate;
  // The rate stays empty unless the fiscal settings enable VAT and the document is subject to it.
  // An empty rate makes document_totals return no VAT.
  if (fiscal.vat_enabled && doc.vat_applicable) rate = fiscal.vat_rate;
  auto t = document_totals(line_totals, doc.discount_type, doc.discount_value, rate);
  if (!t) return t.error();
  // The rate and amount are kept on the document, and document_pdf prints these. A later change of
  // the fiscal settings leaves them alone until the proforma is edited and comes through here
  // again.
  doc.vat_rate = rate.value_or(0);
  doc.vat_amount = t->vat;
  // pos::update_totals receives only the sale's id, so the VAT and the discount are both stored
  // before it runs.
  write_document(db, doc);
  pos::set_manual_discount(db, sale.id, t->discount);
  return pos::update_totals(db, sale.id);
}

// Builds the record for the verification page as a snapshot. The amount comes from the sale passed
// in while the lines are read from the database, so the caller must pass a sale loaded after its
// totals were updated. The party stays empty when the sale has no customer.
verify::VerifiableDocument verifiable(db::Connection& db, const pos::SaleRow& sale, const std::string& kind,
                                      const std::string& number, const std::string& status, const std::string& tone) {
  verify::VerifiableDocument d;
  d.kind_label = kind;
  d.number = number;
  d.date = sale.created_at.substr(0, 10);
  if (sale.customer_id) d.party = pos::customer_full_name(db, *sale.customer_id);
  d.amount = sale.total;
  d.status = status;
  d.tone = tone;
  for (const auto& i : pos::load_items(db, sale.id)) d.lines.push_back({i.label, i.quantity.to_string(), i.line_total});
  return d;
}

// The register's payments and checkout, with no cash session: the document is settled in the back office.
Status issue(db::Connection& db, SaleId id, DocumentRow& doc, const IssueInput& in, std::optional<std::int64_t> user) {
  // Loads the sale itself, so the total compared with the payments is the stored one.
  auto sale = pos::load_sale(db, id);
  if (!sale) return sale.error();
  MoneyTotal paid_sum;
  for (const auto& p : in.payments) paid_sum.add(p.amount);
  if (paid_sum.cents() > sale->total.cents())
    return refused("payments", "Les paiements dépassent le total de la facture.");
  // The sum is narrowed to 64 bits only after the test above has shown that it doesn't exceed the
  // sale's total.
  const auto paid = Money::from_cents(static_cast<std::int64_t>(paid_sum.cents()));
  // Credit is worked out, not requested: on a total of 100000 with payments of 30000 and 50000,
  // the remaining 20000 becomes credit even when on_credit is false.
  const auto credit = sale->total.less_floor_zero(paid);
  // Asking for credit requires a customer even when the payments cover the whole total.
  if ((in.on_credit || credit > Money()) && !sale->customer_id)
    return refused("customer_id", "Facture à crédit : client requis.");
  if (credit > Money()) {
    // The debt falls on the payer if there is one, else on the billed customer. value_or evaluates
    // its argument in both cases, so the customer must already be known to exist, which the
    // refusal above ensures whenever credit is positive.
    const auto payer_id = doc.payer_customer_id.value_or(*sale->customer_id);
    const auto payer = customers::load_customer(db, payer_id);
    if (!payer) return Error::not_found("Client introuvable.");
    const auto after = payer->credit_balance.plus(credit);
    if (!after) return after.error();
    // A limit of zero means no ceiling, and reaching the limit exactly is allowed. With a balance
    // of 40000, a new credit of 20000 and a limit of 50000, the 60000 is refused and the message
    // gives what remains available.
    if (payer->credit_limit > Money() && after.value() > payer->credit_limit)
      return refused("on_credit",
                     "Plafond de crédit dépassé : " + payer->full_name + " ne peut plus acheter que " +
                         customers::credit_available(payer->credit_limit, payer->credit_balance).to_string() +
                         " GNF à crédit.");
    // The project's own ceiling counts only when the billed customer carries the debt; with
    // another payer, only that payer's ceiling is checked. As above, a limit of zero means none.
    if (doc.project_id && payer_id == *sale->customer_id) {
      const auto project = customers::load_project(db, *doc.project_id);
      if (project && project->credit_limit > Money()) {
        const auto p_after = project->credit_balance.plus(credit);
        if (!p_after) return p_after.error();
        if (p_after.value() > project->credit_limit)
          return refused("on_credit", "Plafond de crédit du chantier « " + project->name + " » dépassé.");
      }
    }
  }
  // The checks on payments and ceilings come before this point, so a refusal there asks for no
  // invoice number. The same time serves the invoice and the delivery note, which keeps both in
  // the same year.
  const auto now = pos::now_text();
  const auto number = year_prefix_number(db, "FA", now);
  pos::set_invoice_number(db, id, number);
  const pos::Booking booking{user, std::nullopt};
  int n = 0;
  for (const auto& p : in.payments) {
    // The counter runs on into the credit entry below, so the entries of one sale never share a
    // text: sale 12 with two payments and a credit gets "invoicing:12:1", "invoicing:12:2" and
    // "invoicing:12:3".
    pos::PaymentInput pay{p.method, p.amount, "invoicing:" + std::to_string(id) + ":" + std::to_string(++n), {}};
    if (auto s = pos::add_payment(db, id, pay, booking); !s) return s.error();
  }
  // The unpaid part is booked as a payment of its own method, so the entries add up to the sale's
  // total before the checkout.
  if (credit > Money()) {
    pos::PaymentInput pay{
        pos::PaymentMethod::Credit, credit, "invoicing:" + std::to_string(id) + ":" + std::to_string(++n), {}};
    if (auto s = pos::add_payment(db, id, pay, booking); !s) return s.error();
  }
  auto done = pos::check_out(db, id, in.delivered ? pos::Delivery::Now : pos::Delivery::Later, booking);
  if (!done) return done.error();
  // Goods that leave at once get a delivery note for the full quantity of each line. Otherwise no
  // note is written here, and hand_over writes one for each itemised delivery.
  if (in.delivered) {
    std::vector<NoteLine> lines;
    for (const auto& i : pos::load_items(db, id)) lines.push_back({i.id, i.quantity});
    insert_delivery_note(db, year_prefix_number(db, "BL", now), id, done->sale.store_id, user, now, lines);
  }
  // The order of the tests matters for a total of zero: nothing is owed and nothing was paid, and
  // the invoice counts as "cash".
  doc.settlement = credit.is_zero() ? "cash" : paid.is_zero() ? "credit" : "mixed";
  // The register's checkout registered the invoice for the verification page.
  doc.invoice_token = pos::verification_token(db, id);
  write_document(db, doc);
  // The introducer earns on the total before VAT, once: when the invoice is issued.
  if ((doc.introducer_employee_id || doc.introducer_third_party_id) &&
      (doc.commission_rate_pct || doc.commission_fixed)) {
    commissions::Accrual accrual;
    accrual.employee_id = doc.introducer_employee_id;
    accrual.third_party_id = doc.introducer_third_party_id;
    accrual.customer_id = done->sale.customer_id;
    accrual.reference = number;
    // With a total of 118000 including 18000 of VAT, the commission is worked out on 100000.
    accrual.base = done->sale.total.less_floor_zero(doc.vat_amount);
    // A rate of 2.5 per cent is held as 250 and passed on as 25000. check_introducer refuses a
    // rate together with a fixed amount, so only one of the two is normally set.
    if (doc.commission_rate_pct) accrual.rate = *doc.commission_rate_pct * 100;  // hundredths → ten-thousandths of %
    accrual.fixed = doc.commission_fixed;
    if (auto e = commissions::accrue(db, accrual); !e) return e.error();
  }
  return ok_status();
}

// An edited proforma is registered again as it now stands; the address printed before says it was replaced.
Status verify_again(db::Connection& db, DocumentRow& doc) {
  auto sale = pos::load_sale(db, doc.id);
  if (!sale) return sale.error();
  // The old token must be used before the next statement overwrites it, since the document row
  // keeps only the latest one.
  if (doc.proforma_token)
    verify::update_verification_status(db, *doc.proforma_token, "Remplacée par une version modifiée", "warning");
  doc.proforma_token = verify::issue_verification(
      db, verifiable(db, sale.value(), "Proforma", doc.proforma_number.value_or(""), "Proforma ouverte", "neutral"));
  write_document(db, doc);
  return ok_status();
}

// The gate for the functions that change a proforma. It hands back copies of the sale and the
// document, so a caller that alters the document must store it with write_document.
Result<std::pair<pos::SaleRow, DocumentRow>> open_proforma(db::Connection& db, SaleId id) {
  auto sale = pos::load_sale(db, id);
  if (!sale) return sale.error();
  auto doc = load_document(db, id);
  if (!doc) return Error::not_found("Document introuvable.");
  if (sale->invoice_number || sale->status != pos::SaleStatus::Draft || doc->converted_to_order_id)
    return Error::invalid(kOnlyOpenProforma);
  return std::make_pair(sale.value(), doc.value());
}

}  // namespace

// An empty result means no introducer, which set_introducer takes as an order to clear the stored
// one. Null and an empty object both read that way.
Result<std::optional<IntroducerInput>> read_introducer(const nlohmann::json& v) {
  if (v.is_null() || (v.is_object() && v.empty())) return std::optional<IntroducerInput>{};
  if (!v.is_object()) return Error::bad_input("Apporteur invalide.").field("introducer", "Apporteur invalide.");
  IntroducerInput in;
  auto tp = id_of(v, "third_party_id", "Apporteur invalide.");
  if (!tp) return tp.error();
  in.third_party_id = tp.value();
  auto emp = id_of(v, "employee_id", "Employé invalide.");
  if (!emp) return emp.error();
  in.employee_id = emp.value();
  if (given(v, "rate_pct")) {
    auto r = http::money_value(v["rate_pct"], "Taux de commission invalide.");
    if (!r) return Error::bad_input(r.error().message).field("introducer.rate_pct", r.error().message);
    // The money parser's cents serve as hundredths of a per cent: 2.5 gives 250.
    in.rate_pct = r->cents();
  }
  auto fixed = money_of(v, "fixed_amount");
  if (!fixed) return fixed.error();
  in.fixed_amount = fixed.value();
  // A commission without a person is dropped in silence, but only after its values have been
  // parsed, so a malformed one still gives an error.
  if (!in.third_party_id && !in.employee_id) return std::optional<IntroducerInput>{};
  return std::optional<IntroducerInput>{in};
}

// Missing and null fields keep the defaults of IssueInput. An empty or missing payment list is
// valid: issue then turns the whole total into credit, which requires a customer.
Result<IssueInput> read_issue(const nlohmann::json& body) {
  IssueInput in;
  if (body.contains("on_credit") && !body["on_credit"].is_null()) {
    if (!body["on_credit"].is_boolean()) return Error::bad_input("on_credit : vrai ou faux.");
    in.on_credit = body["on_credit"].get<bool>();
  }
  if (body.contains("delivered") && !body["delivered"].is_null()) {
    if (!body["delivered"].is_boolean()) return Error::bad_input("delivered : vrai ou faux.");
    in.delivered = body["delivered"].get<bool>();
  }
  if (body.contains("payments") && !body["payments"].is_null()) {
    if (!body["payments"].is_array()) return Error::bad_input("Les paiements doivent être une liste.");
    for (const auto& p : body["payments"]) {
      auto pay = read_invoice_payment(p);
      if (!pay) return pay.error();
      in.payments.push_back(pay.value());
    }
  }
  return in;
}

// An edit reads fewer fields than a creation: the store, mode, payer, project and introducer are
// ignored unless is_new is set. set_parties and set_introducer change the last three on an open
// proforma.
Result<DocumentInput> read_document(const nlohmann::json& body, bool is_new) {
  DocumentInput in;
  if (is_new) {
    const auto store = http::id_field(body, "store_id");
    if (!store) return Error::bad_input("Choisissez le dépôt.").field("store_id", "Choisissez le dépôt.");
    in.store_id = *store;
    const auto mode = http::text_field(body, "mode");
    // An empty optional differs from both words, so a missing mode is refused like an unknown one.
    if (mode != "proforma" && mode != "invoice")
      return Error::bad_input("Type de document inconnu : « proforma » ou « invoice ».").field("mode", "Inconnu.");
    in.invoice = mode == "invoice";
  }
  if (!body.contains("lines") || !body["lines"].is_array())
    return Error::bad_input("Les lignes doivent être une liste.").field("lines", "Liste attendue.");
  for (std::size_t i = 0; i < body["lines"].size(); ++i) {
    auto line = read_line(body["lines"][i], i);
    if (!line) return line.error();
    in.lines.push_back(line.value());
  }
  auto customer = id_of(body, "customer_id", "Client invalide.");
  if (!customer) return customer.error();
  in.customer_id = customer.value();
  if (is_new) {
    auto payer = id_of(body, "payer_customer_id", "Client payeur invalide.");
    if (!payer) return payer.error();
    in.payer_customer_id = payer.value();
    auto project = id_of(body, "project_id", "Chantier invalide.");
    if (!project) return project.error();
    in.project_id = project.value();
    if (body.contains("introducer")) {
      auto intro = read_introducer(body["introducer"]);
      if (!intro) return intro.error();
      in.introducer = intro.value();
    }
  }
  if (body.contains("vat_applicable") && !body["vat_applicable"].is_null()) {
    if (!body["vat_applicable"].is_boolean()) return Error::bad_input("vat_applicable : vrai ou faux.");
    in.vat_applicable = body["vat_applicable"].get<bool>();
  }
  if (given(body, "pricing_mode")) {
    const auto mode = http::text_field(body, "pricing_mode");
    // This test also refuses a value that isn't text, so the mode can be dereferenced below.
    if (mode != "retail" && mode != "wholesale")
      return Error::bad_input("Tarif inconnu : « retail » ou « wholesale ».").field("pricing_mode", "Inconnu.");
    in.pricing_mode = *mode;
  }
  if (given(body, "discount")) {
    auto d = read_discount(body["discount"]);
    if (!d) return d.error();
    in.discount = d.value();
  }
  // Payments and delivery matter only to a document issued at once; on a new proforma these fields
  // are ignored, and convert receives its own.
  if (is_new && in.invoice) {
    auto issue = read_issue(body);
    if (!issue) return issue.error();
    in.issue = issue.value();
  }
  return in;
}

// A malformed id gets the same answer as an unknown one.
Result<DocumentRow> find_document(db::Connection& db, const std::string& id_text) {
  const auto id = http::parse_id(id_text);
  const auto doc = id ? load_document(db, *id) : std::nullopt;
  if (!doc) return Error::not_found("Document introuvable.");
  return doc.value();
}

// Only answers whether a PIN is required; checking it is left to the caller. Keeping the discount
// already on the edited document requires none. The comparison is on the type and the entered
// value, not on the resulting francs, so an unchanged 10 per cent stays exempt when the lines
// change.
bool discount_needs_pin(db::Connection& db, std::optional<SaleId> edited, const DiscountInput& d) {
  if (d.value <= 0) return false;
  if (edited)
    if (const auto doc = load_document(db, *edited);
        doc && doc->discount_type == d.type && doc->discount_value == d.value)
      return false;
  return true;
}

Result<SaleId> create_document(db::Connection& db, const DocumentInput& in, std::optional<std::int64_t> user) {
  // The store, lines, parties and introducer are all checked before the sale is inserted, so a
  // refusal here leaves no empty draft behind.
  if (!stores::is_active_store(db, in.store_id)) return Error::not_found("Magasin introuvable.");
  const bool wholesale = in.pricing_mode == "wholesale";
  if (auto s = check_lines(db, in.lines, wholesale); !s) return s.error();
  if (auto s = check_parties(db, in.customer_id, in.payer_customer_id, in.project_id); !s) return s.error();
  if (in.introducer)
    if (auto s = check_introducer(db, *in.introducer); !s) return s.error();

  const auto now = pos::now_text();
  const auto id = pos::insert_sale(db, in.store_id, pos::SaleChannel::PosAgent, user, now);
  pos::set_sale_customer(db, id, in.customer_id, in.pricing_mode, 0);
  DocumentRow doc;
  doc.id = id;
  doc.vat_applicable = in.vat_applicable;
  doc.payer_customer_id = in.payer_customer_id;
  doc.project_id = in.project_id;
  if (in.introducer) {
    doc.introducer_employee_id = in.introducer->employee_id;
    doc.introducer_third_party_id = in.introducer->third_party_id;
    doc.commission_rate_pct = in.introducer->rate_pct;
    doc.commission_fixed = in.introducer->fixed_amount;
  }
  if (in.discount) {
    doc.discount_type = in.discount->type;
    doc.discount_value = in.discount->value;
  }
  // A first version of the row, without VAT or number. apply_totals writes it again with the VAT,
  // then issue or the proforma branch below completes it.
  write_document(db, doc);
  auto sale = pos::load_sale(db, id);
  if (!sale) return sale.error();
  if (auto s = write_lines(db, sale.value(), in.lines, wholesale); !s) return s.error();
  if (auto s = apply_totals(db, sale.value(), doc); !s) return s.error();
  // The copy loaded above dates from before the lines and totals. The verification record takes
  // its amount from the sale, so it must be read again.
  sale = pos::load_sale(db, id);
  if (!sale) return sale.error();
  if (in.invoice) {
    if (auto s = issue(db, id, doc, in.issue, user); !s) return s.error();
  } else {
    // Only a proforma takes a PF number; a document created as an invoice has none, and
    // document_pdf then finds no proforma to print.
    doc.proforma_number = year_prefix_number(db, "PF", now);
    doc.proforma_token = verify::issue_verification(
        db, verifiable(db, sale.value(), "Proforma", *doc.proforma_number, "Proforma ouverte", "neutral"));
    write_document(db, doc);
  }
  return id;
}

Status update_proforma(db::Connection& db, SaleId id, const DocumentInput& in) {
  auto open = open_proforma(db, id);
  if (!open) return open.error();
  auto [sale, doc] = open.value();
  const bool wholesale = in.pricing_mode == "wholesale";
  // The new lines and the customer are checked before the old lines are deleted, so a refusal
  // leaves the proforma as it was.
  if (auto s = check_lines(db, in.lines, wholesale); !s) return s.error();
  if (auto s = check_parties(db, in.customer_id, std::nullopt, std::nullopt); !s) return s.error();
  // The lines are replaced as a whole, not matched with the old ones, and catalogue lines are
  // priced afresh.
  for (const auto& item : pos::load_items(db, id)) pos::delete_line(db, item.id);
  // The `sale` copy was taken before this write and still holds the previous customer, which the
  // comparison below relies on.
  pos::set_sale_customer(db, id, in.customer_id, in.pricing_mode, 0);
  // Another customer: the payer and the sub-account were the previous one's.
  if (in.customer_id != sale.customer_id) {
    doc.payer_customer_id.reset();
    doc.project_id.reset();
  }
  doc.vat_applicable = in.vat_applicable;
  // A body without a discount removes the stored one. The introducer and the commission are left
  // as they are.
  doc.discount_type = in.discount ? std::optional<DiscountType>(in.discount->type) : std::nullopt;
  doc.discount_value = in.discount ? in.discount->value : 0;
  if (auto s = write_lines(db, sale, in.lines, wholesale); !s) return s.error();
  if (auto s = apply_totals(db, sale, doc); !s) return s.error();
  return verify_again(db, doc);
}

// Replaces the three parties together: a payer or project left out is cleared, not kept. The
// pricing mode and the lines stay as they were, so nothing is priced again.
Status set_parties(db::Connection& db, SaleId id, std::optional<std::int64_t> customer,
                   std::optional<std::int64_t> payer, std::optional<std::int64_t> project) {
  auto open = open_proforma(db, id);
  if (!open) return open.error();
  auto [sale, doc] = open.value();
  if (auto s = check_parties(db, customer, payer, project); !s) return s.error();
  pos::set_sale_customer(db, id, customer, sale.pricing_mode, 0);
  doc.payer_customer_id = payer;
  doc.project_id = project;
  write_document(db, doc);
  if (auto s = pos::update_totals(db, id); !s) return s.error();
  // The verification record names the customer, so a change of party needs a new one.
  return verify_again(db, doc);
}

// Turns the proforma into an invoice on the same sale: the stored lines and totals are used
// without new pricing, and the proforma number stays on the document. Returns the new invoice
// number.
Result<std::string> convert(db::Connection& db, SaleId id, const IssueInput& in, std::optional<std::int64_t> user) {
  auto open = open_proforma(db, id);
  if (!open) return open.error();
  auto doc = open->second;
  if (pos::load_items(db, id).empty())
    return refused("lines", "Ajoutez au moins un article depuis le catalogue ou une ligne libre.");
  if (auto s = issue(db, id, doc, in, user); !s) return s.error();
  // The proforma's page changes only once issue has succeeded, so a refused conversion leaves it
  // shown as open.
  if (doc.proforma_token)
    verify::update_verification_status(db, *doc.proforma_token, "Convertie en facture", "success");
  // issue stores the number on its own, so the sale is read again to return it.
  auto sale = pos::load_sale(db, id);
  if (!sale) return sale.error();
  return sale->invoice_number.value_or("");
}

// Tests the closed states one by one before open_proforma, to answer with a precise message where
// that function has a single one for all.
Status cancel_proforma(db::Connection& db, SaleId id) {
  auto sale = pos::load_sale(db, id);
  if (!sale) return sale.error();
  const auto doc = load_document(db, id);
  if (!doc) return Error::not_found("Document introuvable.");
  if (sale->invoice_number) return Error::invalid("Une facture émise ne s'annule pas ici.");
  if (doc->converted_to_order_id)
    return Error::invalid("Cette proforma est devenue une commande client : elle ne s'annule plus.");
  // A second click on "Annuler" answers as the first.
  if (sale->status == pos::SaleStatus::Cancelled) return ok_status();
  // Must come after the test for a cancelled sale: open_proforma refuses any sale that isn't a
  // draft, so a repeated cancel would otherwise fail.
  auto open = open_proforma(db, id);
  if (!open) return open.error();
  if (auto s = pos::cancel_sale(db, id); !s) return s.error();
  if (doc->proforma_token) verify::update_verification_status(db, *doc->proforma_token, "Annulée", "danger");
  return ok_status();
}

// An empty input clears the person and the commission together. The verification record holds
// neither, so it isn't issued again, unlike after the other edits.
Status set_introducer(db::Connection& db, SaleId id, const std::optional<IntroducerInput>& in) {
  auto open = open_proforma(db, id);
  if (!open) return open.error();
  if (in)
    if (auto s = check_introducer(db, *in); !s) return s.error();
  auto doc = open->second;
  doc.introducer_employee_id = in ? in->employee_id : std::nullopt;
  doc.introducer_third_party_id = in ? in->third_party_id : std::nullopt;
  doc.commission_rate_pct = in ? in->rate_pct : std::nullopt;
  doc.commission_fixed = in ? in->fixed_amount : std::nullopt;
  write_document(db, doc);
  return ok_status();
}

Result<HandOverInput> read_hand_over(const nlohmann::json& body) {
  HandOverInput in;
  if (!body.contains("lines") || body["lines"].is_null()) return in;
  if (!body["lines"].is_array())
    return Error::bad_input("Les lignes doivent être une liste.").field("lines", "Liste attendue.");
  // Sending a list, even an empty one, asks for an itemised delivery. hand_over then refuses the
  // empty list instead of taking it as the whole invoice.
  in.whole = false;
  for (std::size_t i = 0; i < body["lines"].size(); ++i) {
    const auto& l = body["lines"][i];
    const std::string where = "lines." + std::to_string(i);
    if (!l.is_object()) return Error::bad_input("Ligne de remise invalide.").field(where, "Ligne invalide.");
    const auto item = http::id_field(l, "sale_item_id");
    if (!item) return Error::bad_input("Ligne de remise invalide.").field(where + ".sale_item_id", "Ligne invalide.");
    if (!given(l, "quantity")) return refused(where + ".quantity", "Indiquez la quantité remise.");
    auto q = http::quantity_value(l["quantity"], "Quantité remise invalide : chiffres et au plus 3 décimales.");
    if (!q) return Error::bad_input(q.error().message).field(where + ".quantity", q.error().message);
    in.lines.push_back({*item, q.value()});
  }
  return in;
}

// Records goods handed over on an issued invoice, either whole or line by line. The whole form
// marks everything delivered and writes no delivery note; the itemised form checks each quantity,
// moves the goods and writes a note.
Status hand_over(db::Connection& db, SaleId id, const HandOverInput& in, std::optional<std::int64_t> user) {
  auto sale = pos::load_sale(db, id);
  if (!sale) return sale.error();
  if (!load_document(db, id)) return Error::not_found("Document introuvable.");
  if (!sale->invoice_number || sale->status != pos::SaleStatus::Paid)
    return Error::invalid("Seule une facture émise peut être remise au client.");
  if (in.whole) {
    // The stock left at issue: the goods are only marked as handed over, as often as asked.
    if (sale->stock_mode == pos::StockMode::OnDelivery) return refused("lines", "Indiquez les articles remis.");
    pos::deliver_all(db, id);
    return ok_status();
  }
  if (in.lines.empty()) return refused("lines", "Indiquez les articles remis.");
  const auto items = pos::load_items(db, id);
  std::map<std::int64_t, Quantity> handed;
  std::vector<NoteLine> note;
  for (std::size_t i = 0; i < in.lines.size(); ++i) {
    const auto& l = in.lines[i];
    const std::string where = "lines." + std::to_string(i);
    const auto it =
        std::find_if(items.begin(), items.end(), [&](const pos::ItemRow& item) { return item.id == l.sale_item_id; });
    if (it == items.end()) return refused(where + ".sale_item_id", "Cette ligne n'appartient pas à cette facture.");
    // Each entry is compared with the same reading of what is left, so a repeated line must be
    // refused: with 6 left, two entries of 4 would each pass although they add up to 8.
    if (handed.contains(l.sale_item_id))
      return refused(where + ".sale_item_id", "Une ligne ne peut figurer qu'une fois dans la remise.");
    if (l.quantity <= Quantity()) return refused(where + ".quantity", "La quantité remise doit être supérieure à 0.");
    // What is left is the ordered quantity less the delivered one, never below zero. With 10
    // ordered and 4 delivered, 6 is accepted and 7 refused.
    if (l.quantity > it->quantity.less_floor_zero(it->delivered))
      return refused(where + ".quantity", "Quantité supérieure au reste à livrer.");
    handed[l.sale_item_id] = l.quantity;
    note.push_back({l.sale_item_id, l.quantity});
  }
  // Every line checked above against the one read of what is left: the stock, the delivered quantities
  // and the note are then written in one pass.
  if (auto done = pos::hand_over_items(db, sale.value(), items, handed, user); !done) return done.error();
  const auto now = pos::now_text();
  insert_delivery_note(db, year_prefix_number(db, "BL", now), id, sale->store_id, user, now, note);
  return ok_status();
}

// Extends the register's JSON of each sale with the document's fields. It reads delivery_pct and
// fully_delivered back from that JSON, so pos::sale_json must keep supplying them as a number and
// a boolean.
nlohmann::json documents_json(db::Connection& db, const std::string& base) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& listed : list_documents(db)) {
    const auto& sale = listed.sale;
    const auto& doc = listed.doc;
    auto j = pos::sale_json(sale, listed.parts);
    const bool invoice = sale.invoice_number.has_value();
    const auto pct = j["delivery_pct"].get<std::int64_t>();
    const auto state = payment_state(sale.total, listed.outstanding);
    j["proforma_number"] = text_or_null(doc.proforma_number);
    j["vat_applicable"] = doc.vat_applicable;
    j["vat_amount"] = doc.vat_amount.to_string();
    j["vat_rate"] = rate_text(doc.vat_rate);
    j["converted_to_order_id"] = id_or_null(doc.converted_to_order_id);
    j["payer_customer_id"] = id_or_null(doc.payer_customer_id);
    j["project_id"] = id_or_null(doc.project_id);
    j["introducer_employee_id"] = id_or_null(doc.introducer_employee_id);
    j["introducer_third_party_id"] = id_or_null(doc.introducer_third_party_id);
    j["commission_rate_pct"] =
        doc.commission_rate_pct ? nlohmann::json(rate_text(*doc.commission_rate_pct)) : nlohmann::json(nullptr);
    j["commission_fixed"] = money_or_null(doc.commission_fixed);
    // A proforma is listed as "unpaid" whatever its figures and has no state label; the computed
    // payment state is shown only once an invoice number exists.
    j["settlement"] = invoice ? doc.settlement.value_or("unpaid") : "unpaid";
    j["payment_state"] = invoice ? std::string(code(state)) : "unpaid";
    j["delivery_state"] = j["fully_delivered"].get<bool>() ? "delivered" : "partial";
    j["state_label"] = invoice ? nlohmann::json(state_label(state, pct)) : nlohmann::json(nullptr);
    // The link follows the stage of the document: a converted proforma points to its invoice's
    // page from then on.
    const auto& token = invoice ? doc.invoice_token : doc.proforma_token;
    j["verification_url"] = token ? nlohmann::json(base + "/v/" + *token) : nlohmann::json(nullptr);
    out.push_back(std::move(j));
  }
  return out;
}

// `invoice` chooses which of the two documents to print from the same sale. After a conversion
// both remain printable, since the proforma keeps its number and token; the one that has no number
// answers not found.
Result<std::string> document_pdf(db::Connection& db, SaleId id, bool invoice, const std::string& base) {
  auto sale = pos::load_sale(db, id);
  const auto doc = load_document(db, id);
  if (!sale || !doc) return Error::not_found("Document introuvable.");
  const auto number = invoice ? sale->invoice_number : doc->proforma_number;
  if (!number)
    return Error::not_found(invoice ? "Cette proforma n'a pas encore été facturée."
                                    : "Ce document n'a pas de proforma.");
  pos::InvoiceLayout layout;
  layout.title = invoice ? "FACTURE" : "PROFORMA";
  layout.number = number;
  layout.payments = invoice;
  // The payer is printed only when it differs from the billed customer.
  if (doc->payer_customer_id && doc->payer_customer_id != sale->customer_id)
    if (const auto payer = pos::customer_full_name(db, *doc->payer_customer_id))
      layout.party_lines.push_back("Payé par : " + *payer);
  if (doc->project_id)
    if (const auto project = customers::load_project(db, *doc->project_id))
      layout.party_lines.push_back("Chantier : " + project->name);
  // Follows the VAT stored on the document, not the current rate. The exemption is mentioned only
  // when the fiscal settings now enable VAT and the document opted out; if VAT is disabled
  // altogether, neither appears.
  if (doc->vat_rate > 0) {
    layout.vat = doc->vat_amount;
    layout.vat_rate = rate_text(doc->vat_rate);
  } else if (fiscal_facts(db).vat_enabled && !doc->vat_applicable) {
    layout.vat_exempt = true;
  }
  const auto& token = invoice ? doc->invoice_token : doc->proforma_token;
  if (token) layout.verification_url = base + "/v/" + *token;
  return pos::invoice_pdf(db, sale.value(), layout);
}

// Asks the same pricing function as write_lines, with the quantity and tariff in the request, so
// the quoted unit price is the one a line without its own price would get under the same
// conditions. Stores nothing itself.
Result<Money> price_quote(db::Connection& db, std::int64_t variant_id, Quantity quantity, bool wholesale) {
  catalogue::LineRequest ask;
  ask.variant_id = variant_id;
  ask.quantity = quantity;
  ask.wholesale = wholesale;
  auto price = catalogue::price_sale_line(db, ask);
  if (!price) return price.error();
  return price->unit_price;
}

}  // namespace zelko::invoicing
