/*
 * Reads and writes the rows behind a sale's lines, plus the lookups that pricing and approval
 * need: labels, packaging factors, manager PINs and customer terms. Prices and totals arrive
 * already computed and are stored as given, so a caller prices the line first, writes it here,
 * then has the sale's totals written again. Nothing here checks that the sale is open or that a
 * line belongs to it; the service does that before it calls. The functions share no state beyond
 * the connection they receive.
 */
#include "pos/items/records.hpp"

#include "core/role.hpp"
#include "db/rows.hpp"

namespace zelko::pos {

// Free lines and negotiated lines never match, so their agreed prices are not overwritten by a
// merge. `packaging_id IS ?` is needed because `= NULL` is never true in SQL: with `=`, an article
// sold without packaging would get a new line at each addition.
std::optional<MergeableLine> find_mergeable_line(db::Connection& db, SaleId sale_id, std::int64_t variant_id,
                                                 std::optional<std::int64_t> packaging_id) {
  // The first such line: the sale's few are compared here, where ORDER BY id LIMIT 1 had SQLite sort
  // them in a temporary b-tree on every added line.
  db::Statement q(db,
                  "SELECT id, quantity FROM sale_items WHERE sale_id = ? AND variant_id = ? AND is_misc = 0"
                  " AND negotiated = 0 AND packaging_id IS ?");
  q.bind_all(sale_id, variant_id, packaging_id);
  std::optional<MergeableLine> first;
  while (q.step())
    if (const auto id = q.get_int("id"); !first || id < first->id)
      first = MergeableLine{id, q.get_quantity("quantity")};
  return first;
}

// The bound values follow the column list by position, so a column added in one place must be
// added at the same rank in the other. The catalogue's list price goes to unit_display_price,
// which lets a line show both the usual price and the one charged.
void insert_line(db::Connection& db, const NewLine& l) {
  db::Statement(db,
                "INSERT INTO sale_items (sale_id, variant_id, packaging_id, packaging_factor, label, quantity,"
                " unit_price, unit_display_price, floor_price, line_total, negotiated, negotiation_reason,"
                " approved_by, promotion_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(l.sale_id, l.variant_id, l.packaging_id, l.packaging_factor, l.label, l.quantity, l.price.unit_price,
                l.price.list_price, l.price.floor_price, l.price.line_total, l.negotiated, l.reason, l.approved_by,
                l.price.promotion_id)
      .run();
}

// The unit price is bound twice, as charged and as displayed, since a free line has no catalogue
// price to differ from. is_misc is the literal 1, which later keeps the line out of merging and
// catalogue pricing.
void insert_misc_line(db::Connection& db, const NewMiscLine& l) {
  db::Statement(db,
                "INSERT INTO sale_items (sale_id, label, quantity, unit_price, unit_display_price, line_total, is_misc,"
                " expense_category_id, expense_amount, expense_account_id, expense_note)"
                " VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?)")
      .bind_all(l.sale_id, l.label, l.quantity, l.unit_price, l.unit_price, l.line_total, l.expense_category_id,
                l.expense_amount, l.expense_account_id, l.expense_note)
      .run();
}

// The negotiated flag, reason and approver are not touched, so this suits lines at the catalogue's
// price, as a merge finds them.
void reprice_line(db::Connection& db, std::int64_t item_id, Quantity quantity, const catalogue::LinePrice& p) {
  db::Statement(db,
                "UPDATE sale_items SET quantity = ?, unit_price = ?, unit_display_price = ?, floor_price = ?,"
                " line_total = ?, promotion_id = ? WHERE id = ?")
      .bind_all(quantity, p.unit_price, p.list_price, p.floor_price, p.line_total, p.promotion_id, item_id)
      .run();
}

// The price passed must have been computed for the quantity already stored: line_total is written
// without comparing the two.
void reprice_line(db::Connection& db, std::int64_t item_id, const catalogue::LinePrice& p) {
  db::Statement(db,
                "UPDATE sale_items SET unit_price = ?, unit_display_price = ?, floor_price = ?,"
                " line_total = ?, promotion_id = ? WHERE id = ?")
      .bind_all(p.unit_price, p.list_price, p.floor_price, p.line_total, p.promotion_id, item_id)
      .run();
}

// Serves free lines and catalogue lines alike, which is why it takes plain amounts instead of a
// LinePrice. floor_price and promotion_id keep the values they had.
void set_line_quantity(db::Connection& db, std::int64_t item_id, Quantity quantity, Money unit_price,
                       Money display_price, Money line_total) {
  db::Statement(db,
                "UPDATE sale_items SET quantity = ?, unit_price = ?, unit_display_price = ?, line_total = ?"
                " WHERE id = ?")
      .bind_all(quantity, unit_price, display_price, line_total, item_id)
      .run();
}

// An unknown id deletes nothing and raises no error, so the caller looks the line up first.
void delete_line(db::Connection& db, std::int64_t item_id) {
  db::Statement(db, "DELETE FROM sale_items WHERE id = ?").bind(1, item_id).run();
}

// Product "Riz", variant "5 kg" and packaging "Sac" give "Riz — 5 kg (Sac)"; with variant
// "Standard" and no packaging the label is just "Riz". An unknown variant leaves the first part
// empty, and an unknown packaging adds nothing.
std::string line_label(db::Connection& db, std::int64_t variant_id, std::optional<std::int64_t> packaging_id) {
  db::Statement q(
      db,
      "SELECT p.name AS product, v.name AS variant FROM variants v JOIN products p ON p.id = v.product_id WHERE v.id = ?");
  q.bind(1, variant_id);
  std::string label;
  if (q.step()) {
    label = q.get_text("product");
    const auto variant = q.get_text("variant");
    if (!variant.empty() && variant != "Standard") label += " — " + variant;
  }
  if (packaging_id) {
    db::Statement k(db, "SELECT name FROM packagings WHERE id = ?");
    k.bind(1, *packaging_id);
    if (k.step()) label += " (" + k.get_text("name") + ")";
  }
  return label;
}

// A packaging id without a row also counts as one unit, the same as no packaging.
Quantity packaging_factor(db::Connection& db, std::optional<std::int64_t> packaging_id) {
  if (!packaging_id) return Quantity::from_units(1);
  db::Statement q(db, "SELECT factor FROM packagings WHERE id = ?");
  q.bind(1, *packaging_id);
  return q.step() ? q.get_quantity("factor") : Quantity::from_units(1);
}

// Hashes are returned rather than compared in SQL, so that the caller can check the PIN after the
// connection is released.
std::vector<std::pair<std::int64_t, std::string>> manager_pins(db::Connection& db) {
  std::vector<std::pair<std::int64_t, std::string>> out;
  db::Statement q(db,
                  "SELECT u.id, p.pin_hash FROM users u JOIN approval_pins p ON p.user_id = u.id"
                  " WHERE u.role IN (?, ?) AND u.is_active = 1");
  q.bind_all(role_name(Role::Manager), role_name(Role::Admin));
  while (q.step()) out.emplace_back(q.get_int("id"), q.get_text("pin_hash"));
  return out;
}

// Asks again by id, without the PIN, whether an approver found earlier still qualifies at the time
// of writing.
bool is_manager_with_pin(db::Connection& db, std::int64_t user_id) {
  db::Statement q(db,
                  "SELECT 1 FROM users u JOIN approval_pins p ON p.user_id = u.id"
                  " WHERE u.id = ? AND u.role IN (?, ?) AND u.is_active = 1");
  q.bind_all(user_id, role_name(Role::Manager), role_name(Role::Admin));
  return q.step();
}

// None means the customer does not exist. One that is not "b2b" gets the defaults, so a
// discount_rate stored on that row is ignored; for a "b2b" customer, 250 means 2.5 %.
std::optional<CustomerTerms> customer_terms(db::Connection& db, std::int64_t customer_id) {
  db::Statement q(db, "SELECT customer_type, discount_rate FROM customers WHERE id = ?");
  q.bind(1, customer_id);
  if (!q.step()) return std::nullopt;
  if (q.get_text("customer_type") != "b2b") return CustomerTerms{};
  return CustomerTerms{true, q.get_int("discount_rate")};
}

// Quantities are added to what was delivered before: 2 delivered and 3 handed over give 5. An item
// must not appear twice, because UPDATE ... FROM applies a single matching row per target and the
// other quantity would be lost. column1 and column2 are SQLite's names for the VALUES columns, and
// `at` is the index of the first of a row's two parameters.
void add_delivered(db::Connection& db, const std::vector<Handed>& lines) {
  db::write_rows(
      db, "UPDATE sale_items SET delivered_qty = delivered_qty + v.column2 FROM (VALUES ",
      ") AS v WHERE sale_items.id = v.column1", 2, lines.size(),
      [&](db::Statement& q, std::size_t i, int at) { q.bind(at, lines[i].item_id).bind(at + 1, lines[i].quantity); });
}

}  // namespace zelko::pos
