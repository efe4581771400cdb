/*
 * Takes in the opening state of a business: stock counts, supplier invoices, purchase orders,
 * customer orders and sales. Work comes in two steps. A read function checks the shape of the JSON
 * body and returns a struct without touching the database; an apply or add function then hands
 * that struct to the stock, suppliers, distribution or pos module. Each write starts with
 * ensure_open, so once close() has set the lock none of them goes through. The go-live date, once
 * saved, is the latest date an invoice or a dated sale may bear, and close() refuses to run
 * without it.
 */
#include "reprise/service.hpp"

#include "core/json.hpp"
#include "distribution/kinds.hpp"
#include "distribution/records.hpp"
#include "http/body.hpp"
#include "pos/records.hpp"
#include "reprise/records.hpp"
#include "stock/records.hpp"
#include "stores/records.hpp"
#include "suppliers/records.hpp"
#include "suppliers/rules.hpp"
#include "treasury/rules.hpp"

#include <algorithm>

namespace zelko::reprise {

namespace {

constexpr const char* kNotObject = "Le corps de la requête doit être un objet JSON.";
constexpr const char* kBadDate = "Date invalide : AAAA-MM-JJ attendu.";
constexpr const char* kBadQuantity = "Quantité invalide : un nombre avec 3 décimales au plus est attendu.";
constexpr const char* kBadAmount = "Montant invalide : un nombre décimal est attendu (ex. 12500 ou 12500.50).";
constexpr std::size_t kTextMax = 200;
constexpr std::size_t kNoteMax = 500;
// The takeover's own movements among the `opening` ones (the stock family's migration made others).
constexpr const char* kSource = "reprise";

Error refused(const std::string& field, const std::string& message) {
  return Error::bad_input(message).field(field, message);
}

// An empty or all-space text counts as not given, the same as null; a number does not, even 0.
bool blank(const nlohmann::json& v) {
  return v.is_null() || (v.is_string() && http::trim(v.get<std::string>()).empty());
}

// An id given as text or number; a French 400 naming the field otherwise.
Result<std::int64_t> required_id(const nlohmann::json& body, const char* name, const std::string& missing) {
  if (!body.contains(name) || blank(body[name])) return refused(name, missing);
  auto id = http::id_field(body, name);
  if (!id) return refused(name, "Identifiant invalide.");
  return *id;
}

// Absent or blank gives an empty optional, while a value that cannot be read as an id is still
// refused rather than dropped.
Result<std::optional<std::int64_t>> optional_id(const nlohmann::json& body, const char* name) {
  if (!body.contains(name) || blank(body[name])) return std::optional<std::int64_t>();
  auto id = http::id_field(body, name);
  if (!id) return refused(name, "Identifiant invalide.");
  return std::optional<std::int64_t>(*id);
}

// A quantity as the page sends it: a decimal text or number; an emptied field reads as 0.
Result<Quantity> quantity_at(const nlohmann::json& line, const char* name, const std::string& at) {
  if (!line.contains(name) || blank(line[name])) return Quantity();
  const auto& v = line[name];
  auto q = http::quantity_value(v.is_string() ? nlohmann::json(http::trim(v.get<std::string>())) : v, kBadQuantity);
  // The error is rebuilt with the path of the cell, such as lines.2.quantity, so the caller can
  // tell which line it concerns.
  if (!q) return Error(q.error()).field(at + "." + name, q.error().message);
  return q.value();
}

// A price or a cost: empty means the variant's own; otherwise a decimal text of 0 or more.
Result<std::optional<Money>> amount_at(const nlohmann::json& line, const char* name, const std::string& at) {
  if (!line.contains(name) || blank(line[name])) return std::optional<Money>();
  const auto& v = line[name];
  auto m = http::money_value(v.is_string() ? nlohmann::json(http::trim(v.get<std::string>())) : v, kBadAmount);
  if (!m) return Error(m.error()).field(at + "." + name, m.error().message);
  // Zero passes and is not the same as empty: 0 is a price in its own right, empty leaves the
  // optional unset.
  if (m->is_negative()) return refused(at + "." + name, "Le montant ne peut pas être négatif.");
  return std::optional<Money>(m.value());
}

// The text is trimmed before its length is checked, and what is empty after trimming counts as not
// given. A value of another type is refused, not converted.
Result<std::optional<std::string>> optional_text(const nlohmann::json& body, const char* name, std::size_t max) {
  if (!body.contains(name) || body[name].is_null()) return std::optional<std::string>();
  if (!body[name].is_string()) return refused(name, "Ce champ doit être un texte.");
  auto t = http::trim(body[name].get<std::string>());
  if (auto problem = http::text_problem(t, max, "Ce texte", http::lines_of(name))) return refused(name, *problem);
  if (t.empty()) return std::optional<std::string>();
  return std::optional<std::string>(std::move(t));
}

Result<std::optional<std::string>> optional_date(const nlohmann::json& body, const char* name) {
  if (!body.contains(name) || blank(body[name])) return std::optional<std::string>();
  // The type is tested first, since get<std::string>() throws on a JSON value that is not a
  // string.
  if (!body[name].is_string() || !treasury::is_iso_date(http::trim(body[name].get<std::string>())))
    return refused(name, kBadDate);
  return std::optional<std::string>(http::trim(body[name].get<std::string>()));
}

// The body's `lines` array, each line an object; `read` turns one into its struct.
template <typename Line, typename Read>
Result<std::vector<Line>> read_lines(const nlohmann::json& body, Read read) {
  if (!body.contains("lines") || !body["lines"].is_array()) return refused("lines", "Les lignes sont attendues.");
  std::vector<Line> out;
  const auto& lines = body["lines"];
  for (std::size_t k = 0; k < lines.size(); ++k) {
    // Indexes start at 0, so the second line is reported as lines.1.
    const std::string at = "lines." + std::to_string(k);
    if (!lines[k].is_object()) return refused(at, "Chaque ligne doit être un objet JSON.");
    auto variant = required_id(lines[k], "variant_id", "Choisissez l'article de chaque ligne.");
    // required_id knows only the bare field name, so the line's path is attached here.
    if (!variant) return Error(variant.error()).field(at + ".variant_id", variant.error().message);
    auto line = read(lines[k], variant.value(), at);
    if (!line) return line.error();
    out.push_back(std::move(line.value()));
  }
  return out;
}

// A document dated after the saved go-live date was not open at go-live.
Status before_go_live(db::Connection& db, const std::string& field, const std::string& date) {
  const auto state = load_state(db);
  // Dates written YYYY-MM-DD sort as plain text in calendar order, so > works as a date
  // comparison. The go-live day itself passes, and so does any date while none is saved.
  if (state.go_live_date && date > *state.go_live_date) {
    const std::string message = "Ce document est daté après la date de bascule (" + *state.go_live_date + ").";
    return Error::invalid(message).field(field, message);
  }
  return ok_status();
}

}  // namespace

// Must run before a write: the lock is only a flag in the state row, and save_go_live_date and
// lock do not look at it themselves.
Status ensure_open(db::Connection& db) {
  if (load_state(db).closed) return Error::conflict("La reprise est verrouillée : plus aucune saisie d'ouverture.");
  return ok_status();
}

// The counts are taken afresh on each call. Stock movements are limited to those marked with
// kSource, which leaves out openings made elsewhere; the other four are the sizes of the lists
// that documents_json shows.
nlohmann::json status_json(db::Connection& db) {
  const auto state = load_state(db);
  return {{"opening_closed", state.closed},
          {"go_live_date", text_or_null(state.go_live_date)},
          {"counts",
           {{"opening_stock_movements", stock::count_movements(db, stock::MovementKind::Opening, kSource)},
            {"opening_supplier_invoices", suppliers::opening_invoices(db).size()},
            {"opening_purchase_orders", suppliers::opening_orders(db).size()},
            {"opening_customer_orders", distribution::opening_orders(db).size()},
            {"opening_pos_sales", pos::opening_sales(db).size()}}}};
}

// Ids go out as text, which keeps a 64-bit value exact in JavaScript clients.
nlohmann::json documents_json(db::Connection& db) {
  nlohmann::json invoices = nlohmann::json::array(), purchases = nlohmann::json::array(),
                 orders = nlohmann::json::array(), sales = nlohmann::json::array();
  // What is still owed is the amount less what was paid, never below zero: 500000 with 200000 paid
  // gives 300000.
  for (const auto& i : suppliers::opening_invoices(db))
    invoices.push_back({{"id", std::to_string(i.id)},
                        {"number", text_or_null(i.number)},
                        {"invoice_date", i.invoice_date},
                        {"outstanding", money_json(i.amount.less_floor_zero(i.paid_amount))}});
  for (const auto& o : suppliers::opening_orders(db))
    purchases.push_back({{"id", std::to_string(o.id)},
                         {"reference", o.reference},
                         {"status", std::string(suppliers::code(o.status))},
                         {"total", money_json(o.total_amount)}});
  for (const auto& o : distribution::opening_orders(db))
    orders.push_back({{"id", std::to_string(o.id)},
                      {"reference", text_or_null(o.reference)},
                      {"status", std::string(distribution::code(o.status))},
                      {"total", money_json(o.total_amount)}});
  for (const auto& s : pos::opening_sales(db))
    sales.push_back(nlohmann::json{
        {"id", std::to_string(s.id)}, {"sale_date", s.created_at.substr(0, 10)}, {"total", money_json(s.total)}});
  return {{"supplier_invoices", std::move(invoices)},
          {"purchase_orders", std::move(purchases)},
          {"customer_orders", std::move(orders)},
          {"pos_sales", std::move(sales)}};
}

Result<std::string> read_go_live_date(const nlohmann::json& body) {
  if (!body.is_object()) return Error::bad_input(kNotObject);
  auto date = optional_date(body, "go_live_date");
  if (!date) return date.error();
  // optional_date accepts a missing date, but here one is required, so an empty result becomes a
  // refusal.
  if (!*date) return refused("go_live_date", "Indiquez la date de bascule.");
  return **date;
}

// Until the lock is set the date may be saved again; each call replaces the one before.
Status set_go_live_date(db::Connection& db, const std::string& date) {
  if (auto open = ensure_open(db); !open) return open;
  save_go_live_date(db, date);
  return ok_status();
}

// Nothing here clears the lock once set, so a go-live date must be on record first. A second call
// fails in ensure_open with a conflict instead of succeeding quietly.
Status close(db::Connection& db) {
  if (auto open = ensure_open(db); !open) return open;
  if (!load_state(db).go_live_date) return Error::invalid("Enregistrez d'abord la date de bascule.");
  lock(db);
  return ok_status();
}

// Checks the shape only. An empty lines array gets through and is refused by apply_inventory,
// which also checks the store, the articles and the sign of the quantities.
Result<Inventory> read_inventory(const nlohmann::json& body) {
  if (!body.is_object()) return Error::bad_input(kNotObject);
  Inventory in;
  auto store = required_id(body, "store_id", "Choisissez le dépôt.");
  if (!store) return store.error();
  in.store_id = store.value();
  auto lines = read_lines<InventoryLine>(
      body, [](const nlohmann::json& l, std::int64_t variant, const std::string& at) -> Result<InventoryLine> {
        // A blank quantity reads as 0, which asks for the article's stock to be brought to zero,
        // not for the line to be skipped.
        auto q = quantity_at(l, "quantity", at);
        if (!q) return q.error();
        return InventoryLine{variant, q.value()};
      });
  if (!lines) return lines.error();
  in.lines = std::move(lines.value());
  return in;
}

// Turns counted quantities into stock movements. A line states the level wanted, not a change, so
// what is recorded is the gap to the current level: counting 10 where 12 is on record gives -2.
// When the level already matches the count, the gap is 0.
Result<int> apply_inventory(db::Connection& db, const Inventory& in, User user, const std::string& now) {
  if (auto open = ensure_open(db); !open) return open.error();
  if (!stores::is_active_store(db, in.store_id)) return refused("store_id", "Dépôt introuvable ou inactif.");
  if (in.lines.empty())
    return Error::invalid("Ajoutez au moins une ligne.").field("lines", "Ajoutez au moins une ligne.");
  std::vector<std::int64_t> seen;
  for (std::size_t k = 0; k < in.lines.size(); ++k) {
    const auto& l = in.lines[k];
    const std::string at = "lines." + std::to_string(k);
    const auto variant = suppliers::variant_info(db, l.variant_id);
    if (!variant) return Error::not_found("Article introuvable.").field(at + ".variant_id", "Article introuvable.");
    // Two lines of one article would leave the level of whichever came last.
    if (std::find(seen.begin(), seen.end(), l.variant_id) != seen.end()) {
      const std::string message = "« " + variant->label + " » figure sur plusieurs lignes.";
      return Error::invalid(message).field("lines", message);
    }
    seen.push_back(l.variant_id);
    // A counted level must be 0 or more, though the movement derived from it may be negative.
    if (l.quantity.is_negative()) {
      const std::string message = variant->label + " : la quantité ne peut pas être négative.";
      return Error::invalid(message).field(at + ".quantity", message);
    }
    const auto difference = l.quantity.minus(stock::level_of(db, in.store_id, l.variant_id));
    // minus() can fail instead of giving a result, so the difference has to be tested before it is
    // used.
    if (!difference) return Error::invalid("Le stock de cet article dépasserait ce que la caisse peut enregistrer.");
    stock::Movement m;
    m.store_id = in.store_id;
    m.variant_id = l.variant_id;
    m.kind = stock::MovementKind::Opening;
    m.quantity = difference.value();
    // The count itself brings no cost, so the movement carries the variant's present cost price,
    // in cents.
    m.unit_cost = variant->cost_price.cents();
    m.note = "Inventaire d'ouverture";
    m.user_id = user;
    m.created_at = now;
    stock::MovementDetails d;
    // status_json counts opening movements by this mark, so without it the inventory would be
    // missing from its figures.
    d.source_type = kSource;
    if (auto s = stock::move(db, m, d); !s) return s.error();
  }
  // This counts lines, not changes: a line whose level was already right is included.
  return static_cast<int>(in.lines.size());
}

// The amount is what remains to be paid, not the invoice's original total. Amount and date are
// required; the number may be left out.
Result<suppliers::OpeningInvoice> read_supplier_invoice(const nlohmann::json& body) {
  if (!body.is_object()) return Error::bad_input(kNotObject);
  suppliers::OpeningInvoice in;
  if (!body.contains("amount") || blank(body["amount"])) return refused("amount", "Indiquez le montant restant dû.");
  const auto& v = body["amount"];
  auto amount = http::money_value(v.is_string() ? nlohmann::json(http::trim(v.get<std::string>())) : v, kBadAmount);
  if (!amount) return Error(amount.error()).field("amount", amount.error().message);
  in.amount = amount.value();
  auto date = optional_date(body, "invoice_date");
  if (!date) return date.error();
  if (!*date) return refused("invoice_date", "Indiquez la date de la facture.");
  in.invoice_date = **date;
  auto number = optional_text(body, "number", kTextMax);
  if (!number) return number.error();
  in.number = *number;
  return in;
}

// The lock is tested first, then the date against go-live, and only then does the suppliers module
// get the invoice; an error from any step is returned as it is.
Status add_supplier_invoice(db::Connection& db, std::int64_t supplier_id, const suppliers::OpeningInvoice& invoice) {
  if (auto open = ensure_open(db); !open) return open;
  if (auto s = before_go_live(db, "invoice_date", invoice.invoice_date); !s) return s;
  return suppliers::add_opening_invoice(db, supplier_id, invoice);
}

// Store and lines are required, the supplier's reference and the expected date are not. Whether
// the store and the articles exist is not looked up at this stage.
Result<suppliers::OpeningOrder> read_purchase_order(const nlohmann::json& body) {
  if (!body.is_object()) return Error::bad_input(kNotObject);
  suppliers::OpeningOrder in;
  auto store = required_id(body, "store_id", "Choisissez le dépôt.");
  if (!store) return store.error();
  in.store_id = store.value();
  auto reference = optional_text(body, "supplier_reference", kTextMax);
  if (!reference) return reference.error();
  in.supplier_reference = *reference;
  auto expected = optional_date(body, "expected_date");
  if (!expected) return expected.error();
  in.expected_date = *expected;
  auto lines = read_lines<suppliers::OpeningOrderLine>(
      body,
      [](const nlohmann::json& l, std::int64_t variant, const std::string& at) -> Result<suppliers::OpeningOrderLine> {
        auto q = quantity_at(l, "quantity", at);
        if (!q) return q.error();
        // A blank received quantity reads as 0, so a line may give the ordered quantity alone.
        auto received = quantity_at(l, "received_qty", at);
        if (!received) return received.error();
        auto cost = amount_at(l, "unit_cost", at);
        if (!cost) return cost.error();
        return suppliers::OpeningOrderLine{variant, q.value(), received.value(), cost.value()};
      });
  if (!lines) return lines.error();
  in.lines = std::move(lines.value());
  return in;
}

// Adds only the lock check; the id or the error from suppliers::add_opening_order is passed back
// unchanged.
Result<std::int64_t> add_purchase_order(db::Connection& db, std::int64_t supplier_id,
                                        const suppliers::OpeningOrder& order, User user) {
  if (auto open = ensure_open(db); !open) return open.error();
  return suppliers::add_opening_order(db, supplier_id, order, user);
}

Result<distribution::OpeningOrder> read_customer_order(const nlohmann::json& body) {
  if (!body.is_object()) return Error::bad_input(kNotObject);
  distribution::OpeningOrder in;
  auto customer = required_id(body, "customer_id", "Choisissez le client.");
  if (!customer) return customer.error();
  in.customer_id = customer.value();
  auto store = required_id(body, "store_id", "Choisissez le dépôt.");
  if (!store) return store.error();
  in.store_id = store.value();
  auto note = optional_text(body, "note", kNoteMax);
  if (!note) return note.error();
  in.note = *note;
  auto lines = read_lines<distribution::OpeningLine>(
      body,
      [](const nlohmann::json& l, std::int64_t variant, const std::string& at) -> Result<distribution::OpeningLine> {
        auto q = quantity_at(l, "quantity", at);
        if (!q) return q.error();
        // As with purchase orders, an absent delivered quantity counts as 0 and an absent price
        // stays unset, distinct from a price of 0.
        auto delivered = quantity_at(l, "delivered_qty", at);
        if (!delivered) return delivered.error();
        auto price = amount_at(l, "unit_price", at);
        if (!price) return price.error();
        return distribution::OpeningLine{variant, q.value(), delivered.value(), price.value()};
      });
  if (!lines) return lines.error();
  in.lines = std::move(lines.value());
  return in;
}

Result<std::int64_t> add_customer_order(db::Connection& db, const distribution::OpeningOrder& order, User user,
                                        const std::string& now) {
  if (auto open = ensure_open(db); !open) return open.error();
  return distribution::add_opening_order(db, order, user, now);
}

// Customer and date are optional, unlike store and lines, but a customer id that is present and
// malformed is still an error.
Result<pos::OpeningSale> read_pos_sale(const nlohmann::json& body) {
  if (!body.is_object()) return Error::bad_input(kNotObject);
  pos::OpeningSale in;
  auto store = required_id(body, "store_id", "Choisissez le dépôt.");
  if (!store) return store.error();
  in.store_id = store.value();
  auto customer = optional_id(body, "customer_id");
  if (!customer) return customer.error();
  in.customer_id = customer.value();
  auto date = optional_date(body, "sale_date");
  if (!date) return date.error();
  in.sale_date = *date;
  auto lines = read_lines<pos::OpeningSaleLine>(
      body, [](const nlohmann::json& l, std::int64_t variant, const std::string& at) -> Result<pos::OpeningSaleLine> {
        auto q = quantity_at(l, "quantity", at);
        if (!q) return q.error();
        auto price = amount_at(l, "unit_price", at);
        if (!price) return price.error();
        return pos::OpeningSaleLine{variant, q.value(), price.value()};
      });
  if (!lines) return lines.error();
  in.lines = std::move(lines.value());
  return in;
}

Result<std::int64_t> add_pos_sale(db::Connection& db, const pos::OpeningSale& sale, User user, const std::string& now) {
  if (auto open = ensure_open(db); !open) return open.error();
  // A sale without a date of its own has nothing to compare with go-live, so the check is skipped.
  if (sale.sale_date)
    if (auto s = before_go_live(db, "sale_date", *sale.sale_date); !s) return s.error();
  return pos::add_opening_sale(db, sale, user, now);
}

}  // namespace zelko::reprise
