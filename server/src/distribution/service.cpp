/*
 * Carries customer orders from quote to settlement: it reads request bodies, prices lines, records
 * deliveries with their stock movements, issues invoices and credit notes, takes and returns
 * money, and builds the JSON replies. The order's status gates the steps: a quote is confirmed,
 * then delivered in part or in full, and can be cancelled until something is delivered. What an
 * invoice owes comes from the customer's ledger for orders on credit and from the order's own
 * payments otherwise; refresh_outstanding copies that figure onto the invoice rows after a change.
 * Several functions can return an error after their first writes and open no transaction
 * themselves, so a caller must discard those writes on an error.
 */
#include "distribution/service.hpp"

#include "catalogue/pricing.hpp"
#include "catalogue/records.hpp"
#include "core/clock.hpp"
#include "core/json.hpp"
#include "core/pdf.hpp"
#include "customers/records.hpp"
#include "customers/service.hpp"
#include "http/body.hpp"
#include "http/json_text.hpp"
#include "invoicing/records.hpp"
#include "payroll/service.hpp"
#include "pos/items/records.hpp"
#include "pos/records.hpp"
#include "pos/returns/records.hpp"
#include "stock/records.hpp"
#include "stores/records.hpp"
#include "tournees/records.hpp"
#include "treasury/service.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace zelko::distribution {

namespace {

constexpr std::size_t kNoteMax = 500;
constexpr std::size_t kKeyMax = 100;

// Puts the same message on the error and on the field, whose path names the exact input, for
// example "lines.0.quantity".
Error refused(const std::string& field, const std::string& message) {
  return Error::invalid(message).field(field, message);
}
Error not_object() { return Error::bad_input("Le corps de la requête doit être un objet JSON."); }

// Turns a failed sum into zero, so that one total out of range does not prevent a whole reply from
// being built.
template <class T>
T or_zero(const Result<T>& r) {
  return r ? r.value() : T();
}

// `now` must begin with "YYYY-MM-DD": this takes its first ten characters as the day, and year_of
// the first four as the year.
std::string today_of(const std::string& now) { return now.substr(0, 10); }
int year_of(const std::string& now) { return std::stoi(now.substr(0, 4)); }

// The sequence is asked for by prefix and year, so orders (CMD), invoices (FA) and delivery notes
// (BL) are numbered apart. The year comes from the `now` of the operation, the same text that
// dates the row.
std::string next_number(db::Connection& db, const std::string& prefix, const std::string& now) {
  const int year = year_of(now);
  return invoicing::document_number(prefix, year, invoicing::next_sequence(db, prefix, year));
}

// A present, non-null field.
bool given(const nlohmann::json& body, const char* name) { return body.contains(name) && !body[name].is_null(); }

// Text is trimmed before it is read, so " 12500 " from a form field is accepted like the number
// 12500. The error is tied to `field`, so the form can show it in the right place.
Result<Money> amount_of(const nlohmann::json& v, const std::string& field) {
  auto m = http::money_value(v.is_string() ? nlohmann::json(http::trim(v.get<std::string>())) : v,
                             "Montant invalide : un nombre décimal est attendu (ex. 12500 ou 12500.50).");
  if (!m) return Error(m.error()).field(field, m.error().message);
  return m.value();
}

// An optional note: absent, null or blank is none.
Result<std::optional<std::string>> note_of(const nlohmann::json& body, const char* name) {
  if (!given(body, name)) return std::optional<std::string>();
  if (!body[name].is_string())
    return Error::bad_input("La note doit être un texte.").field(name, "La note doit être un texte.");
  auto text = http::trim(body[name].get<std::string>());
  if (text.empty()) return std::optional<std::string>();
  if (auto p = http::text_problem(text, kNoteMax, "La note", http::lines_of(name)))
    return Error::invalid(*p).field(name, *p);
  return std::optional<std::string>(text);
}

// Absent and null mean no id, but a value that cannot be read as one is an error. A mistyped
// account or employee is therefore refused instead of being taken as none.
Result<std::optional<std::int64_t>> id_of(const nlohmann::json& body, const char* name, const std::string& message) {
  if (!given(body, name)) return std::optional<std::int64_t>();
  const auto id = http::id_field(body, name);
  if (!id) return Error::invalid(message).field(name, message);
  return std::optional<std::int64_t>(*id);
}

// The key every payment carries, and the body it came with (without the key) to compare a replay.
struct Keyed {
  // Kept exactly as sent: trimming only serves to refuse a blank key, so " a" and "a" are two
  // different keys.
  std::string key;
  // The body as JSON text, without the key and with the scope added.
  std::string request;
};
// Two requests are compared as text, which works because nlohmann::json keeps object fields
// sorted: the order in which the client wrote them does not matter. The values do, so an amount
// sent as 1000 and then as "1000" is a different request.
Result<Keyed> keyed(const nlohmann::json& body, const std::string& scope) {
  const auto key = http::text_field(body, "idempotency_key");
  if (!key || http::trim(*key).empty())
    return refused("idempotency_key", "La clé d'idempotence du règlement est obligatoire.");
  if (auto p = http::text_problem(*key, kKeyMax, "La clé d'idempotence")) return refused("idempotency_key", *p);
  auto request = body;
  request.erase("idempotency_key");
  // Ties the request to its order or customer: the same key and body sent for another order then
  // differ and are refused as a conflict. It also overwrites a field of that name sent by the
  // client.
  request["scope"] = scope;
  return Keyed{*key, request.dump()};
}

Error replay_conflict() { return Error::conflict("Cette clé a déjà servi à un autre règlement."); }

// ---- figures ---------------------------------------------------------------------------------

struct OrderMoney {
  Money value;
  Money paid;
  // Cash payments alone, before refunds, whereas `paid` also counts allocated repayments and is
  // net of refunds.
  Money cash_paid;
  Figures f;
};

// Works on figures already loaded, so that the list can serve its orders from one map of payments;
// the overload below queries the payments of a single order.
OrderMoney money_of_order(const OrderRow& o, const Paid& paid) {
  OrderMoney m;
  m.value = o.value();
  m.paid = paid.net();
  const auto cash = paid.cash.money();
  m.cash_paid = cash ? cash.value() : Money();
  m.f = figures(m.value, m.paid);
  return m;
}

OrderMoney money_of_order(db::Connection& db, const OrderRow& o) {
  const auto all = paid_by_order(db, o.id);
  // An order without an entry has had no money in or out, which an empty Paid expresses.
  const auto it = all.find(o.id);
  return money_of_order(o, it == all.end() ? Paid{} : it->second);
}

// What each invoice of the order still owes: from the customer's ledger for an order on credit (the
// ledger is the one account of the debt), else the payments spread over the invoices oldest first.
std::map<std::int64_t, Money> outstanding_by_invoice(db::Connection& db, const OrderRow& o,
                                                     const std::vector<InvoiceRow>& invoices) {
  std::map<std::int64_t, Money> out;
  if (o.on_credit) {
    const auto customer = customers::load_customer(db, o.customer_id);
    // An empty map means that nothing is known about the debt; invoices_json and invoice_json then
    // fall back on the stored figure.
    if (!customer) return out;
    // The settlement covers all the customer's documents, so the map can also hold invoices of
    // other orders. Callers look up the ids they need and must not sum the whole map.
    for (const auto& d : customers::settlement(db, *customer))
      if (d.doc.kind == customers::DocumentKind::OrderInvoice) out[d.doc.id] = d.doc.outstanding;
    for (const auto& i : invoices)
      if (i.kind == InvoiceKind::CreditNote || !out.count(i.id)) out[i.id] = Money();
    return out;
  }
  // Credit notes reduce the invoice they cite before the payments are spread. An invoice of 100
  // with a credit note of 40 and 50 paid counts for 60 and still owes 10.
  std::map<std::int64_t, MoneyTotal> credited;
  for (const auto& i : invoices)
    if (i.kind == InvoiceKind::CreditNote && i.credited_invoice_id)
      credited[*i.credited_invoice_id].add(i.total_amount);
  std::vector<Money> effective;
  std::vector<std::int64_t> ids;
  for (const auto& i : invoices) {
    if (i.kind == InvoiceKind::CreditNote) {
      out[i.id] = Money();
      continue;
    }
    MoneyTotal left = i.total_amount;
    left.subtract(credited[i.id]);
    const auto m = left.money();
    // An invoice credited for more than its total counts as zero, so it cannot lower what the
    // other invoices owe.
    effective.push_back(m && !m->is_negative() ? m.value() : Money());
    ids.push_back(i.id);
  }
  // The spread follows the order of this vector, so it relies on invoices_of giving the oldest
  // invoice first. `ids` was filled in step with `effective`, which lets each result find its
  // invoice by index.
  const auto settled = settle_oldest_first(effective, money_of_order(db, o).paid);
  for (std::size_t k = 0; k < ids.size(); ++k) out[ids[k]] = settled[k];
  return out;
}

// The stored `outstanding` follows every change this family makes.
void refresh_outstanding(db::Connection& db, const OrderRow& o) {
  // Recomputes all invoices of the order, because one payment or credit note can shift what
  // several of them owe, and writes the rows whose figure changed. It has to run after the last
  // write of an operation, since it reads invoices, payments and ledger as they then stand.
  const auto invoices = invoices_of(db, o.id);
  const auto out = outstanding_by_invoice(db, o, invoices);
  for (const auto& i : invoices) {
    const auto it = out.find(i.id);
    Money m = it == out.end() ? Money() : it->second;
    // The stored figure never exceeds the face amount of the invoice, whatever the ledger reports.
    if (m > i.total_amount) m = i.total_amount;
    if (m != i.outstanding) set_outstanding(db, i.id, m);
  }
}

// Payment terms of zero days or less mean no due date. Otherwise the days are counted from the day
// of `now`, so the caller chooses the starting event: confirmation for an order, issue for an
// invoice.
std::optional<std::string> due_date_of(const customers::CustomerRow& c, const std::string& now) {
  if (c.payment_terms_days <= 0) return std::nullopt;
  auto d = customers::add_days(today_of(now), static_cast<int>(c.payment_terms_days));
  if (d.empty()) return std::nullopt;
  return d;
}

// ---- invoices ----------------------------------------------------------------------------------

// Charges the customer's account with an invoice of an order on credit: the "oinv:" document.
Status charge_invoice(db::Connection& db, const OrderRow& o, const InvoiceRow& i, std::optional<std::int64_t> user,
                      const std::string& now) {
  // An order paid in cash leaves the customer's account alone: its debt is followed by its own
  // payments.
  if (!o.on_credit) return ok_status();
  customers::NewEntry e;
  e.customer_id = o.customer_id;
  e.type = customers::EntryType::Charge;
  e.change = i.total_amount;
  e.note = "Facture " + i.number;
  e.sales_order_id = o.id;
  // Ties the charge to this invoice, and not just to the order, so that the ledger can tell what
  // each invoice still owes.
  e.sales_order_invoice_id = i.id;
  e.user_id = user;
  e.created_at = now;
  // The credit limit is compared in confirm, for the whole value of the order, so the charge is
  // marked as already checked.
  e.ceiling_checked = true;
  return customers::record_entry(db, e);
}

// The steps depend on each other: the row is inserted first because the ledger entry needs its id,
// the charge comes before the refresh because a credit order's debt is read from the ledger, and
// the row is loaded again at the end to return the refreshed outstanding amount.
Result<InvoiceRow> issue_invoice(db::Connection& db, const OrderRow& o, InvoiceKind kind, Money net, Money vat,
                                 std::optional<std::int64_t> user, const std::string& now) {
  auto total = net.plus(vat);
  if (!total) return total.error();
  const auto customer = customers::load_customer(db, o.customer_id);
  InvoiceRow i;
  i.number = next_number(db, "FA", now);
  i.kind = kind;
  i.order_id = o.id;
  i.issued_at = now;
  i.due_date = customer ? due_date_of(*customer, now) : std::nullopt;
  i.total_amount = total.value();
  i.vat_amount = vat;
  // A starting value, which the refresh below lowers when money has already come in. An order of
  // 100 with 30 paid before its first invoice ends with 70 outstanding.
  i.outstanding = total.value();
  i.id = insert_invoice(db, i, std::nullopt);
  if (auto s = charge_invoice(db, o, i, user, now); !s) return s.error();
  refresh_outstanding(db, o);
  auto stored = load_invoice(db, i.id);
  if (!stored) return Error::internal();
  return *stored;
}

// The VAT of an invoice of delivery notes: the order's rate on what all its invoices of delivery
// notes carried after it, less what those before it took, so that they add up to the order's VAT.
Result<Money> delivery_vat(db::Connection& db, const OrderRow& o, Money net) {
  // The VAT is the difference between two cumulative figures instead of a rounding per invoice.
  // With 1 000 net already invoiced and 500 more at 18 %, it is 270 − 180 = 90. An order without a
  // rate bears no VAT.
  if (!o.vat_rate) return Money();
  MoneyTotal before;
  for (const auto& i : invoices_of(db, o.id))
    if (i.kind == InvoiceKind::Delivery) {
      // Total less VAT gives back the net amount of each earlier invoice, which is what the rate
      // applies to.
      before.add(i.total_amount);
      before.subtract(i.vat_amount);
    }
  auto b = before.money();
  if (!b) return b.error();
  auto after = b->plus(net);
  if (!after) return after.error();
  auto vat_before = invoicing::document_totals({b.value()}, std::nullopt, 0, o.vat_rate);
  auto vat_after = invoicing::document_totals({after.value()}, std::nullopt, 0, o.vat_rate);
  if (!vat_before) return vat_before.error();
  if (!vat_after) return vat_after.error();
  return vat_after->vat.minus(vat_before->vat);
}

// Bills a set of notes on a single invoice and then links each note to it; that link is what keeps
// them out of a later invoice_deliveries. Whether a note is already invoiced is not checked here,
// so callers must pass open notes.
Result<InvoiceRow> invoice_notes(db::Connection& db, const OrderRow& o, const std::vector<DeliveryRow>& notes,
                                 std::optional<std::int64_t> user, const std::string& now) {
  MoneyTotal sum;
  for (const auto& d : notes) sum.add(d.total_amount);
  auto net = sum.money();
  if (!net) return net.error();
  // Has to come before issue_invoice: delivery_vat reads the stored invoices and would otherwise
  // count the new one among those before it.
  auto vat = delivery_vat(db, o, net.value());
  if (!vat) return vat.error();
  auto invoice = issue_invoice(db, o, InvoiceKind::Delivery, net.value(), vat.value(), user, now);
  if (!invoice) return invoice.error();
  for (const auto& d : notes) set_delivery_invoice(db, d.id, invoice->id);
  return invoice;
}

// A credit note of `amount` against an invoice: it cancels what the invoice still owes; what was
// already paid of it shows as the order's refund due.
Status credit_invoice(db::Connection& db, const OrderRow& o, const InvoiceRow& invoice, Money amount,
                      std::optional<std::int64_t> user, const std::string& now) {
  // Nothing to credit is a success without a document, for example when an adjustment leaves the
  // order's value unchanged.
  if (amount.cents() <= 0) return ok_status();
  // Read before the credit note is written, since the note itself lowers what the invoice owes.
  const auto owed = outstanding_by_invoice(db, o, invoices_of(db, o.id))[invoice.id];
  // The number is built from the id of this row, which is why the insertion comes first: id 42
  // becomes "AV-000042".
  const auto note_id = pos::insert_credit_note(db, o.customer_id, std::nullopt, amount, Money(), now);
  char number[32];
  std::snprintf(number, sizeof number, "AV-%06lld", static_cast<long long>(note_id));
  pos::set_credit_note_number(db, note_id, number);
  InvoiceRow c;
  c.number = number;
  c.kind = InvoiceKind::CreditNote;
  c.order_id = o.id;
  c.issued_at = now;
  c.total_amount = amount;
  c.outstanding = Money();
  // outstanding_by_invoice deducts the note from the invoice named here.
  c.credited_invoice_id = invoice.id;
  c.id = insert_invoice(db, c, note_id);
  if (o.on_credit) {
    // The ledger goes down by no more than the invoice still owes. With an invoice of 100, 70
    // repaid and a credit of 50, the entry is −30; the other 20 appears as the order's refund due
    // and is settled through refund.
    const Money cancelled = std::min(owed, amount);
    auto change = cancelled.negated();
    if (!change) return change.error();
    customers::NewEntry e;
    e.customer_id = o.customer_id;
    e.type = customers::EntryType::Refund;
    e.change = change.value();
    e.note = "Avoir " + c.number;
    e.sales_order_id = o.id;
    e.sales_order_invoice_id = invoice.id;
    e.user_id = user;
    e.created_at = now;
    if (auto s = customers::record_entry(db, e); !s) return s.error();
  }
  return ok_status();
}

// invoice_upfront refuses an order that already has an invoice, so the first match is the one that
// covers the whole order.
std::optional<InvoiceRow> upfront_of(const std::vector<InvoiceRow>& invoices) {
  for (const auto& i : invoices)
    if (i.kind == InvoiceKind::Upfront) return i;
  return std::nullopt;
}

// ---- pricing -----------------------------------------------------------------------------------

Result<Money> unit_of(Money line_total, Quantity quantity) {
  // The price of one base unit of a line: its total over its quantity, half up.
  return packaging_line_total(Quantity::from_units(1), quantity, line_total);
}

// A null, missing or zero value means no discount, but an unknown type is refused even then. A
// fixed amount is only checked for its sign here: its upper bound is the subtotal, which
// price_order computes.
Result<std::optional<DiscountInput>> read_discount(const nlohmann::json& body) {
  if (!given(body, "discount")) return std::optional<DiscountInput>();
  const auto& d = body["discount"];
  if (!d.is_object()) return refused("discount", "Remise invalide.");
  const auto type_text = http::text_field(d, "type");
  const auto type = type_text ? invoicing::discount_type_of(*type_text) : std::nullopt;
  if (!type) return refused("discount.type", "Type de remise inconnu : « percent » ou « amount ».");
  if (!given(d, "value")) return std::optional<DiscountInput>();
  auto value = amount_of(d["value"], "discount.value");
  if (!value) return value.error();
  if (value->is_negative()) return refused("discount.value", "La remise ne peut pas être négative.");
  if (value->is_zero()) return std::optional<DiscountInput>();
  // Values are in hundredths for both types, so 10000 is 100 % and a typed 12.5 is held as 1250.
  if (*type == invoicing::DiscountType::Percent && value->cents() > 10000)
    return refused("discount.value", "Une remise en pourcentage ne dépasse pas 100 %.");
  return std::optional<DiscountInput>(DiscountInput{*type, value->cents()});
}

// Stops at the first faulty line and names it by its position, starting at 0. It checks the form
// of the input only; whether the article and the packaging exist is left to price_order.
Result<std::vector<LineInput>> read_lines(const nlohmann::json& body) {
  if (!given(body, "lines") || !body["lines"].is_array() || body["lines"].empty())
    return refused("lines", "Ajoutez au moins un article à la commande.");
  std::vector<LineInput> out;
  const auto& lines = body["lines"];
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const auto& l = lines[k];
    const std::string at = "lines." + std::to_string(k);
    if (!l.is_object()) return refused(at, "Ligne invalide.");
    LineInput in;
    const auto variant = http::id_field(l, "variant_id");
    if (!variant) return refused(at + ".variant_id", "Choisissez un article pour chaque ligne.");
    in.variant_id = *variant;
    if (!given(l, "quantity")) return refused(at + ".quantity", "La quantité doit être supérieure à 0.");
    auto q = http::quantity_value(
        l["quantity"].is_string() ? nlohmann::json(http::trim(l["quantity"].get<std::string>())) : l["quantity"],
        "Quantité invalide : un nombre avec 3 décimales au plus est attendu.");
    if (!q) return Error(q.error()).field(at + ".quantity", q.error().message);
    if (q->milli() <= 0) return refused(at + ".quantity", "La quantité doit être supérieure à 0.");
    in.quantity = q.value();
    if (given(l, "packaging_id")) {
      const auto p = http::id_field(l, "packaging_id");
      if (!p) return refused(at + ".packaging_id", "Conditionnement inconnu pour cet article.");
      in.packaging_id = *p;
    }
    // An empty price box means that the catalogue decides, whereas a typed 0 is kept as a price of
    // zero. With a packaging, the price is that of one packaging and not of a base unit.
    if (given(l, "unit_price") &&
        !(l["unit_price"].is_string() && http::trim(l["unit_price"].get<std::string>()).empty())) {
      auto price = amount_of(l["unit_price"], at + ".unit_price");
      if (!price) return price.error();
      if (price->is_negative()) return refused(at + ".unit_price", "Le prix ne peut pas être négatif.");
      in.unit_price = price.value();
    }
    out.push_back(in);
  }
  return out;
}

// ---- the agent's tournée -----------------------------------------------------------------------

constexpr const char* kAgentStore = "Vous ne pouvez vendre que sur votre tournée en cours.";

// Spaces go, so "620 00 00 00" and "620000000" give the same key for finding a known customer. A
// phone made of spaces ends up empty and is refused as missing.
std::string phone_key(const std::string& phone) {
  std::string out;
  for (char c : http::trim(phone))
    if (c != ' ') out += c;
  return out;
}

}  // namespace

// ---- reading bodies ----------------------------------------------------------------------------

Result<OrderInput> read_order(const nlohmann::json& body, bool preview) {
  if (!body.is_object()) return not_object();
  OrderInput in;
  auto lines = read_lines(body);
  if (!lines) return lines.error();
  in.lines = std::move(lines.value());
  auto discount = read_discount(body);
  if (!discount) return discount.error();
  in.discount = discount.value();
  // A preview needs neither store nor customer, so it ends here with lines and discount filled in.
  if (preview) return in;
  const auto store = http::id_field(body, "store_id");
  if (!store) return refused("store_id", "Choisissez le dépôt qui livre la commande.");
  in.store_id = *store;
  // A new customer takes precedence: when it is given, a customer_id in the same body is not read.
  if (given(body, "new_customer")) {
    const auto& c = body["new_customer"];
    if (!c.is_object()) return refused("new_customer", "Nouveau client invalide.");
    NewCustomer n;
    const auto name = http::trimmed_field(c, "full_name");
    if (!name || name->empty()) return refused("new_customer.full_name", "Le nom de la boutique est obligatoire.");
    if (auto p = http::name_problem(*name, 200, "Le nom de la boutique")) return refused("new_customer.full_name", *p);
    const auto phone = http::text_field(c, "phone");
    n.full_name = *name;
    n.phone = phone ? phone_key(*phone) : "";
    if (n.phone.empty()) return refused("new_customer.phone", "Le téléphone de la boutique est obligatoire.");
    if (auto p = http::name_problem(n.phone, 40, "Le téléphone")) return refused("new_customer.phone", *p);
    in.new_customer = n;
  } else {
    const auto customer = http::id_field(body, "customer_id");
    if (!customer) return refused("customer_id", "Choisissez le client.");
    in.customer_id = *customer;
  }
  if (given(body, "on_credit")) {
    if (!body["on_credit"].is_boolean()) return refused("on_credit", "Ce champ doit valoir true ou false.");
    in.on_credit = body["on_credit"].get<bool>();
  }
  return in;
}

// Works in two passes. The first prices each line before the discount; the second, once the
// subtotal and the discount are known, spreads the discount back into the lines. Preview and
// creation both come through here, so an order is stored with the figures its preview showed as
// long as catalogue and settings have not changed.
Result<PricedOrder> price_order(db::Connection& db, const std::vector<LineInput>& lines,
                                const std::optional<DiscountInput>& discount) {
  PricedOrder p;
  std::vector<Money> totals;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const auto& l = lines[k];
    const std::string at = "lines." + std::to_string(k);
    const auto facts = variant_facts(db, l.variant_id);
    // The name and factor of the packaging and the label are copied into the item, so the order
    // keeps the wording and the factor it was priced with.
    if (!facts || !facts->is_active) return refused(at + ".variant_id", "Article introuvable ou inactif.");
    ItemRow item;
    item.position = static_cast<int>(k);
    item.variant_id = l.variant_id;
    item.quantity = l.quantity;
    item.base_unit = facts->base_unit;
    item.label = pos::line_label(db, l.variant_id, std::nullopt);
    if (l.packaging_id) {
      const auto pack = packaging_facts(db, *l.packaging_id, l.variant_id);
      if (!pack) return refused(at + ".packaging_id", "Conditionnement inconnu pour cet article.");
      item.packaging_id = l.packaging_id;
      item.packaging_name = pack->name;
      item.packaging_factor = pack->factor;
    }
    // The catalogue prices whole packagings (its tiers count them); the order may hold a part of one.
    const std::int64_t whole = std::max<std::int64_t>(1, l.quantity.milli() / item.packaging_factor.milli());
    catalogue::LineRequest ask;
    ask.variant_id = l.variant_id;
    ask.packaging_id = l.packaging_id;
    // For 25 units in cartons of 10 the catalogue is asked for 2 cartons; for 5 units the division
    // gives 0, which is raised to 1.
    ask.quantity = Quantity::from_units(whole);
    ask.wholesale = true;
    // Only what the catalogue would sell may be ordered, whatever price is typed.
    auto price = catalogue::price_sale_line(db, ask);
    if (!price) return refused(at + ".variant_id", price.error().message);
    item.list_price = l.unit_price ? *l.unit_price : price->unit_price;
    // The line is charged for its exact quantity, not for the whole packagings asked above: 25
    // units at 1 000 per carton of 10 come to 2 500.
    auto total = packaging_line_total(l.quantity, item.packaging_factor, item.list_price);
    if (!total) return Error(total.error()).field(at + ".quantity", total.error().message);
    if (auto s = http::check_amount(total.value()); !s) return Error(s.error()).field(at, s.error().message);
    item.line_total = total.value();
    totals.push_back(total.value());
    p.items.push_back(std::move(item));
  }
  const auto fiscal = invoicing::fiscal_facts(db);
  // The rate is copied into the order, so invoices issued later use it even if the setting has
  // changed since. With VAT off it stays empty and delivery_vat then returns zero.
  if (fiscal.vat_enabled) p.vat_rate = fiscal.vat_rate;
  MoneyTotal base;
  for (const auto& t : totals) base.add(t);
  auto subtotal = base.money();
  if (!subtotal) return Error(subtotal.error()).field("lines", subtotal.error().message);
  if (auto s = http::check_amount(subtotal.value()); !s) return Error(s.error()).field("lines", s.error().message);
  // A percentage needs no such test, as read_discount caps it at 100 %.
  if (discount && discount->type == invoicing::DiscountType::Amount && discount->value > subtotal->cents())
    return refused("discount.value", "La remise dépasse le sous-total de la commande.");
  auto t = invoicing::document_totals(totals, discount ? std::optional(discount->type) : std::nullopt,
                                      discount ? discount->value : 0, p.vat_rate);
  if (!t) return t.error();
  p.subtotal = t->base;
  p.discount = t->discount;
  p.total = t->net;
  p.vat = t->vat;
  // From here on the line totals are net of the discount and sum to the order's net total. The
  // delivery notes take their amounts from them, so no discount has to be applied again later.
  const auto spread = spread_discount(totals, t->discount);
  for (std::size_t k = 0; k < p.items.size(); ++k) {
    p.items[k].line_total = spread[k];
    // The unit price is derived and rounded: 100.00 for 3 units shows 33.33, which does not
    // multiply back to 100.00. The line total remains the exact figure.
    auto unit = unit_of(spread[k], p.items[k].quantity);
    if (!unit) return unit.error();
    p.items[k].unit_price = unit.value();
  }
  return p;
}

nlohmann::json preview_json(const PricedOrder& p) {
  nlohmann::json lines = nlohmann::json::array();
  // Lines come back in the order they were sent, which is how the client matches them, as they
  // have no id yet.
  for (const auto& i : p.items) lines.push_back({{"line_total", money_json(i.line_total)}});
  const auto with_vat = p.total.plus(p.vat);
  return {{"subtotal", money_json(p.subtotal)},
          {"discount_amount", money_json(p.discount)},
          {"total_amount", money_json(p.total)},
          {"vat_amount", money_json(p.vat)},
          {"total_with_vat", money_json(with_vat ? with_vat.value() : p.total)},
          {"lines", lines}};
}

// Stores a quote and moves neither stock nor the customer's account. The checks on store and
// customer and the pricing come before the first write, so an order refused there does not leave a
// newly created customer behind.
Result<std::int64_t> create_order(db::Connection& db, const OrderInput& input, const Caller& caller,
                                  const std::string& now) {
  std::optional<EmployeeFacts> seller;
  if (caller.user) seller = employee_of_user(db, *caller.user);
  // An agent sells only from the mobile store of a tournée, as an active employee, and has to
  // describe the shop through new_customer even if it is already known; the phone lookup below
  // then finds it.
  if (caller.role == Role::Agent) {
    const auto mobile = seller && seller->is_active ? tournees::mobile_store_of(db, seller->id) : std::nullopt;
    if (!input.new_customer || !mobile || *mobile != input.store_id) return Error::forbidden(kAgentStore);
  }
  if (input.customer_id && !customers::customer_exists(db, *input.customer_id))
    return refused("customer_id", "Client introuvable.");
  if (!stores::is_active_store(db, input.store_id)) return refused("store_id", "Dépôt introuvable ou inactif.");
  auto priced = price_order(db, input.lines, input.discount);
  if (!priced) return priced.error();

  std::int64_t customer_id = input.customer_id.value_or(0);
  if (input.new_customer) {
    // A known phone means an existing customer: that record is used and the typed name is ignored.
    // The seller becomes the recruiter only of a customer created here, which deliver later uses
    // for the bonus.
    if (const auto known = customer_by_phone(db, input.new_customer->phone)) {
      customer_id = *known;
    } else {
      customers::CustomerFields f;
      f.full_name = input.new_customer->full_name;
      f.phone = input.new_customer->phone;
      f.customer_type = "b2b";
      if (seller) f.recruited_by_employee_id = std::optional<std::int64_t>(seller->id);
      auto made = customers::create_customer(db, f, now);
      if (!made) return made.error();
      customer_id = made->id;
    }
  }
  OrderRow o;
  o.reference = next_number(db, "CMD", now);
  o.customer_id = customer_id;
  o.store_id = input.store_id;
  // An order placed through new_customer is paid in cash whatever the request says, even when the
  // phone turned out to belong to an existing customer.
  o.on_credit = input.new_customer ? false : input.on_credit;
  o.subtotal = priced->subtotal;
  if (input.discount) {
    o.discount_type = input.discount->type;
    o.discount_value = input.discount->value;
  }
  o.discount_amount = priced->discount;
  o.total_amount = priced->total;
  o.vat_rate = priced->vat_rate;
  o.vat_amount = priced->vat;
  o.created_at = now;
  o.created_by = caller.user;
  o.id = insert_order(db, o);
  for (auto& item : priced->items) {
    item.order_id = o.id;
    insert_item(db, item);
  }
  return o.id;
}

// Takes over an order already under way. What was delivered earlier is recorded as a quantity on
// the lines, with no delivery note, stock movement or invoice for it. There is neither discount
// nor VAT, so the total equals the subtotal.
Result<std::int64_t> add_opening_order(db::Connection& db, const OpeningOrder& in, std::optional<std::int64_t> user,
                                       const std::string& now) {
  const auto customer = customers::load_customer(db, in.customer_id);
  if (!customer || !customer->is_active) return refused("customer_id", "Client introuvable.");
  if (!stores::is_active_store(db, in.store_id)) return refused("store_id", "Dépôt introuvable ou inactif.");
  if (in.lines.empty()) return refused("lines", "Ajoutez au moins une ligne à la commande.");
  std::vector<ItemRow> items;
  MoneyTotal sum;
  // `all_delivered` starts true and a single incomplete line turns it false; `any_delivered` works
  // the other way round. Together they refuse a finished order and choose the status of the
  // others.
  bool any_delivered = false, all_delivered = true;
  for (std::size_t k = 0; k < in.lines.size(); ++k) {
    const auto& l = in.lines[k];
    const std::string at = "lines." + std::to_string(k);
    const auto facts = catalogue::variant_facts(db, l.variant_id);
    if (!facts) return Error::not_found("Article introuvable.");
    ItemRow item;
    item.position = static_cast<int>(k);
    item.variant_id = l.variant_id;
    item.label = pos::line_label(db, l.variant_id, std::nullopt);
    // The items accepted so far are searched, so an article may stand on one line only.
    for (const auto& other : items)
      if (other.variant_id == l.variant_id)
        return refused("lines", "« " + item.label + " » figure sur plusieurs lignes.");
    if (l.quantity.milli() <= 0)
      return refused(at + ".quantity", item.label + " : la quantité doit être supérieure à 0.");
    if (l.delivered.is_negative())
      return refused(at + ".delivered_qty", item.label + " : la quantité livrée ne peut pas être négative.");
    if (l.delivered > l.quantity)
      return refused(at + ".delivered_qty", item.label + " : la quantité livrée dépasse la quantité commandée (" +
                                                l.quantity.to_string() + ").");
    // Without a typed price the catalogue's display price applies. Lines here have no packaging,
    // so list price and unit price are both per base unit.
    const Money price = l.unit_price.value_or(facts->display_price);
    if (price.is_negative()) return refused(at + ".unit_price", item.label + " : le prix ne peut pas être négatif.");
    auto total = http::line_total(price, l.quantity);
    if (!total) return Error(total.error()).field(at, total.error().message);
    if (const auto unit = variant_facts(db, l.variant_id)) item.base_unit = unit->base_unit;
    item.quantity = l.quantity;
    item.delivered = l.delivered;
    item.list_price = price;
    item.unit_price = price;
    item.line_total = total.value();
    sum.add(total.value());
    any_delivered = any_delivered || !l.delivered.is_zero();
    all_delivered = all_delivered && l.delivered == l.quantity;
    items.push_back(std::move(item));
  }
  if (all_delivered) return Error::invalid("Cette commande est entièrement livrée : rien à reprendre.");
  auto subtotal = sum.money();
  if (!subtotal) return Error(subtotal.error()).field("lines", subtotal.error().message);
  if (auto s = http::check_amount(subtotal.value()); !s) return Error(s.error()).field("lines", s.error().message);
  OrderRow o;
  o.reference = next_number(db, "CMD", now);
  o.customer_id = in.customer_id;
  o.store_id = in.store_id;
  // The order skips the quote stage and can be delivered at once. It keeps the default of not
  // being on credit, so the limit test of confirm does not concern it.
  o.status = any_delivered ? OrderStatus::PartiallyDelivered : OrderStatus::Confirmed;
  o.subtotal = subtotal.value();
  o.total_amount = subtotal.value();
  o.due_date = due_date_of(*customer, now);
  o.created_at = now;
  o.confirmed_at = now;
  o.created_by = user;
  o.is_opening = true;
  o.note = in.note;
  o.id = insert_order(db, o);
  for (auto& item : items) {
    item.order_id = o.id;
    const auto id = insert_item(db, item);
    // The earlier deliveries go in through add_delivered, the call deliver uses as well, once the
    // line has its id.
    if (!item.delivered.is_zero()) add_delivered(db, id, item.delivered);
  }
  return o.id;
}

// Text that is not an id and an id without an order give the same not-found error.
Result<OrderRow> find_order(db::Connection& db, std::string_view id_text) {
  const auto id = http::parse_id(id_text);
  const auto o = id ? load_order(db, *id) : std::nullopt;
  if (!o) return Error::not_found("Commande introuvable.");
  return *o;
}

// Makes a quote deliverable and sets its due date from the day of confirmation. Nothing is charged
// yet: the debt of a credit order arises when an invoice is issued.
Status confirm(db::Connection& db, std::int64_t order_id, const std::string& now) {
  auto o = load_order(db, order_id);
  if (!o) return Error::not_found("Commande introuvable.");
  if (o->status != OrderStatus::Quote) return Error::conflict("Seul un devis peut être confirmé.");
  const auto customer = customers::load_customer(db, o->customer_id);
  if (!customer) return Error::not_found("Client introuvable.");
  // A limit of zero means that no ceiling applies. Otherwise a balance of 300 plus an order of 250
  // exceeds a limit of 500 and is refused, while reaching the limit exactly is allowed.
  if (o->on_credit && customer->credit_limit.cents() > 0) {
    auto after = customer->credit_balance.plus(o->value());
    if (!after) return after.error();
    if (after.value() > customer->credit_limit)
      return Error::invalid("Plafond de crédit dépassé (disponible : " +
                            pdf::gnf(customers::credit_available(customer->credit_limit, customer->credit_balance)) +
                            ").");
  }
  confirm_order(db, order_id, due_date_of(*customer, now), now);
  return ok_status();
}

// Possible only before the first delivery, so the one invoice to undo is an upfront one, credited
// for its full amount. Money already paid is not returned here: the value of a cancelled order is
// zero, so what was paid shows as refund due and refund() hands it back.
Result<OrderRow> cancel(db::Connection& db, std::int64_t order_id, std::optional<std::int64_t> user,
                        const std::string& now) {
  auto o = load_order(db, order_id);
  if (!o) return Error::not_found("Commande introuvable.");
  if (o->status != OrderStatus::Quote && o->status != OrderStatus::Confirmed)
    return Error::conflict("Seuls un devis ou un bon de commande sans livraison s'annulent.");
  if (const auto upfront = upfront_of(invoices_of(db, o->id)))
    if (auto s = credit_invoice(db, *o, *upfront, upfront->total_amount, user, now); !s) return s.error();
  set_status(db, o->id, OrderStatus::Cancelled);
  // The row in memory has to follow the stored status, because the refresh and the caller go on
  // working with it.
  o->status = OrderStatus::Cancelled;
  refresh_outstanding(db, *o);
  return *o;
}

// Closes a partly delivered order at what was delivered: untouched lines disappear, the others
// shrink to their delivered quantity, and the totals are rebuilt from them. The rest of the order
// can no longer be delivered afterwards.
Result<OrderRow> adjust(db::Connection& db, std::int64_t order_id, std::optional<std::int64_t> user,
                        const std::string& now) {
  auto o = load_order(db, order_id);
  if (!o) return Error::not_found("Commande introuvable.");
  if (o->status != OrderStatus::PartiallyDelivered)
    return Error::conflict("Seule une commande partiellement livrée s'ajuste.");
  // Taken before anything changes, as the drop in value is the amount to credit on an upfront
  // invoice.
  const Money value_before = o->value();
  MoneyTotal subtotal, net;
  for (auto item : items_of(db, o->id)) {
    if (item.delivered.is_zero()) {
      delete_item(db, item.id);
      continue;
    }
    // The subtotal is rebuilt from list prices, before the discount, while the net total is summed
    // from the discounted lines.
    auto list = packaging_line_total(item.delivered, item.packaging_factor, item.list_price);
    if (!list) return list.error();
    subtotal.add(list.value());
    // What the delivery notes carried of the line, to the hundredth.
    item.line_total = cumulative_share(item.line_total, Quantity(), item.delivered, item.quantity);
    // Must follow the share above, which needs the ordered quantity as its whole. For a line of
    // 100.00 with 2 of 3 units delivered the share is 66.67, the sum of notes of 33.33 and 33.34.
    item.quantity = item.delivered;
    auto unit = unit_of(item.line_total, item.quantity);
    if (!unit) return unit.error();
    item.unit_price = unit.value();
    net.add(item.line_total);
    set_item_amounts(db, item);
  }
  auto s = subtotal.money();
  auto n = net.money();
  if (!s) return s.error();
  if (!n) return n.error();
  o->subtotal = s.value();
  o->total_amount = n.value();
  // The discount becomes the gap between list value and net value of what is kept, since each line
  // already carries its part of it.
  o->discount_amount = s->less_floor_zero(n.value());
  // No discount is passed because the net amount has already had it taken out; passing it would
  // deduct it twice.
  auto vat = invoicing::document_totals({n.value()}, std::nullopt, 0, o->vat_rate);
  if (!vat) return vat.error();
  o->vat_amount = vat->vat;
  o->status = OrderStatus::Delivered;
  set_totals(db, *o);
  // An upfront invoice billed the whole order, so the drop in value, VAT included, is credited:
  // from 118 to 70.80 makes a credit note of 47.20. Invoices of delivery notes billed delivered
  // goods only and need no correction.
  if (const auto upfront = upfront_of(invoices_of(db, o->id)))
    if (auto c = credit_invoice(db, *o, *upfront, value_before.less_floor_zero(o->value()), user, now); !c)
      return c.error();
  refresh_outstanding(db, *o);
  return *o;
}

// Checks the form of the body only. Whether a line belongs to the order and whether its quantity
// is positive and still due is decided in deliver, which has the order's lines at hand.
Result<DeliveryInput> read_delivery(const nlohmann::json& body) {
  if (!body.is_object()) return not_object();
  DeliveryInput in;
  if (!given(body, "lines") || !body["lines"].is_array() || body["lines"].empty())
    return refused("lines", "Indiquez au moins une quantité à livrer.");
  for (const auto& l : body["lines"]) {
    if (!l.is_object()) return refused("lines", "Ligne invalide.");
    const auto item = http::id_field(l, "item_id");
    if (!item) return refused("lines", "Ligne inconnue pour cette commande.");
    if (!given(l, "qty")) return refused("lines", "Indiquez la quantité livrée.");
    auto q =
        http::quantity_value(l["qty"].is_string() ? nlohmann::json(http::trim(l["qty"].get<std::string>())) : l["qty"],
                             "Quantité invalide : un nombre avec 3 décimales au plus est attendu.");
    if (!q) return Error(q.error()).field("lines", q.error().message);
    in.lines.push_back({*item, q.value()});
  }
  auto employee = id_of(body, "employee_id", "Employé introuvable.");
  if (!employee) return employee.error();
  in.employee_id = employee.value();
  return in;
}

// Validates all lines and the employee first, then writes: the note, its lines with their stock
// movements, the order's status, the invoice if there is one to issue, the bonus, and finally the
// outstanding amounts. Returns the id of the note.
Result<std::int64_t> deliver(db::Connection& db, std::int64_t order_id, const DeliveryInput& input,
                             std::optional<std::int64_t> user, const std::string& now) {
  auto o = load_order(db, order_id);
  if (!o) return Error::not_found("Commande introuvable.");
  if (o->status != OrderStatus::Confirmed && o->status != OrderStatus::PartiallyDelivered)
    return Error::conflict("Seul un bon de commande confirmé se livre.");
  auto items = items_of(db, o->id);
  // Points into `items`, so that vector must not grow or be reordered while the map is in use. The
  // later updates through the map are what the completeness test on `items` sees.
  std::map<std::int64_t, ItemRow*> by_id;
  for (auto& i : items) by_id[i.id] = &i;
  std::set<std::int64_t> seen;
  for (const auto& l : input.lines) {
    const auto it = by_id.find(l.item_id);
    if (it == by_id.end()) return refused("lines", "Ligne inconnue pour cette commande.");
    // Each quantity is compared with the remainder on its own: two entries of 6 for a line with 10
    // left would both pass, so a repeated line is refused.
    if (!seen.insert(l.item_id).second) return refused("lines", "Une ligne ne figure qu'une fois par livraison.");
    const auto& item = *it->second;
    if (l.quantity.milli() <= 0)
      return refused("lines", "La quantité livrée de « " + item.label + " » doit être supérieure à 0.");
    if (l.quantity > item.remaining())
      return refused("lines", "La quantité livrée de « " + item.label + " » dépasse le reste à livrer (" +
                                  quantity_text(item.remaining()) + ").");
  }
  std::optional<EmployeeFacts> employee;
  if (input.employee_id) {
    employee = load_employee(db, *input.employee_id);
    if (!employee || !employee->is_active) return refused("employee_id", "Employé introuvable ou inactif.");
  }

  DeliveryRow d;
  d.number = next_number(db, "BL", now);
  d.order_id = o->id;
  d.store_id = o->store_id;
  d.created_at = now;
  const auto invoices = invoices_of(db, o->id);
  const auto upfront = upfront_of(invoices);
  // Linked from the start, the note does not count as uninvoiced, and invoice_deliveries will not
  // bill it again.
  if (upfront) d.invoice_id = upfront->id;  // the whole order's invoice covers it
  // The note is stored before its total is known, because its lines and stock movements need its
  // id; set_delivery_total completes it below.
  d.id = insert_delivery(db, d, user);
  MoneyTotal total;
  QuantityTotal units;
  for (const auto& l : input.lines) {
    auto& item = *by_id[l.item_id];
    auto after = item.delivered.plus(l.quantity);
    if (!after) return after.error();
    // The amount runs from the quantity delivered so far to the new one, so the notes of a line
    // add up to its total without a rounding gap.
    const Money amount = cumulative_share(item.line_total, item.delivered, after.value(), item.quantity);
    insert_delivery_line(db, d.id, item.id, l.quantity, amount);
    add_delivered(db, item.id, l.quantity);
    // Keeps the copy in memory in step with the row, since the remainder of each line is tested
    // after the loop.
    item.delivered = after.value();
    total.add(amount);
    units.add(l.quantity);
    stock::Movement m;
    m.store_id = o->store_id;
    m.variant_id = item.variant_id;
    m.kind = stock::MovementKind::Sale;
    // Goods that leave the store are a negative movement: delivering 5 moves the stock by −5.
    auto out = Quantity().minus(l.quantity);
    if (!out) return out.error();
    m.quantity = out.value();
    m.reference = d.number;
    m.note = "Livraison " + d.number + " — " + o->reference.value_or("");
    m.user_id = user;
    m.created_at = now;
    stock::MovementDetails details;
    details.source_type = stock::kDeliveryNoteSource;
    details.source_id = d.id;
    if (auto s = stock::move(db, m, details); !s) return s.error();
  }
  auto sum = total.money();
  if (!sum) return sum.error();
  d.total_amount = sum.value();
  set_delivery_total(db, d.id, d.total_amount);
  // Looks at all lines of the order, not just those of this note: a line left out of the delivery
  // keeps the order partly delivered.
  const bool done = std::all_of(items.begin(), items.end(), [](const ItemRow& i) { return i.remaining().is_zero(); });
  o->status = done ? OrderStatus::Delivered : OrderStatus::PartiallyDelivered;
  set_status(db, o->id, o->status);

  // An upfront invoice already bills these goods, so no second one is issued. In the other
  // invoicing mode the note stays open until invoice_deliveries is called.
  if (!upfront && settings(db).invoicing == InvoicingMode::PerDelivery)
    if (auto i = invoice_notes(db, *o, {d}, user, now); !i) return i.error();

  if (employee) {
    const auto s = settings(db);
    std::optional<std::int64_t> bonus;
    // With a rate of zero no bonus is created, but the employee is still recorded on the note
    // below.
    if (s.distribution_bonus_rate.cents() > 0) {
      const auto customer = customers::load_customer(db, o->customer_id);
      // The customer record holds the recruiter's id as text, so the employee's id is converted
      // before the comparison.
      const bool recruiter =
          customer && customer->recruited_by_employee_id == std::optional<std::string>(std::to_string(employee->id));
      auto delivered = units.quantity();
      if (!delivered) return delivered.error();
      // The multiplier counts halves, so that one and a half can be held as the integer 3. With 4,
      // a recruiter who delivers 10 units is credited with 20.
      const WideInt counted =
          recruiter ? static_cast<WideInt>(delivered->milli()) * s.recruiter_multiplier_halves / 2 : delivered->milli();
      const auto quantity = Quantity::from_wide(counted);
      if (!quantity) return Error::invalid("Prime trop élevée.");
      payroll::PieceBonus b;
      b.employee_id = employee->id;
      b.source = payroll::BonusSource::Delivery;
      b.quantity = *quantity;
      b.rate = s.distribution_bonus_rate;
      b.reference = d.number;
      auto id = payroll::add_piece_bonus(db, b, now);
      if (!id) return id.error();
      bonus = id.value();
    }
    set_delivery_bonus(db, d.id, employee->id, bonus);
  }
  // Comes last so that the new invoice also takes up money received before it, such as a deposit
  // on a cash order.
  refresh_outstanding(db, *o);
  return d.id;
}

// An unpaid bonus is deleted and one already in a pay run is refused. If the bonus itself no
// longer exists, the note is merely unlinked.
Status remove_bonus(db::Connection& db, std::string_view delivery_id_text) {
  const auto id = http::parse_id(delivery_id_text);
  const auto d = id ? load_delivery(db, *id) : std::nullopt;
  if (!d) return Error::not_found("Bon de livraison introuvable.");
  if (!d->bonus_id) return Error::conflict("Ce bon de livraison n'a pas de prime à annuler.");
  const auto unpaid = bonus_unpaid(db, *d->bonus_id);
  if (unpaid && !*unpaid) return Error::conflict("Prime déjà rattachée à un cycle de paie.");
  if (unpaid)
    if (auto s = payroll::delete_bonus(db, std::to_string(*d->bonus_id)); !s) return s.error();
  // Clears the employee together with the bonus, so the note no longer names who delivered it.
  set_delivery_bonus(db, d->id, std::nullopt, std::nullopt);
  return ok_status();
}

Result<InvoiceRow> invoice_deliveries(db::Connection& db, std::int64_t order_id, const std::string& now) {
  auto o = load_order(db, order_id);
  if (!o) return Error::not_found("Commande introuvable.");
  std::vector<DeliveryRow> open;
  // Leaves out notes that have an invoice, including an upfront one, and those a former invoice
  // covers. The remaining notes all go on one invoice.
  for (const auto& d : deliveries_of(db, o->id))
    if (!d.invoice_id && !d.legacy_accounted) open.push_back(d);
  if (open.empty()) return Error::invalid("Aucun bon de livraison à facturer.");
  return invoice_notes(db, *o, open, std::nullopt, now);
}

Result<InvoiceRow> invoice_upfront(db::Connection& db, std::int64_t order_id, const std::string& now) {
  auto o = load_order(db, order_id);
  if (!o) return Error::not_found("Commande introuvable.");
  // The invoice bills the whole order, so anything delivered or invoiced before would be billed
  // twice. The same test refuses a second call, which finds the first invoice.
  if (o->status != OrderStatus::Confirmed || !deliveries_of(db, o->id).empty() || !invoices_of(db, o->id).empty() ||
      o->legacy_invoice_number)
    return Error::conflict("La facture de la totalité se fait sur un bon de commande sans livraison ni facture.");
  return issue_invoice(db, *o, InvoiceKind::Upfront, o->total_amount, o->vat_amount, std::nullopt, now);
}

// Takes a payment on a cash order, up to what is left to pay, with a treasury entry when an
// account is named. The date is the day of the call; the body cannot set another.
Status add_payment(db::Connection& db, std::int64_t order_id, const nlohmann::json& body,
                   std::optional<std::int64_t> user, const std::string& now) {
  if (!body.is_object()) return not_object();
  auto o = load_order(db, order_id);
  if (!o) return Error::not_found("Commande introuvable.");
  auto k = keyed(body, "order:" + std::to_string(order_id));
  if (!k) return k.error();
  // The replay test has to come before the tests on status and amount. A payment that settled the
  // order would otherwise be refused on a retry, as nothing is left to pay, although it had
  // succeeded.
  if (const auto done = payment_by_key(db, k->key)) {
    if (done->request != k->request) return replay_conflict();
    return ok_status();
  }
  // The debt of a credit order lives in the customer's ledger, so it is settled through repay,
  // which credits that ledger.
  if (o->on_credit) return Error::conflict("Une commande à crédit se règle par un remboursement du client.");
  if (o->status == OrderStatus::Cancelled) return Error::conflict("Cette commande est annulée.");
  if (!given(body, "amount")) return refused("amount", "Indiquez le montant du règlement.");
  auto amount = amount_of(body["amount"], "amount");
  if (!amount) return amount.error();
  if (amount->cents() <= 0) return refused("amount", "Le montant du règlement doit être supérieur à 0.");
  auto note = note_of(body, "note");
  if (!note) return note.error();
  auto account = id_of(body, "account_id", "Compte de trésorerie introuvable.");
  if (!account) return account.error();
  const auto m = money_of_order(db, *o);
  // Compares with the value of the order, VAT included, and not with its invoices, so a deposit is
  // accepted before an invoice exists.
  if (amount.value() > m.f.to_pay)
    return refused("amount", "Le règlement dépasse le reste à payer (" + pdf::gnf(m.f.to_pay) + ").");
  PaymentRow p;
  p.order_id = o->id;
  p.amount = amount.value();
  p.account_id = account.value();
  p.note = note.value();
  p.payment_date = today_of(now);
  p.idempotency_key = k->key;
  p.request = k->request;
  p.user_id = user;
  p.created_at = now;
  p.id = insert_payment(db, p);
  // Without an account the payment still counts for the order, but no treasury entry is made.
  if (p.account_id) {
    treasury::Posting post;
    post.account_id = p.account_id;
    post.direction = treasury::Direction::In;
    post.amount = p.amount;
    post.piece = treasury::PieceType::Sale;
    post.note = "Règlement commande " + o->reference.value_or("");
    post.reference = o->reference;
    post.date = p.payment_date;
    post.links.user_id = user;
    post.links.customer_id = o->customer_id;
    if (auto s = treasury::post(db, post); !s) return s.error();
  }
  refresh_outstanding(db, *o);
  return ok_status();
}

// Gives back what was paid beyond the order's value, either as a credit on the customer's account
// or as cash. Cancelled orders are accepted on purpose of their value: it is zero, so the whole
// amount paid is refundable.
Status refund(db::Connection& db, std::int64_t order_id, const nlohmann::json& body, std::optional<std::int64_t> user,
              const std::string& now) {
  if (!body.is_object()) return not_object();
  auto o = load_order(db, order_id);
  if (!o) return Error::not_found("Commande introuvable.");
  auto k = keyed(body, "refund:" + std::to_string(order_id));
  if (!k) return k.error();
  // As for payments, a replay is answered first: after a full refund nothing is due any more and
  // the retry would fail the amount test.
  if (const auto done = refund_by_key(db, k->key)) {
    if (done->request != k->request) return replay_conflict();
    return ok_status();
  }
  const auto mode_text = http::text_field(body, "mode");
  const auto mode = mode_text ? refund_mode_of(*mode_text) : std::nullopt;
  if (!mode) return refused("mode", "Mode de remboursement inconnu : « credit » ou « cash ».");
  if (!given(body, "amount")) return refused("amount", "Indiquez le montant du remboursement.");
  auto amount = amount_of(body["amount"], "amount");
  if (!amount) return amount.error();
  if (amount->cents() <= 0) return refused("amount", "Le montant du remboursement doit être supérieur à 0.");
  auto note = note_of(body, "note");
  if (!note) return note.error();
  auto account = id_of(body, "account_id", "Compte de trésorerie introuvable.");
  if (!account) return account.error();
  const auto m = money_of_order(db, *o);
  // Earlier refunds already lower the net amount paid, so several partial refunds together cannot
  // exceed the excess.
  if (amount.value() > m.f.refund_due)
    return refused("amount", "Le remboursement dépasse le trop-perçu (" + pdf::gnf(m.f.refund_due) + ").");
  RefundRow r;
  r.order_id = o->id;
  r.amount = amount.value();
  r.mode = *mode;
  // A credit moves no money out of the treasury, so an account sent along with it is dropped.
  r.account_id = *mode == RefundMode::Cash ? account.value() : std::nullopt;
  r.note = note.value();
  r.idempotency_key = k->key;
  r.request = k->request;
  r.user_id = user;
  r.created_at = now;
  r.id = insert_refund(db, r);
  if (*mode == RefundMode::Credit) {
    // An "Avoir" on the customer's account: the customer's balance goes down by the amount.
    auto change = r.amount.negated();
    if (!change) return change.error();
    customers::NewEntry e;
    e.customer_id = o->customer_id;
    e.type = customers::EntryType::Refund;
    e.change = change.value();
    e.note = "Avoir sur commande " + o->reference.value_or("");
    e.sales_order_id = o->id;
    e.user_id = user;
    e.created_at = now;
    if (auto s = customers::record_entry(db, e); !s) return s.error();
  } else if (r.account_id) {
    // Reached for a cash refund that names an account. Without one, the refund row alone records
    // it.
    treasury::Posting post;
    post.account_id = r.account_id;
    post.direction = treasury::Direction::Out;
    post.amount = r.amount;
    post.piece = treasury::PieceType::CreditNote;
    post.note = "Remboursement commande " + o->reference.value_or("");
    post.reference = o->reference;
    post.date = today_of(now);
    post.links.user_id = user;
    post.links.customer_id = o->customer_id;
    if (auto s = treasury::post(db, post); !s) return s.error();
  }
  refresh_outstanding(db, *o);
  return ok_status();
}

// Records money a customer brings in for debts on account and decides which documents it settles.
// Amounts named per order come first, the remainder follows the age of the other debts, and
// customers::repay writes the result to the ledger. Without "allocations" in the body the list
// stays empty and the choice is left to that call.
Status repay(db::Connection& db, std::int64_t customer_id, const nlohmann::json& body, std::optional<std::int64_t> user,
             const std::string& now) {
  if (!body.is_object()) return not_object();
  const auto customer = customers::load_customer(db, customer_id);
  if (!customer) return Error::not_found("Client introuvable.");
  auto k = keyed(body, "customer:" + std::to_string(customer_id));
  if (!k) return k.error();
  if (const auto done = repayment_request(db, k->key)) {
    if (*done != k->request) return replay_conflict();
    return ok_status();
  }
  nlohmann::json move_body = body;
  // These two fields are handled in this function; what is left describes the money movement and
  // goes to its own reader.
  move_body.erase("allocations");
  move_body.erase("idempotency_key");
  auto move = customers::read_money_move(move_body, false);
  if (!move) return move.error();

  // Each order's share goes to its open invoices oldest first, up to what they owe.
  std::vector<customers::OpenDocument> open;
  // A snapshot of the debts. It is not read again while amounts are handed out, which is why
  // `taken` records what each document has already received.
  for (auto& d : customers::settlement(db, *customer)) open.push_back(std::move(d.doc));
  // Keyed by kind as well as id, because documents of different kinds may share an id.
  std::map<std::pair<customers::DocumentKind, std::int64_t>, Money> taken;
  std::vector<customers::Allocation> allocations;
  MoneyTotal named;
  // What a document still owes after the amounts assigned so far in this call; a document not seen
  // before starts at zero taken.
  auto left_of = [&](const customers::OpenDocument& d) { return d.outstanding.less_floor_zero(taken[{d.kind, d.id}]); };
  auto take = [&](const customers::OpenDocument& d, Money amount) {
    if (amount.cents() <= 0) return;
    auto& t = taken[{d.kind, d.id}];
    t = Money::from_cents(t.cents() + amount.cents());
    // A document may be served twice, once for its named order and once from the remainder. Adding
    // to the existing entry keeps one allocation per document.
    for (auto& a : allocations)
      if (a.kind == d.kind && a.id == d.id) {
        a.amount = Money::from_cents(a.amount.cents() + amount.cents());
        return;
      }
    allocations.push_back({d.kind, d.id, amount});
  };
  if (given(body, "allocations")) {
    if (!body["allocations"].is_array()) return refused("allocations", "Les affectations doivent être une liste.");
    std::set<std::int64_t> orders;
    for (const auto& a : body["allocations"]) {
      if (!a.is_object()) return refused("allocations", "Chaque affectation doit être un objet.");
      const auto order_id = http::id_field(a, "sales_order_id");
      const auto order = order_id ? load_order(db, *order_id) : std::nullopt;
      // Another customer's order and an order that does not exist get the same refusal.
      if (!order || order->customer_id != customer_id)
        return refused("allocations", "Cette commande n'est pas celle de ce client.");
      if (!order->on_credit)
        return refused("allocations", "Une commande au comptant se règle par ses propres paiements.");
      if (!orders.insert(order->id).second)
        return refused("allocations", "Une commande ne peut être affectée qu'une fois.");
      if (!given(a, "amount")) return refused("allocations", "Indiquez le montant affecté à la commande.");
      auto amount = amount_of(a["amount"], "allocations");
      if (!amount) return amount.error();
      if (amount->cents() <= 0) return refused("allocations", "Le montant affecté doit être supérieur à 0.");
      named.add(amount.value());
      Money left = amount.value();
      // Fills the order's invoices in the sequence the settlement gives them. With 60 named and
      // invoices owing 30 and 50, the first gets 30 and the second 30.
      for (const auto& d : open) {
        if (d.kind != customers::DocumentKind::OrderInvoice) continue;
        const auto inv = load_invoice(db, d.id);
        if (!inv || inv->order_id != order->id) continue;
        const Money part = std::min(left, left_of(d));
        take(d, part);
        left = left.less_floor_zero(part);
      }
    }
    // The amounts as typed are compared with the payment, not what could be placed, so a request
    // that names more than was paid is refused even if the orders owe less.
    if (named.cents() > move->amount.cents())
      return refused("allocations", "Les affectations dépassent le montant du remboursement.");
    // The rest settles the customer's other debts, oldest first; beyond them it is the customer's credit.
    MoneyTotal used;
    for (const auto& a : allocations) used.add(a.amount);
    // Starts from what was really placed, so money named for an order beyond its debt is not lost.
    // With 100 paid, 60 named and 40 owed by that order, 60 remains for the other debts.
    Money rest = move->amount.less_floor_zero(or_zero(used.money()));
    for (const auto& d : open) {
      if (rest.cents() <= 0) break;
      // Documents of this kind receive no explicit allocation and are passed over.
      if (d.kind == customers::DocumentKind::Other) continue;
      const Money part = std::min(rest, left_of(d));
      take(d, part);
      rest = rest.less_floor_zero(part);
    }
  }
  customers::RepaymentInput in;
  in.move = move.value();
  in.allocations = allocations;
  if (auto s = customers::repay(db, *customer, in, user, now); !s) return s.error();
  // Stored once the repayment has succeeded, so a refused attempt does not use up its key.
  insert_repayment_key(db, k->key, customer_id, k->request, now);
  // Several invoices may belong to one order; the set refreshes each order once, after the ledger
  // has been written.
  std::set<std::int64_t> touched;
  for (const auto& a : allocations)
    if (a.kind == customers::DocumentKind::OrderInvoice)
      if (const auto inv = load_invoice(db, a.id)) touched.insert(inv->order_id);
  for (const auto id : touched)
    if (const auto o = load_order(db, id)) refresh_outstanding(db, *o);
  return ok_status();
}

// Turns a professional customer's open proforma into a quote at the figures already agreed:
// amounts are copied, not priced again from the catalogue. The proforma then keeps the id of the
// order, which stops it from being converted a second time.
Result<std::int64_t> order_from_proforma(db::Connection& db, std::int64_t sale_id, bool on_credit,
                                         std::optional<std::int64_t> user, const std::string& now) {
  auto doc = invoicing::load_document(db, sale_id);
  if (!doc) return Error::not_found("Document introuvable.");
  auto sale = pos::load_sale(db, sale_id);
  if (!sale) return sale.error();
  if (sale->status != pos::SaleStatus::Draft || sale->invoice_number)
    return Error::invalid("Seule une proforma ouverte devient une commande.");
  if (doc->converted_to_order_id) return Error::invalid("Cette proforma est déjà devenue une commande.");
  const auto customer = sale->customer_id ? customers::load_customer(db, *sale->customer_id) : std::nullopt;
  if (!customer || customer->customer_type != "b2b")
    return Error::invalid("Seule la proforma d'un client professionnel devient une commande.");
  const auto lines = pos::load_items(db, sale_id);
  if (lines.empty()) return Error::invalid("Cette proforma n'a aucune ligne.");
  std::vector<ItemRow> items;
  std::vector<Money> totals;
  for (const auto& l : lines) {
    // An order line needs an article for its stock movement on delivery, so a free-text line
    // cannot be taken over.
    if (!l.variant_id) return Error::invalid("Une ligne libre ne passe pas dans une commande : retirez-la d'abord.");
    ItemRow item;
    item.position = static_cast<int>(items.size());
    item.variant_id = *l.variant_id;
    item.label = l.label;
    item.packaging_id = l.packaging_id;
    item.packaging_factor = l.packaging_factor;
    if (l.packaging_id)
      if (const auto pack = packaging_facts(db, *l.packaging_id, *l.variant_id)) item.packaging_name = pack->name;
    if (const auto facts = variant_facts(db, *l.variant_id)) item.base_unit = facts->base_unit;
    // The proforma counts packagings and the order counts base units. 3 cartons of 12 give 3000 ×
    // 12000 ÷ 1000 = 36000 thousandths, or 36 units.
    const WideInt base = static_cast<WideInt>(l.quantity.milli()) * l.packaging_factor.milli() / 1000;
    const auto quantity = Quantity::from_wide(base);
    if (!quantity || quantity->milli() <= 0) return Error::invalid("Quantité invalide sur la proforma.");
    item.quantity = *quantity;
    // Stays the price of one packaging, as in orders priced here; the price per base unit is set
    // after the discount is spread.
    item.list_price = l.unit_price;
    item.line_total = l.line_total;
    totals.push_back(l.line_total);
    items.push_back(std::move(item));
  }
  OrderRow o;
  o.reference = next_number(db, "CMD", now);
  o.customer_id = customer->id;
  o.store_id = sale->store_id;
  o.on_credit = on_credit;
  o.subtotal = sale->subtotal;
  o.discount_type = doc->discount_type;
  o.discount_value = doc->discount_value;
  o.discount_amount = sale->discount;
  // The sale's total includes VAT while an order's total does not, so the VAT is taken off.
  o.total_amount = sale->total.less_floor_zero(doc->vat_amount);
  // Without VAT on the proforma the rate stays empty; otherwise delivery_vat would add VAT to
  // invoices of an order agreed without it.
  if (doc->vat_amount.cents() > 0) o.vat_rate = doc->vat_rate;
  o.vat_amount = doc->vat_amount;
  o.created_at = now;
  o.created_by = user;
  o.proforma_id = sale_id;
  o.id = insert_order(db, o);
  // The discount is derived from subtotal and net total, so that the lines sum to the order's
  // total exactly.
  const auto spread = spread_discount(totals, o.subtotal.less_floor_zero(o.total_amount));
  for (std::size_t k = 0; k < items.size(); ++k) {
    items[k].order_id = o.id;
    items[k].line_total = spread[k];
    auto unit = unit_of(spread[k], items[k].quantity);
    if (!unit) return unit.error();
    items[k].unit_price = unit.value();
    insert_item(db, items[k]);
  }
  // Written last, as it needs the id of the stored order.
  doc->converted_to_order_id = o.id;
  invoicing::write_document(db, *doc);
  return o.id;
}

// ---- replies -----------------------------------------------------------------------------------

namespace {

// "unit_price" is per base unit after the discount, whereas "packaging_price" is the list price of
// a packaging before it. A missing level is sent as null, which differs from a stock of zero.
nlohmann::json item_json(const ItemRow& i, std::optional<Quantity> available) {
  return {{"id", std::to_string(i.id)},
          {"variant_id", std::to_string(i.variant_id)},
          {"label", i.label},
          {"quantity", quantity_json(i.quantity)},
          {"delivered_qty", quantity_json(i.delivered)},
          {"remaining_qty", quantity_json(i.remaining())},
          {"available_qty", available ? quantity_json(*available) : nlohmann::json(nullptr)},
          {"unit_price", money_json(i.unit_price)},
          {"line_total", money_json(i.line_total)},
          {"packaging_id", id_or_null(i.packaging_id)},
          {"packaging_name", text_or_null(i.packaging_name)},
          {"packaging_factor", quantity_json(i.packaging_factor)},
          {"packaging_price", money_json(i.list_price)},
          {"base_unit", text_or_null(i.base_unit)}};
}

nlohmann::json delivery_json(const DeliveryRow& d) {
  return {{"id", std::to_string(d.id)},
          {"reference", d.number},
          {"delivered_at", d.created_at},
          {"invoice_id", id_or_null(d.invoice_id)},
          {"legacy_accounted", d.legacy_accounted},
          {"total_amount", money_json(d.total_amount)},
          {"employee_id", id_or_null(d.employee_id)},
          {"has_bonus", d.bonus_id.has_value()},
          {"pdf_url", "/api/v1/distribution/deliveries/" + std::to_string(d.id) + "/note.pdf"}};
}

struct Progress {
  Quantity ordered, delivered;
  // The net value of the goods not yet delivered, VAT apart.
  Money left_to_deliver;
  // Whether a line still has something to deliver, kept apart from the totals so that it does not
  // depend on their sum.
  bool remains = false;
};

// An order's lines summed one by one, for the detail and for the whole list in one pass.
struct ProgressSum {
  QuantityTotal ordered, delivered;
  MoneyTotal left;
  bool remains = false;

  void add(Quantity quantity, Quantity delivered_qty, Money line_total) {
    ordered.add(quantity);
    delivered.add(delivered_qty);
    // The share from the delivered quantity up to the whole complements the notes: with 1 of 3
    // units of a 100.00 line delivered for 33.33, 66.67 is left.
    left.add(cumulative_share(line_total, delivered_qty, quantity, quantity));
    if (!quantity.less_floor_zero(delivered_qty).is_zero()) remains = true;
  }
  Progress progress() const {
    return {or_zero(ordered.quantity()), or_zero(delivered.quantity()), or_zero(left.money()), remains};
  }
};

// The header's fields, the same in the detail and in each row of the list.
void write_header(http::JsonRecord& r, const OrderRow& o, const OrderMoney& m) {
  // If total and VAT together go out of range, the net total is shown in place of the sum.
  const auto with_vat = o.total_amount.plus(o.vat_amount);
  r.id("id", o.id)
      .text_or_null("reference", o.reference)
      .text("status", code(o.status))
      .id("customer_id", o.customer_id)
      .id("store_id", o.store_id)
      .money("subtotal", o.subtotal)
      .money("total_amount", o.total_amount)
      .money("discount_amount", o.discount_amount)
      .money("vat_amount", o.vat_amount)
      .money("total_with_vat", with_vat ? with_vat.value() : o.total_amount)
      .boolean("on_credit", o.on_credit)
      .text_or_null("due_date", o.due_date)
      .text("created_at", o.created_at)
      .text_or_null("invoice_number", o.legacy_invoice_number)
      .boolean("has_legacy_invoice", o.legacy_invoice_number.has_value())
      .money("refund_due", m.f.refund_due);
}

void write_tracking(http::JsonRecord& r, const OrderRow& o, const OrderMoney& m, const Progress& p,
                    const std::string& today) {
  // A cancelled order has nothing left to deliver, whatever its lines say. The prepaid flag also
  // asks for a value above zero, since an order worth nothing counts as paid without any payment.
  const bool cancelled = o.status == OrderStatus::Cancelled;
  auto t = r.object("tracking");
  t.money("paid", m.paid)
      .money("to_pay", m.f.to_pay)
      .text("pay_state", code(m.f.pay_state))
      .number("delivered_pct", delivered_pct(p.delivered, p.ordered))
      .money("left_to_deliver", cancelled ? Money() : p.left_to_deliver)
      .boolean("prepaid_pending", !cancelled && m.f.pay_state == PayState::Paid && m.value.cents() > 0 && p.remains)
      .number("age_days", days_between(o.created_at, today));
  t.end();
}

}  // namespace

// Header and tracking are written by the functions the list uses and then parsed back, so both
// replies share the same fields and figures. Lines, delivery notes and names are added to the
// parsed document.
nlohmann::json order_json(db::Connection& db, const OrderRow& o, const std::string& now) {
  const auto m = money_of_order(db, o);
  const auto items = items_of(db, o.id);
  ProgressSum sum;
  for (const auto& i : items) sum.add(i.quantity, i.delivered, i.line_total);
  std::string text;
  http::JsonRecord r(text);
  write_header(r, o, m);
  write_tracking(r, o, m, sum.progress(), today_of(now));
  // Closes the object; the text is not valid JSON for the parser before this.
  r.end();
  auto j = nlohmann::json::parse(text);
  nlohmann::json lines = nlohmann::json::array();
  std::vector<AvailabilityLine> availability;
  for (const auto& i : items) {
    // The stock level is read once per line and serves both the line's available quantity and the
    // availability of the order.
    const auto level = stock::level_of(db, o.store_id, i.variant_id);
    lines.push_back(item_json(i, level));
    availability.push_back({i.quantity, i.remaining(), level, i.line_total});
  }
  j["items"] = lines;
  nlohmann::json deliveries = nlohmann::json::array();
  bool uninvoiced = false;
  for (const auto& d : deliveries_of(db, o.id)) {
    deliveries.push_back(delivery_json(d));
    // The same condition as in invoice_deliveries, so the flag says whether that call would find
    // something to bill.
    if (!d.invoice_id && !d.legacy_accounted) uninvoiced = true;
  }
  j["deliveries"] = deliveries;
  j["has_uninvoiced_deliveries"] = uninvoiced;
  // If the customer or the store cannot be loaded, its name is left out here, whereas the list
  // sends null.
  if (const auto c = customers::load_customer(db, o.customer_id)) j["customer_name"] = c->full_name;
  if (const auto s = stores::load_store(db, o.store_id)) j["store_name"] = s->name;
  j["availability_pct"] = availability_pct(availability);
  return j;
}

// Written as text from the rows: a list of every order is too long to be built as documents first.
std::string orders_json_text(db::Connection& db, const std::string& now) {
  // Lines, payments, names and uninvoiced notes are each loaded once for all orders and indexed by
  // id; the final loop then makes no query of its own, however many orders there are.
  const auto orders = all_orders(db);
  struct Lines {
    ProgressSum progress;
    std::vector<AvailabilityLine> availability;
  };
  std::unordered_map<std::int64_t, Lines> lines;
  lines.reserve(orders.size());
  for (const auto& f : all_item_figures(db)) {
    auto& l = lines[f.order_id];
    l.progress.add(f.quantity, f.delivered, f.line_total);
    l.availability.push_back({f.quantity, f.quantity.less_floor_zero(f.delivered), f.level, f.line_total});
  }
  const auto paid = paid_by_order(db, std::nullopt);
  const auto customers = customer_names(db);
  const auto stores = store_names(db);
  std::unordered_set<std::int64_t> uninvoiced;
  for (const auto id : orders_with_uninvoiced_deliveries(db)) uninvoiced.insert(id);
  const auto today = today_of(now);
  std::string out;
  // An estimate of the text per order that saves repeated growth of the string; a longer row is
  // still written in full.
  out.reserve(orders.size() * 700);
  out += '[';
  for (const auto& o : orders) {
    // The opening bracket is the first character, so a size above 1 means that a row has already
    // been written.
    if (out.size() > 1) out += ',';
    const auto p = paid.find(o.id);
    const auto m = money_of_order(o, p == paid.end() ? Paid{} : p->second);
    const auto l = lines.find(o.id);
    const auto c = customers.find(o.customer_id);
    const auto s = stores.find(o.store_id);
    // Appends straight to the shared output, so each record must be ended before the next comma or
    // the closing bracket.
    http::JsonRecord r(out);
    write_header(r, o, m);
    write_tracking(r, o, m, l == lines.end() ? Progress{} : l->second.progress.progress(), today);
    r.text_or_null("customer_name", c == customers.end() ? std::nullopt : std::optional<std::string>(c->second))
        .text_or_null("store_name", s == stores.end() ? std::nullopt : std::optional<std::string>(s->second))
        .boolean("has_uninvoiced_deliveries", uninvoiced.count(o.id) > 0)
        .number("availability_pct", l == lines.end() ? 100 : availability_pct(l->second.availability));
    r.end();
  }
  out += ']';
  return out;
}

// Sets two views side by side: "amount_due" is what was invoiced less credit notes, while "to_pay"
// starts from the order's value. An unpaid order of 100 without an invoice shows 0 due and 100 to
// pay.
nlohmann::json settlement_json(db::Connection& db, const OrderRow& o) {
  const auto m = money_of_order(db, o);
  const auto invoices = invoices_of(db, o.id);
  MoneyTotal due, credit;
  const auto outstanding = outstanding_by_invoice(db, o, invoices);
  for (const auto& i : invoices) {
    if (i.kind == InvoiceKind::CreditNote)
      due.subtract(i.total_amount);
    else
      due.add(i.total_amount);
    // Stays zero for cash orders, whose open amount is given by "to_pay".
    if (o.on_credit && i.kind != InvoiceKind::CreditNote) {
      const auto it = outstanding.find(i.id);
      if (it != outstanding.end()) credit.add(it->second);
    }
  }
  return {{"status", code(m.f.status)},
          {"amount_due", money_json(or_zero(due.money()))},
          {"cash_paid", money_json(m.cash_paid)},
          {"credit_outstanding", money_json(or_zero(credit.money()))},
          {"paid", money_json(m.paid)},
          {"to_pay", money_json(m.f.to_pay)},
          {"refund_due", money_json(m.f.refund_due)}};
}

namespace {

// Takes the outstanding amount from the caller instead of the row, because it may have been worked
// out anew from the ledger or the payments; the payment status follows the same figure.
nlohmann::json invoice_row_json(const InvoiceRow& i, const std::optional<std::string>& order_reference,
                                Money outstanding) {
  const auto kind = code(i.kind);
  return {{"id", std::to_string(i.id)},
          {"number", i.number},
          {"kind", kind},
          {"order_id", std::to_string(i.order_id)},
          {"order_reference", text_or_null(order_reference)},
          {"issued_at", i.issued_at},
          {"due_date", text_or_null(i.due_date)},
          {"total_amount", money_json(i.total_amount)},
          {"vat_amount", money_json(i.vat_amount)},
          {"outstanding", money_json(outstanding)},
          {"payment_status", payment_status(kind, i.total_amount, outstanding)},
          {"pdf_url", "/api/v1/distribution/order-invoices/" + std::to_string(i.id) + "/invoice.pdf"}};
}

}  // namespace

nlohmann::json invoices_json(db::Connection& db, const OrderRow& o) {
  const auto invoices = invoices_of(db, o.id);
  const auto outstanding = outstanding_by_invoice(db, o, invoices);
  nlohmann::json out = nlohmann::json::array();
  for (const auto& i : invoices) {
    // The stored amount serves when no fresh one could be worked out, as for a credit order whose
    // customer cannot be loaded.
    const auto it = outstanding.find(i.id);
    out.push_back(invoice_row_json(i, o.reference, it == outstanding.end() ? i.outstanding : it->second));
  }
  return out;
}

nlohmann::json invoice_json(db::Connection& db, const InvoiceRow& invoice) {
  const auto o = load_order(db, invoice.order_id);
  if (!o) return invoice_row_json(invoice, std::nullopt, invoice.outstanding);
  // All invoices of the order are needed even for one of them, since payments are spread across
  // them and credit notes lower the ones they cite.
  const auto outstanding = outstanding_by_invoice(db, *o, invoices_of(db, o->id));
  const auto it = outstanding.find(invoice.id);
  return invoice_row_json(invoice, o->reference, it == outstanding.end() ? invoice.outstanding : it->second);
}

nlohmann::json payments_json(db::Connection& db, const OrderRow& o) {
  nlohmann::json out = nlohmann::json::array();
  // "reference" is that of the order, the same on each row; a payment is told apart by its id.
  for (const auto& p : payments_of(db, o.id))
    out.push_back({{"id", std::to_string(p.id)},
                   {"payment_date", p.payment_date},
                   {"reference", text_or_null(o.reference)},
                   {"note", text_or_null(p.note)},
                   {"amount", money_json(p.amount)},
                   {"account_id", id_or_null(p.account_id)}});
  return out;
}

nlohmann::json customer_invoices_json(db::Connection& db, std::int64_t customer_id) {
  const auto rows = customer_invoices(db, customer_id);
  // Orders on credit owe what the customer's ledger says; the others what their own payments left.
  std::map<std::int64_t, Money> ledger;
  // The ledger is read once for the customer, and only when at least one invoice belongs to an
  // order on credit.
  if (std::any_of(rows.begin(), rows.end(), [](const CustomerInvoice& c) { return c.on_credit; }))
    if (const auto customer = customers::load_customer(db, customer_id))
      for (const auto& d : customers::settlement(db, *customer))
        if (d.doc.kind == customers::DocumentKind::OrderInvoice) ledger[d.doc.id] = d.doc.outstanding;
  nlohmann::json out = nlohmann::json::array();
  for (const auto& c : rows) {
    // For cash orders the stored figure is enough, as add_payment, refund and the other changes
    // refresh it.
    Money outstanding = c.invoice.outstanding;
    if (c.on_credit) {
      const auto it = ledger.find(c.invoice.id);
      // A credit note, or an invoice the ledger does not list, owes nothing.
      outstanding = it == ledger.end() || c.invoice.kind == InvoiceKind::CreditNote ? Money() : it->second;
    }
    out.push_back(invoice_row_json(c.invoice, c.order_reference, outstanding));
  }
  return out;
}

nlohmann::json outstanding_json(db::Connection& db, const std::string& now) {
  nlohmann::json out = nlohmann::json::array();
  const auto today = today_of(now);
  for (const auto id : owing_wholesale_customers(db)) {
    const auto customer = customers::load_customer(db, id);
    if (!customer) continue;
    std::optional<std::string> next;
    // Keeps the earliest due date among order invoices that still owe something. The dates are
    // compared as text, which follows the calendar as long as they are written year first. An
    // invoice due today is not overdue yet, and a customer without such a date is not flagged.
    for (const auto& d : customers::settlement(db, *customer))
      if (d.doc.kind == customers::DocumentKind::OrderInvoice && d.doc.outstanding.cents() > 0 && d.due_date &&
          (!next || *d.due_date < *next))
        next = d.due_date;
    out.push_back({{"customer_id", std::to_string(customer->id)},
                   {"name", customer->full_name},
                   {"credit_limit", money_json(customer->credit_limit)},
                   {"credit_balance", money_json(customer->credit_balance)},
                   {"next_due_date", text_or_null(next)},
                   {"overdue", next && *next < today}});
  }
  return out;
}

nlohmann::json customers_json(db::Connection& db) {
  nlohmann::json out = nlohmann::json::array();
  // Offers active customers only, with the type so that the client can tell professional ones
  // apart.
  for (const auto& c : active_customers(db))
    out.push_back({{"id", std::to_string(c.id)}, {"name", c.name}, {"customer_type", c.customer_type}});
  return out;
}

}  // namespace zelko::distribution
