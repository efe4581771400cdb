/*
 * Keeps the supplier module's rows in SQLite: suppliers, orders with their lines, invoices,
 * payments and the ledger, and turns suppliers, orders and invoices into JSON. The main reads join
 * a fixed column list to their own WHERE clause and hand the row to one reader for the table, so a
 * new column goes into both the list and its reader. Writes mostly store what they are given:
 * statuses, paid totals and received quantities come from the caller, while append_entry works out
 * the new balance itself. No function here opens a transaction, so steps that must stand or fall
 * together need the caller's.
 */
#include "suppliers/records.hpp"

#include "core/json.hpp"
#include "stock/records.hpp"

namespace zelko::suppliers {

namespace {

// Gives the rate as the integer the fx_rate columns hold, or null for a row without a foreign
// currency. rate_of is the way back.
std::optional<std::int64_t> micro(const std::optional<Rate>& r) {
  return r ? std::optional<std::int64_t>(r->micro) : std::nullopt;
}
std::optional<Rate> rate_of(const db::Statement& q, const char* column) {
  const auto v = q.get_optional_int(column);
  return v ? std::optional<Rate>(Rate{*v}) : std::nullopt;
}
nlohmann::json rate_or_null(const std::optional<Rate>& r) {
  return r ? nlohmann::json(rate_text(*r)) : nlohmann::json(nullptr);
}
std::string id_text(std::int64_t id) { return std::to_string(id); }

// The text ends at the table name so that each caller can append its own WHERE or ORDER BY.
// read_supplier looks columns up by name, so their order here is free but none may be missing.
constexpr const char* kSupplierColumns =
    "SELECT id, code, name, phone, email, notes, is_active, currency_code, payment_terms_days, balance FROM suppliers";

SupplierRow read_supplier(const db::Statement& q) {
  return {q.get_int("id"),
          q.get_optional_text("code"),
          q.get_text("name"),
          q.get_optional_text("phone"),
          q.get_optional_text("email"),
          q.get_optional_text("notes"),
          q.get_bool("is_active"),
          q.get_text("currency_code"),
          static_cast<int>(q.get_int("payment_terms_days")),
          q.get_money("balance")};
}

constexpr const char* kInvoiceColumns =
    "SELECT id, supplier_id, number, invoice_date, due_date, amount, paid_amount, status, currency_code, fx_amount,"
    " fx_rate, paid_fx, order_id, note FROM supplier_invoices";

// Expects a statement already standing on a row selected with kInvoiceColumns.
InvoiceRow read_invoice(const db::Statement& q) {
  InvoiceRow i;
  i.id = q.get_int("id");
  i.supplier_id = q.get_int("supplier_id");
  i.number = q.get_optional_text("number");
  i.invoice_date = q.get_text("invoice_date");
  i.due_date = q.get_optional_text("due_date");
  i.amount = q.get_money("amount");
  i.paid_amount = q.get_money("paid_amount");
  // The table's CHECK admits four status texts; one that invoice_status_of does not know would be
  // read as open.
  i.status = invoice_status_of(q.get_text("status")).value_or(InvoiceStatus::Open);
  i.currency_code = q.get_text("currency_code");
  i.fx_amount = q.get_optional_money("fx_amount");
  i.fx_rate = rate_of(q, "fx_rate");
  i.paid_fx = q.get_money("paid_fx");
  i.order_id = q.get_optional_int("order_id");
  i.note = q.get_optional_text("note");
  return i;
}

constexpr const char* kOrderColumns =
    "SELECT id, reference, supplier_id, store_id, expected_date, supplier_reference, payment_terms_days,"
    " currency_code, fx_rate, total_amount, status, note, sent_at, received_at, delivery_note_ref, created_at"
    " FROM purchase_orders";

// Fills the header alone and leaves items empty. load_order and orders add the lines afterwards,
// opening_orders does not.
OrderRow read_order(const db::Statement& q) {
  OrderRow o;
  o.id = q.get_int("id");
  o.reference = q.get_text("reference");
  o.supplier_id = q.get_int("supplier_id");
  o.store_id = q.get_int("store_id");
  o.expected_date = q.get_optional_text("expected_date");
  o.supplier_reference = q.get_optional_text("supplier_reference");
  // Null stays unset rather than becoming 0, as an order without terms of its own differs from one
  // payable at once.
  if (auto t = q.get_optional_int("payment_terms_days")) o.payment_terms_days = static_cast<int>(*t);
  o.currency_code = q.get_text("currency_code");
  o.fx_rate = rate_of(q, "fx_rate");
  o.total_amount = q.get_money("total_amount");
  o.status = order_status_of(q.get_text("status")).value_or(OrderStatus::Draft);
  o.note = q.get_optional_text("note");
  o.sent_at = q.get_optional_text("sent_at");
  o.received_at = q.get_optional_text("received_at");
  o.delivery_note_ref = q.get_optional_text("delivery_note_ref");
  o.created_at = q.get_text("created_at");
  return o;
}

// Lines come back by id, which is the order in which replace_items inserted them. An unknown order
// gives an empty list.
std::vector<ItemRow> load_items(db::Connection& db, std::int64_t order_id) {
  db::Statement q(db,
                  "SELECT id, variant_id, label, quantity, received_qty, unit_cost, line_total, line_note, billed"
                  " FROM purchase_order_items WHERE order_id = ? ORDER BY id");
  q.bind(1, order_id);
  std::vector<ItemRow> out;
  while (q.step())
    out.push_back({q.get_int("id"), q.get_optional_int("variant_id"), q.get_text("label"), q.get_quantity("quantity"),
                   q.get_quantity("received_qty"), q.get_money("unit_cost"), q.get_money("line_total"),
                   q.get_optional_text("line_note"), q.get_bool("billed")});
  return out;
}

}  // namespace

// An inactive supplier counts as existing too, since is_active is not looked at.
bool supplier_exists(db::Connection& db, std::int64_t id) {
  db::Statement q(db, "SELECT 1 FROM suppliers WHERE id = ?");
  q.bind(1, id);
  return q.step();
}

std::optional<SupplierRow> load_supplier(db::Connection& db, std::int64_t id) {
  db::Statement q(db, std::string(kSupplierColumns) + " WHERE id = ?");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return read_supplier(q);
}

// Inactive suppliers are included. NOCASE folds ASCII letters only, so an accented capital sorts
// apart from its small letter; the id settles equal names and keeps the order stable.
std::vector<SupplierRow> all_suppliers(db::Connection& db) {
  db::Statement q(db, std::string(kSupplierColumns) + " ORDER BY name COLLATE NOCASE, id");
  std::vector<SupplierRow> out;
  while (q.step()) out.push_back(read_supplier(q));
  return out;
}

nlohmann::json supplier_json(const SupplierRow& s) {
  nlohmann::json out = {{"id", id_text(s.id)},
                        {"name", s.name},
                        {"phone", text_or_null(s.phone)},
                        {"email", text_or_null(s.email)},
                        {"notes", text_or_null(s.notes)},
                        {"is_active", s.is_active},
                        {"currency_code", s.currency_code},
                        {"balance", money_json(s.balance)},
                        {"payment_terms_days", s.payment_terms_days}};
  // A supplier without a code has no "code" key at all, unlike phone, email and notes, which are
  // then present as null.
  if (s.code) out["code"] = *s.code;
  return out;
}

// The name must be set, as it is dereferenced unchecked. Phone, email and notes are optionals
// inside optionals, and value_or(std::nullopt) folds "not given" and "given as null" into the same
// NULL. The balance starts at 0 and is_active at 1 by the column defaults, and the code stays NULL
// until set_code.
std::int64_t insert_supplier(db::Connection& db, const SupplierFields& f, const std::string& now) {
  db::Statement(db,
                "INSERT INTO suppliers (name, phone, email, notes, currency_code, payment_terms_days, created_at)"
                " VALUES (?, ?, ?, ?, ?, ?, ?)")
      .bind_all(*f.name, f.phone.value_or(std::nullopt), f.email.value_or(std::nullopt), f.notes.value_or(std::nullopt),
                f.currency_code.value_or("GNF"), static_cast<std::int64_t>(f.payment_terms_days.value_or(0)), now)
      .run();
  return db.last_insert_id();
}

// Changes only the fields that were given. Name, activity, currency and terms cannot be NULL, so
// for them a NULL parameter can mean "keep" through COALESCE. Phone, email and notes can be
// cleared, so each takes a flag and a value: with phone not given, ?3 is 0 and the old number
// stays; with phone given as null, ?3 is 1 and ?4 is NULL, which erases it. The parameters are
// numbered because the id is bound first but stands last in the SQL. Code and balance are left
// alone.
void update_supplier(db::Connection& db, std::int64_t id, const SupplierFields& f) {
  db::Statement(db,
                "UPDATE suppliers SET name = COALESCE(?2, name),"
                " phone = CASE WHEN ?3 THEN ?4 ELSE phone END, email = CASE WHEN ?5 THEN ?6 ELSE email END,"
                " notes = CASE WHEN ?7 THEN ?8 ELSE notes END, is_active = COALESCE(?9, is_active),"
                " currency_code = COALESCE(?10, currency_code),"
                " payment_terms_days = COALESCE(?11, payment_terms_days) WHERE id = ?1")
      .bind_all(id, f.name, static_cast<std::int64_t>(f.phone.has_value()), f.phone.value_or(std::nullopt),
                static_cast<std::int64_t>(f.email.has_value()), f.email.value_or(std::nullopt),
                static_cast<std::int64_t>(f.notes.has_value()), f.notes.value_or(std::nullopt),
                f.is_active ? std::optional<std::int64_t>(*f.is_active ? 1 : 0) : std::nullopt, f.currency_code,
                f.payment_terms_days ? std::optional<std::int64_t>(*f.payment_terms_days) : std::nullopt)
      .run();
}

// Oldest first, so codes handed out in this order follow the order of creation. The UNIQUE column
// accepts several NULLs, which lets suppliers wait here without a code.
std::vector<std::int64_t> suppliers_without_code(db::Connection& db) {
  db::Statement q(db, "SELECT id FROM suppliers WHERE code IS NULL ORDER BY id");
  std::vector<std::int64_t> out;
  while (q.step()) out.push_back(q.get_int("id"));
  return out;
}

// To be asked before set_code: the column is UNIQUE, so writing a code another supplier holds
// breaks the constraint.
bool code_taken(db::Connection& db, const std::string& code) {
  db::Statement q(db, "SELECT 1 FROM suppliers WHERE code = ?");
  q.bind(1, code);
  return q.step();
}

void set_code(db::Connection& db, std::int64_t id, const std::string& code) {
  db::Statement(db, "UPDATE suppliers SET code = ? WHERE id = ?").bind_all(code, id).run();
}

std::optional<OrderRow> load_order(db::Connection& db, std::int64_t id) {
  db::Statement q(db, std::string(kOrderColumns) + " WHERE id = ?");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  auto o = read_order(q);
  o.items = load_items(db, o.id);
  return o;
}

// Without a supplier, ?1 is NULL and the first half of the condition lets every order through.
// Newest first.
std::vector<OrderRow> orders(db::Connection& db, std::optional<std::int64_t> supplier_id) {
  db::Statement q(db, std::string(kOrderColumns) + " WHERE (?1 IS NULL OR supplier_id = ?1) ORDER BY id DESC");
  q.bind(1, supplier_id);
  std::vector<OrderRow> out;
  while (q.step()) out.push_back(read_order(q));
  // The lines are fetched once the order rows are all read, with one query per order, so the cost
  // grows with the length of the list.
  for (auto& o : out) o.items = load_items(db, o.id);
  return out;
}

// An order with a rate is a foreign one, whose unit costs are stored in its own currency.
// unit_cost then carries the GNF value and unit_cost_fx the stored one; for a GNF order the stored
// cost goes out as unit_cost and unit_cost_fx is null. For example, a cost stored as 200
// hundredths at 10 000 GNF for one unit of the currency becomes 2 000 000 hundredths of GNF.
// line_total is not converted and stays in the order's currency.
nlohmann::json order_json(const OrderRow& o) {
  nlohmann::json items = nlohmann::json::array();
  for (const auto& i : o.items) {
    const bool foreign = o.fx_rate.has_value();
    Money gnf = i.unit_cost;
    if (foreign)
      if (auto converted = to_gnf(i.unit_cost, *o.fx_rate)) gnf = converted.value();
    items.push_back({{"id", id_text(i.id)},
                     {"variant_id", i.variant_id ? nlohmann::json(id_text(*i.variant_id)) : nlohmann::json(nullptr)},
                     {"label", i.label},
                     {"quantity", i.quantity.to_string()},
                     {"received_qty", i.received_qty.to_string()},
                     {"unit_cost", money_json(gnf)},
                     {"unit_cost_fx", foreign ? money_json(i.unit_cost) : nlohmann::json(nullptr)},
                     {"line_total", money_json(i.line_total)},
                     {"line_note", text_or_null(i.line_note)}});
  }
  return {
      {"id", id_text(o.id)},
      {"reference", o.reference},
      {"supplier_id", id_text(o.supplier_id)},
      {"store_id", id_text(o.store_id)},
      {"expected_date", text_or_null(o.expected_date)},
      {"supplier_reference", text_or_null(o.supplier_reference)},
      {"payment_terms_days", o.payment_terms_days ? nlohmann::json(*o.payment_terms_days) : nlohmann::json(nullptr)},
      {"currency_code", o.currency_code},
      {"fx_rate", rate_or_null(o.fx_rate)},
      {"total_amount", money_json(o.total_amount)},
      {"status", code(o.status)},
      {"sent_at", text_or_null(o.sent_at)},
      {"received_at", text_or_null(o.received_at)},
      {"created_at", o.created_at},
      {"delivery_note_ref", text_or_null(o.delivery_note_ref)},
      {"items", items}};
}

// Creates the header as a draft, whatever its origin; an opening order differs only by its
// is_opening mark. The lines are stored apart, by replace_items, with the id returned here. The
// placeholders are positional, so a column added to the list needs its value at the same place in
// bind_all.
std::int64_t insert_order(db::Connection& db, const std::string& reference, const OrderHeader& h,
                          std::optional<std::int64_t> user, const std::string& now) {
  db::Statement(db,
                "INSERT INTO purchase_orders (reference, supplier_id, store_id, expected_date, supplier_reference,"
                " payment_terms_days, currency_code, fx_rate, total_amount, status, created_by, created_at, is_opening)"
                " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(reference, h.supplier_id, h.store_id, h.expected_date, h.supplier_reference,
                h.payment_terms_days ? std::optional<std::int64_t>(*h.payment_terms_days) : std::nullopt,
                h.currency_code, micro(h.fx_rate), h.total_amount, code(OrderStatus::Draft), user, now, h.is_opening)
      .run();
  return db.last_insert_id();
}

// Supplier, store, reference, status and the opening mark are fixed at creation and not rewritten
// here. The other header fields are overwritten even when empty: an unset expected date clears the
// stored one, unlike in update_supplier.
void update_order(db::Connection& db, std::int64_t id, const OrderHeader& h) {
  db::Statement(db,
                "UPDATE purchase_orders SET expected_date = ?, supplier_reference = ?, payment_terms_days = ?,"
                " currency_code = ?, fx_rate = ?, total_amount = ? WHERE id = ?")
      .bind_all(h.expected_date, h.supplier_reference,
                h.payment_terms_days ? std::optional<std::int64_t>(*h.payment_terms_days) : std::nullopt,
                h.currency_code, micro(h.fx_rate), h.total_amount, id)
      .run();
}

// Rewrites the whole set instead of comparing it, so each line gets a new id, and its received
// quantity and billed mark fall back to 0. It therefore suits only an order with nothing received
// or billed yet. The delete and the inserts are separate statements: within one transaction, a
// failing insert cannot leave the order with part of its lines. An empty list leaves the order
// without lines.
void replace_items(db::Connection& db, std::int64_t order_id, const std::vector<StoredLine>& lines) {
  db::Statement(db, "DELETE FROM purchase_order_items WHERE order_id = ?").bind(1, order_id).run();
  for (const auto& l : lines)
    db::Statement(db,
                  "INSERT INTO purchase_order_items (order_id, variant_id, label, quantity, unit_cost, line_total,"
                  " line_note) VALUES (?, ?, ?, ?, ?, ?, ?)")
        .bind_all(order_id, l.variant_id, l.label, l.quantity, l.unit_cost, l.line_total, l.note)
        .run();
}

// Writes the status without looking at the present one; whether the change is allowed is for the
// caller to settle beforehand.
void set_order_status(db::Connection& db, std::int64_t id, OrderStatus status) {
  db::Statement(db, "UPDATE purchase_orders SET status = ? WHERE id = ?").bind_all(code(status), id).run();
}

// An absent supplier reference or note keeps what the order already has, so neither can be cleared
// here. The sending time is overwritten on each call.
void mark_sent(db::Connection& db, std::int64_t id, const std::optional<std::string>& supplier_reference,
               const std::optional<std::string>& note, const std::string& now) {
  db::Statement(db,
                "UPDATE purchase_orders SET status = ?, sent_at = ?,"
                " supplier_reference = COALESCE(?, supplier_reference), note = COALESCE(?, note) WHERE id = ?")
      .bind_all(code(OrderStatus::Sent), now, supplier_reference, note, id)
      .run();
}

// The caller decides between partly and fully received. received_at is replaced each time, so
// after several deliveries it holds the latest one, while the delivery note reference survives a
// reception that brings none.
void record_reception(db::Connection& db, std::int64_t id, OrderStatus status, const std::string& received_at,
                      const std::optional<std::string>& delivery_note_ref) {
  db::Statement(db,
                "UPDATE purchase_orders SET status = ?, received_at = ?,"
                " delivery_note_ref = COALESCE(?, delivery_note_ref) WHERE id = ?")
      .bind_all(code(status), received_at, delivery_note_ref, id)
      .run();
}

// Takes the line's new total, not the quantity just delivered: with 4 received before and 3
// arriving now, pass 7. The table refuses a total below 0 or above the quantity ordered.
void set_received(db::Connection& db, std::int64_t item_id, Quantity received) {
  db::Statement(db, "UPDATE purchase_order_items SET received_qty = ? WHERE id = ?").bind_all(received, item_id).run();
}

void mark_billed(db::Connection& db, std::int64_t item_id) {
  db::Statement(db, "UPDATE purchase_order_items SET billed = 1 WHERE id = ?").bind(1, item_id).run();
}

// Adds up what is ordered and not yet in for one variant at one store. A line of 10 with 4
// received counts for 6. Drafts count as well as sent and partly received orders; received and
// cancelled ones do not, even if a line of theirs was never filled. The forecast's pending figure
// uses the same three statuses, so the two should change together.
Quantity still_to_receive(db::Connection& db, std::int64_t store_id, std::int64_t variant_id) {
  db::Statement q(db,
                  "SELECT COALESCE(SUM(i.quantity - i.received_qty), 0) AS expected FROM purchase_order_items i"
                  " JOIN purchase_orders o ON o.id = i.order_id WHERE o.store_id = ?1 AND i.variant_id = ?2"
                  " AND o.status IN (?3, ?4, ?5)");
  q.bind_all(store_id, variant_id, code(OrderStatus::Draft), code(OrderStatus::Sent),
             code(OrderStatus::PartiallyReceived));
  return q.step() ? q.get_quantity("expected") : Quantity();
}

// Numbers are unique for one supplier, not across suppliers. A cancelled invoice still holds its
// number, as the unique index has no exception for it either. Invoices without a number are
// outside that rule.
bool invoice_number_used(db::Connection& db, std::int64_t supplier_id, const std::string& number) {
  db::Statement q(db, "SELECT 1 FROM supplier_invoices WHERE supplier_id = ? AND number = ?");
  q.bind_all(supplier_id, number);
  return q.step();
}

// Stores the invoice as open with nothing paid, by the column defaults. It touches neither the
// supplier's balance nor the ledger; that takes an append_entry with the id returned here.
std::int64_t insert_invoice(db::Connection& db, const NewInvoice& i, const std::string& now) {
  db::Statement(db,
                "INSERT INTO supplier_invoices (supplier_id, number, invoice_date, due_date, amount, status,"
                " currency_code, fx_amount, fx_rate, order_id, note, created_at, is_opening)"
                " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(i.supplier_id, i.number, i.invoice_date, i.due_date, i.amount, code(InvoiceStatus::Open),
                i.currency_code, i.fx_amount, micro(i.fx_rate), i.order_id, i.note, now, i.is_opening)
      .run();
  return db.last_insert_id();
}

std::optional<InvoiceRow> load_invoice(db::Connection& db, std::int64_t id) {
  db::Statement q(db, std::string(kInvoiceColumns) + " WHERE id = ?");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return read_invoice(q);
}

std::vector<InvoiceRow> invoices(db::Connection& db, std::optional<std::int64_t> supplier_id) {
  db::Statement q(
      db, std::string(kInvoiceColumns) + " WHERE (?1 IS NULL OR supplier_id = ?1) ORDER BY invoice_date DESC, id DESC");
  q.bind(1, supplier_id);
  std::vector<InvoiceRow> out;
  while (q.step()) out.push_back(read_invoice(q));
  return out;
}

// Oldest entered first, whatever their status, so those since paid or cancelled are listed too.
std::vector<InvoiceRow> opening_invoices(db::Connection& db) {
  db::Statement q(db, std::string(kInvoiceColumns) + " WHERE is_opening = 1 ORDER BY id");
  std::vector<InvoiceRow> out;
  while (q.step()) out.push_back(read_invoice(q));
  return out;
}

// The orders come without their lines: items is empty here, which does not mean that the order has
// none.
std::vector<OrderRow> opening_orders(db::Connection& db) {
  db::Statement q(db, std::string(kOrderColumns) + " WHERE is_opening = 1 ORDER BY id");
  std::vector<OrderRow> out;
  while (q.step()) out.push_back(read_order(q));
  return out;
}

// Changes the status alone. Paid amounts, balance and ledger keep their values, so cancelling an
// invoice takes a ledger entry besides.
void set_invoice_status(db::Connection& db, std::int64_t id, InvoiceStatus status) {
  db::Statement(db, "UPDATE supplier_invoices SET status = ? WHERE id = ?").bind_all(code(status), id).run();
}

// What is owed is worked out here rather than stored: the amount less what was paid, never below
// zero, and zero once cancelled. With 1000 invoiced and 400 paid, 600 is outstanding; a cancelled
// one shows 0 while its amount and paid_amount remain visible. The foreign figure follows the same
// rule from fx_amount and paid_fx, and is null for an invoice without a foreign amount.
nlohmann::json invoice_json(const InvoiceRow& i) {
  const bool cancelled = i.status == InvoiceStatus::Cancelled;
  const Money outstanding = cancelled ? Money() : i.amount.less_floor_zero(i.paid_amount);
  nlohmann::json fx_outstanding = nullptr;
  if (i.fx_amount) fx_outstanding = money_json(cancelled ? Money() : i.fx_amount->less_floor_zero(i.paid_fx));
  return {{"id", id_text(i.id)},
          {"number", text_or_null(i.number)},
          {"invoice_date", i.invoice_date},
          {"due_date", text_or_null(i.due_date)},
          {"amount", money_json(i.amount)},
          {"paid_amount", money_json(i.paid_amount)},
          {"outstanding", money_json(outstanding)},
          {"status", code(i.status)},
          {"currency_code", i.currency_code},
          {"fx_amount", i.fx_amount ? money_json(*i.fx_amount) : nlohmann::json(nullptr)},
          {"fx_rate", rate_or_null(i.fx_rate)},
          {"outstanding_fx", fx_outstanding}};
}

// Moves the supplier's balance by a signed delta and records the move in the ledger. Here the
// balance changes nowhere else, so it equals the balance_after of the supplier's newest entry as
// long as both writes are kept together. The entry stores the size without its sign, because the
// table refuses negative amounts: from a balance of 500, a delta of -200 writes amount 200 and
// balance_after 300. The direction is thus read from the balances, not from the amount.
Status append_entry(db::Connection& db, std::int64_t supplier_id, EntryType type, Money delta,
                    const std::string& entry_date, const std::optional<std::string>& note,
                    std::optional<std::int64_t> invoice_id, const std::string& now) {
  Money balance;
  {
    // The inner block ends this read statement before the table it reads is updated below.
    db::Statement q(db, "SELECT balance FROM suppliers WHERE id = ?");
    q.bind(1, supplier_id);
    if (q.step()) balance = q.get_money("balance");
  }
  // Both the sum and the sign change can overflow. They are checked before the first write, so an
  // error returned here leaves the balance and the ledger as they were.
  const auto after = balance.plus(delta);
  if (!after) return Error::invalid("Le solde du fournisseur dépasserait ce que la caisse peut enregistrer.");
  const auto size = delta.is_negative() ? delta.negated() : Result<Money>(delta);
  if (!size) return size.error();
  db::Statement(db, "UPDATE suppliers SET balance = ? WHERE id = ?").bind_all(after.value(), supplier_id).run();
  db::Statement(db,
                "INSERT INTO supplier_ledger (supplier_id, entry_date, entry_type, amount, balance_after, note,"
                " invoice_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(supplier_id, entry_date, code(type), size.value(), after.value(), note, invoice_id, now)
      .run();
  return ok_status();
}

// Ordered by id and not by entry_date: balance_after is a running balance in the order of
// recording, and a backdated entry sorted by its date would make it jump.
std::vector<LedgerRow> ledger(db::Connection& db, std::int64_t supplier_id) {
  db::Statement q(db,
                  "SELECT id, entry_date, entry_type, amount, balance_after, note FROM supplier_ledger"
                  " WHERE supplier_id = ? ORDER BY id");
  q.bind(1, supplier_id);
  std::vector<LedgerRow> out;
  while (q.step())
    out.push_back({q.get_int("id"), q.get_text("entry_date"),
                   entry_type_of(q.get_text("entry_type")).value_or(EntryType::Adjustment), q.get_money("amount"),
                   q.get_money("balance_after"), q.get_optional_text("note")});
  return out;
}

}  // namespace zelko::suppliers

namespace zelko::suppliers {

// Inactive variants are found too, unlike in forecast_variants.
std::optional<VariantInfo> variant_info(db::Connection& db, std::int64_t variant_id) {
  db::Statement q(db,
                  "SELECT p.name AS product, v.name AS variant, v.cost_price FROM variants v"
                  " JOIN products p ON p.id = v.product_id WHERE v.id = ?");
  q.bind(1, variant_id);
  if (!q.step()) return std::nullopt;
  const auto product = q.get_text("product"), variant = q.get_text("variant");
  // A variant with an empty name or named "Standard" shows the product's name alone, otherwise
  // both: product "Riz" with variant "25 kg" gives "Riz 25 kg". forecast_variants builds its
  // labels by the same rule, so keep the two alike.
  return VariantInfo{variant.empty() || variant == "Standard" ? product : product + " " + variant,
                     q.get_money("cost_price")};
}

}  // namespace zelko::suppliers

namespace zelko::suppliers {

namespace {

// The idempotency key is searched on but not read back; the request text is, as a replay is
// compared with it.
constexpr const char* kPaymentColumns =
    "SELECT id, supplier_id, reference, request, amount, method, account_id, payment_date, note, fx_currency,"
    " fx_amount, fx_rate, exchange_result FROM supplier_payments";

PaymentRow read_payment(const db::Statement& q) {
  PaymentRow p;
  p.id = q.get_int("id");
  p.supplier_id = q.get_int("supplier_id");
  p.reference = q.get_text("reference");
  p.request = q.get_text("request");
  p.amount = q.get_money("amount");
  p.method = q.get_optional_text("method");
  p.account_id = q.get_optional_int("account_id");
  p.payment_date = q.get_text("payment_date");
  p.note = q.get_optional_text("note");
  p.fx_currency = q.get_optional_text("fx_currency");
  p.fx_amount = q.get_optional_money("fx_amount");
  p.fx_rate = rate_of(q, "fx_rate");
  p.exchange_result = q.get_money("exchange_result");
  return p;
}

}  // namespace

// Finds the payment an earlier call stored under this key, at most one since the key is unique.
// The same key does not prove the same payment: the caller has to compare the row's request with
// the one in hand.
std::optional<PaymentRow> payment_by_key(db::Connection& db, const std::string& key) {
  db::Statement q(db, std::string(kPaymentColumns) + " WHERE idempotency_key = ?");
  q.bind(1, key);
  if (!q.step()) return std::nullopt;
  return read_payment(q);
}

std::optional<PaymentRow> load_payment(db::Connection& db, std::int64_t id) {
  db::Statement q(db, std::string(kPaymentColumns) + " WHERE id = ?");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return read_payment(q);
}

std::vector<PaymentRow> payments(db::Connection& db, std::optional<std::int64_t> supplier_id) {
  db::Statement q(db, std::string(kPaymentColumns) + " WHERE (?1 IS NULL OR supplier_id = ?1) ORDER BY id DESC");
  q.bind(1, supplier_id);
  std::vector<PaymentRow> out;
  while (q.step()) out.push_back(read_payment(q));
  return out;
}

// The row's own id is ignored, as the database assigns it. Only the payment is written: invoices
// are settled by settle_invoice and the balance is moved by append_entry.
std::int64_t insert_payment(db::Connection& db, const PaymentRow& p, const std::string& key,
                            std::optional<std::int64_t> user, const std::string& now) {
  db::Statement(db,
                "INSERT INTO supplier_payments (supplier_id, reference, idempotency_key, request, amount, method,"
                " account_id, payment_date, note, fx_currency, fx_amount, fx_rate, exchange_result, created_by,"
                " created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(p.supplier_id, p.reference, key, p.request, p.amount, p.method, p.account_id, p.payment_date, p.note,
                p.fx_currency, p.fx_amount, micro(p.fx_rate), p.exchange_result, user, now)
      .run();
  return db.last_insert_id();
}

// The invoices a payment may settle, in the order in which it should do so: oldest invoice date
// first, then lowest id on the same day. They are limited to one currency, and paid or cancelled
// ones are left out.
std::vector<InvoiceRow> open_invoices(db::Connection& db, std::int64_t supplier_id, const std::string& currency) {
  db::Statement q(db, std::string(kInvoiceColumns) +
                          " WHERE supplier_id = ?1 AND currency_code = ?2 AND status IN (?3, ?4)"
                          " ORDER BY invoice_date, id");
  q.bind_all(supplier_id, currency, code(InvoiceStatus::Open), code(InvoiceStatus::PartiallyPaid));
  std::vector<InvoiceRow> out;
  while (q.step()) out.push_back(read_invoice(q));
  return out;
}

// Both paid figures are new totals that replace the stored ones, not additions: an invoice with
// 300 paid that receives 200 more is passed 500. The status has to agree with them, since
// open_invoices selects by status and does not compare amounts.
void settle_invoice(db::Connection& db, std::int64_t invoice_id, Money paid, Money paid_fx, InvoiceStatus status) {
  db::Statement(db, "UPDATE supplier_invoices SET paid_amount = ?, paid_fx = ?, status = ? WHERE id = ?")
      .bind_all(paid, paid_fx, code(status), invoice_id)
      .run();
}

// Marks the newest ledger entry of the whole table, whoever its supplier is. It must therefore
// follow the payment's append_entry directly, in the same transaction and with no other entry
// between, or the payment is tied to the wrong line.
void link_entry_to_payment(db::Connection& db, std::int64_t payment_id) {
  db::Statement(db, "UPDATE supplier_ledger SET payment_id = ? WHERE id = (SELECT MAX(id) FROM supplier_ledger)")
      .bind(1, payment_id)
      .run();
}

}  // namespace zelko::suppliers

namespace zelko::suppliers {

// For example, with a largest sale of 10, a level holding 8 with threshold 5 passes the index
// test, as 3 is below 10. It stays if it sold 10 itself, since 15 exceeds 8, and drops out if it
// sold 2, since 7 does not. With no sales in the window the bound is 0, leaving only levels under
// their threshold. The sum is negated because a sale takes stock out; returns exceeding sales give
// a negative sold, returned as it is. INDEXED BY makes the query fail without stock_levels_room,
// so that index cannot be dropped or renamed alone.
std::vector<ForecastInput> forecast_inputs(db::Connection& db, const std::string& since,
                                           std::optional<std::int64_t> store_id) {
  // One grouped read of the window's sales, then the levels that could need more: a level needs more
  // when its sales (never below 0) and threshold exceed what it holds (never below 0), so only one
  // holding less than its threshold plus the window's largest sale can; the levels' room index
  // (quantity - threshold) gives those alone, most levels holding far more. Each meets its own sales,
  // if any; what open orders bring only lowers the need. What is still to receive and the preferred
  // supplier are then asked for the levels kept: of the latest reception naming one, else of the
  // latest restock naming one.
  db::Statement q(
      db,
      "WITH sold AS MATERIALIZED (SELECT store_id, variant_id, -SUM(quantity) AS sold"
      "  FROM stock_movements WHERE kind IN (?2, ?3) AND created_at >= ?1"
      "  AND (?7 IS NULL OR store_id = ?7) GROUP BY store_id, variant_id),"
      " wanted AS (SELECT l.store_id, l.variant_id, l.quantity, l.threshold, COALESCE(s.sold, 0) AS sold"
      "  FROM stock_levels l INDEXED BY stock_levels_room"
      "  LEFT JOIN sold s ON s.store_id = l.store_id AND s.variant_id = l.variant_id"
      "  WHERE l.quantity - l.threshold < (SELECT MAX(0, COALESCE(MAX(sold), 0)) FROM sold)"
      "  AND (?7 IS NULL OR l.store_id = ?7) AND MAX(COALESCE(s.sold, 0), 0) + l.threshold > MAX(l.quantity, 0))"
      " SELECT w.store_id, w.variant_id, w.quantity, w.threshold, w.sold,"
      " (SELECT COALESCE(SUM(i.quantity - i.received_qty), 0) FROM purchase_order_items i"
      "  JOIN purchase_orders o ON o.id = i.order_id WHERE i.variant_id = w.variant_id"
      "  AND o.store_id = w.store_id AND o.status IN (?4, ?5, ?6)) AS pending,"
      " (SELECT m.supplier_id FROM stock_movements m WHERE m.variant_id = w.variant_id AND m.kind = ?8"
      "  AND m.supplier_id IS NOT NULL ORDER BY m.source_type IS NULL, m.id DESC LIMIT 1) AS supplier_id"
      " FROM wanted w");
  // The values follow the parameter numbers, not their order of appearance in the SQL: the store
  // is ?7 and the restock kind ?8, though ?7 is used in the first part. A null store means all
  // stores.
  q.bind_all(since, stock::code(stock::MovementKind::Sale), stock::code(stock::MovementKind::Return),
             code(OrderStatus::Draft), code(OrderStatus::Sent), code(OrderStatus::PartiallyReceived), store_id,
             stock::code(stock::MovementKind::Restock));
  std::vector<ForecastInput> out;
  while (q.step())
    out.push_back({q.get_int("store_id"), q.get_int("variant_id"), q.get_quantity("quantity"), q.get_quantity("sold"),
                   q.get_quantity("threshold"), q.get_quantity("pending"), q.get_optional_int("supplier_id")});
  return out;
}

// Describes the given variants, keyed by id. Inactive or unknown ones are missing from the map, so
// a lookup must allow for that.
std::map<std::int64_t, ForecastVariant> forecast_variants(db::Connection& db,
                                                          const std::vector<std::int64_t>& variants) {
  // The ids travel as one JSON text such as [3,7], which json_each unfolds, so the statement stays
  // the same for any number of them and does not meet the limit on bound parameters. No ids gives
  // [], which matches nothing; a repeated id still yields one row.
  std::string ids = "[";
  for (const auto id : variants) {
    if (ids.size() > 1) ids += ',';
    ids += std::to_string(id);
  }
  ids += ']';
  db::Statement q(db,
                  "SELECT v.id, p.name AS product, v.name AS variant, v.cost_price FROM variants v"
                  " JOIN products p ON p.id = v.product_id WHERE v.id IN (SELECT value FROM json_each(?))"
                  " AND v.is_active = 1 ORDER BY p.name COLLATE NOCASE, v.id");
  q.bind(1, ids);
  std::map<std::int64_t, ForecastVariant> out;
  // The map sorts by id and so loses the query's order by name. The rank keeps it, counting from
  // 0, for callers that list by product name.
  std::size_t rank = 0;
  while (q.step()) {
    const auto product = q.get_text("product"), variant = q.get_text("variant");
    out[q.get_int("id")] = {variant.empty() || variant == "Standard" ? product : product + " " + variant,
                            q.get_money("cost_price"), rank++};
  }
  return out;
}

}  // namespace zelko::suppliers
