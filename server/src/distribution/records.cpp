/*
 * Reads and writes the database rows behind customer orders, and gathers the facts about
 * customers, stores, employees and products that go with them. Shared column lists pair with
 * reader functions that turn a statement's current row into a struct, so the single loads and the
 * lists fill their fields alike. Writers store the figures they are given and leave most rules to
 * the table constraints. No function here opens a transaction, so a caller that needs several
 * writes to stand or fall together, such as a delivery with its lines and totals, has to wrap them
 * itself. Loads return an empty optional when no row matches.
 */
#include "distribution/records.hpp"

namespace zelko::distribution {

namespace {

// Ends at the table name, so callers append a WHERE or ORDER BY that starts with a space.
// read_order fetches by column name: a field added there must be added here too.
constexpr const char* kOrderColumns =
    "SELECT id, reference, customer_id, store_id, status, on_credit, subtotal, discount_type, discount_value,"
    " discount_amount, total_amount, vat_rate, vat_amount, due_date, created_at, confirmed_at,"
    " legacy_invoice_number, proforma_id, created_by FROM sales_orders";

OrderRow read_order(const db::Statement& q) {
  OrderRow o;
  o.id = q.get_int("id");
  o.reference = q.get_optional_text("reference");
  o.customer_id = q.get_int("customer_id");
  o.store_id = q.get_int("store_id");
  // A status code that order_status_of does not know reads as a quote instead of failing the load.
  o.status = order_status_of(q.get_text("status")).value_or(OrderStatus::Quote);
  o.on_credit = q.get_bool("on_credit");
  o.subtotal = q.get_money("subtotal");
  // A NULL type leaves the order without a discount type; insert_order writes NULL back in that
  // case.
  if (const auto t = q.get_optional_text("discount_type")) o.discount_type = invoicing::discount_type_of(*t);
  o.discount_value = q.get_int("discount_value");
  o.discount_amount = q.get_money("discount_amount");
  o.total_amount = q.get_money("total_amount");
  o.vat_rate = q.get_optional_int("vat_rate");
  o.vat_amount = q.get_money("vat_amount");
  o.due_date = q.get_optional_text("due_date");
  o.created_at = q.get_text("created_at");
  o.confirmed_at = q.get_optional_text("confirmed_at");
  o.legacy_invoice_number = q.get_optional_text("legacy_invoice_number");
  o.proforma_id = q.get_optional_int("proforma_id");
  o.created_by = q.get_optional_int("created_by");
  return o;
}

// Holds only the columns, each with the alias i, so that it can stand in a join. A query using it
// must name sales_order_items as i.
constexpr const char* kItemColumns =
    "i.id, i.order_id, i.position, i.variant_id, i.label, i.quantity, i.delivered_qty, i.packaging_id,"
    " i.packaging_name, i.packaging_factor, i.base_unit, i.list_price, i.unit_price, i.line_total";

ItemRow read_item(const db::Statement& q) {
  ItemRow i;
  i.id = q.get_int("id");
  i.order_id = q.get_int("order_id");
  i.position = static_cast<int>(q.get_int("position"));
  i.variant_id = q.get_int("variant_id");
  i.label = q.get_text("label");
  i.quantity = q.get_quantity("quantity");
  i.delivered = q.get_quantity("delivered_qty");
  i.packaging_id = q.get_optional_int("packaging_id");
  i.packaging_name = q.get_optional_text("packaging_name");
  i.packaging_factor = q.get_quantity("packaging_factor");
  i.base_unit = q.get_optional_text("base_unit");
  i.list_price = q.get_money("list_price");
  i.unit_price = q.get_money("unit_price");
  i.line_total = q.get_money("line_total");
  return i;
}

// The table also holds the notes of sales, so queries built on this must filter on sales_order_id.
constexpr const char* kDeliveryColumns =
    "SELECT id, number, sales_order_id, store_id, created_at, invoice_id, total_amount, employee_id, bonus_id,"
    " legacy_accounted FROM delivery_notes";

DeliveryRow read_delivery(const db::Statement& q) {
  DeliveryRow d;
  d.id = q.get_int("id");
  d.number = q.get_text("number");
  // Zero stands for a note with no order. Both queries that use this reader leave such notes out.
  d.order_id = q.get_optional_int("sales_order_id").value_or(0);
  d.store_id = q.get_int("store_id");
  d.created_at = q.get_text("created_at");
  d.invoice_id = q.get_optional_int("invoice_id");
  d.total_amount = q.get_money("total_amount");
  d.employee_id = q.get_optional_int("employee_id");
  d.bonus_id = q.get_optional_int("bonus_id");
  d.legacy_accounted = q.get_bool("legacy_accounted");
  return d;
}

// The i prefix keeps id and total_amount from clashing with those of sales_orders when
// customer_invoices joins the two tables.
constexpr const char* kInvoiceColumns =
    "i.id, i.number, i.kind, i.order_id, i.issued_at, i.due_date, i.total_amount, i.vat_amount, i.outstanding,"
    " i.credited_invoice_id";

InvoiceRow read_invoice(const db::Statement& q) {
  InvoiceRow i;
  i.id = q.get_int("id");
  i.number = q.get_text("number");
  // An unknown kind code reads as a delivery invoice.
  i.kind = invoice_kind_of(q.get_text("kind")).value_or(InvoiceKind::Delivery);
  i.order_id = q.get_int("order_id");
  i.issued_at = q.get_text("issued_at");
  i.due_date = q.get_optional_text("due_date");
  i.total_amount = q.get_money("total_amount");
  i.vat_amount = q.get_money("vat_amount");
  i.outstanding = q.get_money("outstanding");
  i.credited_invoice_id = q.get_optional_int("credited_invoice_id");
  return i;
}

constexpr const char* kPaymentColumns =
    "SELECT id, order_id, amount, account_id, note, payment_date, idempotency_key, request, user_id, created_at"
    " FROM sales_order_payments";

PaymentRow read_payment(const db::Statement& q) {
  // The values are matched to the fields of PaymentRow by position. Several neighbours share a
  // type, so swapping two of them would still compile and would mix up, say, the key and the
  // request body.
  return {q.get_int("id"),
          q.get_int("order_id"),
          q.get_money("amount"),
          q.get_optional_int("account_id"),
          q.get_optional_text("note"),
          q.get_text("payment_date"),
          q.get_text("idempotency_key"),
          q.get_text("request"),
          q.get_optional_int("user_id"),
          q.get_text("created_at")};
}

}  // namespace

// What the order is worth with VAT: a net of 100000 and VAT of 18000 give 118000. A cancelled
// order counts as zero whatever totals its row still holds, and if the sum yields no result the
// net alone is returned.
Money OrderRow::value() const {
  if (status == OrderStatus::Cancelled) return Money();
  const auto v = total_amount.plus(vat_amount);
  return v ? v.value() : total_amount;
}

// The 19 placeholders are bound by position, so columns, marks and values must change together.
// The id in the row is ignored: SQLite assigns one, and it is returned.
std::int64_t insert_order(db::Connection& db, const OrderRow& o) {
  db::Statement(
      db,
      "INSERT INTO sales_orders (reference, customer_id, store_id, status, on_credit, subtotal, discount_type,"
      " discount_value, discount_amount, total_amount, vat_rate, vat_amount, due_date, created_at,"
      " proforma_id, created_by, confirmed_at, is_opening, note)"
      " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(
          o.reference, o.customer_id, o.store_id, code(o.status), o.on_credit, o.subtotal,
          o.discount_type ? std::optional<std::string>(std::string(invoicing::code(*o.discount_type))) : std::nullopt,
          o.discount_value, o.discount_amount, o.total_amount, o.vat_rate, o.vat_amount, o.due_date, o.created_at,
          o.proforma_id, o.created_by, o.confirmed_at, o.is_opening, o.note)
      .run();
  // Must be read before anything else is inserted on this connection, or it would give the id of
  // that other row.
  return db.last_insert_id();
}

// The column is nullable and UNIQUE, and SQLite lets many rows be NULL there, so an order can be
// inserted first and get its reference afterwards. A reference already in use makes the update
// fail.
void set_reference(db::Connection& db, std::int64_t id, const std::string& reference) {
  db::Statement(db, "UPDATE sales_orders SET reference = ? WHERE id = ?").bind_all(reference, id).run();
}

std::optional<OrderRow> load_order(db::Connection& db, std::int64_t id) {
  db::Statement q(db, std::string(kOrderColumns) + " WHERE id = ?");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return read_order(q);
}

// Newest first; the id settles the order of rows created at the same time, so the list is stable.
std::vector<OrderRow> all_orders(db::Connection& db) {
  db::Statement q(db, std::string(kOrderColumns) + " ORDER BY created_at DESC, id DESC");
  std::vector<OrderRow> out;
  while (q.step()) out.push_back(read_order(q));
  return out;
}

std::vector<OrderRow> opening_orders(db::Connection& db) {
  db::Statement q(db, std::string(kOrderColumns) + " WHERE is_opening = 1 ORDER BY id");
  std::vector<OrderRow> out;
  while (q.step()) out.push_back(read_order(q));
  return out;
}

// Writes the status without looking at the current one, so the caller decides which changes are
// allowed. It does not touch confirmed_at; confirm_order sets that.
void set_status(db::Connection& db, std::int64_t id, OrderStatus status) {
  db::Statement(db, "UPDATE sales_orders SET status = ? WHERE id = ?").bind_all(code(status), id).run();
}

// Sets status, due date and confirmation time in one statement, so none is seen without the
// others. An empty due_date replaces the stored one with NULL.
void confirm_order(db::Connection& db, std::int64_t id, std::optional<std::string> due_date, const std::string& now) {
  db::Statement(db, "UPDATE sales_orders SET status = ?, due_date = ?, confirmed_at = ? WHERE id = ?")
      .bind_all(code(OrderStatus::Confirmed), due_date, now, id)
      .run();
}

// Stores the computed figures and the status together. The discount type, discount value and VAT
// rate they may rest on are not written, so changes to those in the row passed in are not saved
// here.
void set_totals(db::Connection& db, const OrderRow& o) {
  db::Statement(db,
                "UPDATE sales_orders SET subtotal = ?, discount_amount = ?, total_amount = ?, vat_amount = ?,"
                " status = ? WHERE id = ?")
      .bind_all(o.subtotal, o.discount_amount, o.total_amount, o.vat_amount, code(o.status), o.id)
      .run();
}

// A new line starts with nothing delivered: delivered_qty is a literal 0, and the delivered field
// of the row passed in is ignored. Later changes go through add_delivered.
std::int64_t insert_item(db::Connection& db, const ItemRow& i) {
  db::Statement(db,
                "INSERT INTO sales_order_items (order_id, position, variant_id, label, quantity, delivered_qty,"
                " packaging_id, packaging_name, packaging_factor, base_unit, list_price, unit_price, line_total)"
                " VALUES (?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(i.order_id, i.position, i.variant_id, i.label, i.quantity, i.packaging_id, i.packaging_name,
                i.packaging_factor, i.base_unit, i.list_price, i.unit_price, i.line_total)
      .run();
  return db.last_insert_id();
}

// Lines come in their position on the order; the id decides between lines that share a position.
std::vector<ItemRow> items_of(db::Connection& db, std::int64_t order_id) {
  db::Statement q(db, std::string("SELECT ") + kItemColumns +
                          " FROM sales_order_items i WHERE i.order_id = ? ORDER BY i.position, i.id");
  q.bind(1, order_id);
  std::vector<ItemRow> out;
  while (q.step()) out.push_back(read_item(q));
  return out;
}

// Fetches the figures of every order's lines in one query, cancelled orders included, with the
// stock of that variant in the order's own store. The LEFT JOIN keeps lines that have no stock
// row, and COALESCE turns their stock into 0. Columns are read by index, so the SELECT order is
// binding.
std::vector<ItemFigures> all_item_figures(db::Connection& db) {
  db::Statement q(db,
                  "SELECT i.order_id, i.quantity, i.delivered_qty, i.line_total, COALESCE(l.quantity, 0)"
                  " FROM sales_order_items i JOIN sales_orders o ON o.id = i.order_id"
                  " LEFT JOIN stock_levels l ON l.store_id = o.store_id AND l.variant_id = i.variant_id");
  std::vector<ItemFigures> out;
  while (q.step())
    out.push_back({q.get_int(0), q.get_quantity(1), q.get_quantity(2), q.get_money(3), q.get_quantity(4)});
  return out;
}

// Adds to the stored figure instead of replacing it, so the caller passes just the change. The
// table's CHECK guards the result: with 5000 ordered and 3000 delivered, adding 2000 is accepted
// and adding 2500 fails. A negative quantity takes a delivery back, down to 0 at most.
void add_delivered(db::Connection& db, std::int64_t item_id, Quantity quantity) {
  db::Statement(db, "UPDATE sales_order_items SET delivered_qty = delivered_qty + ? WHERE id = ?")
      .bind_all(quantity, item_id)
      .run();
}

// The new quantity may not drop below what is already delivered, or the CHECK on delivered_qty
// refuses the update. The list price keeps its old value.
void set_item_amounts(db::Connection& db, const ItemRow& i) {
  db::Statement(db, "UPDATE sales_order_items SET quantity = ?, unit_price = ?, line_total = ? WHERE id = ?")
      .bind_all(i.quantity, i.unit_price, i.line_total, i.id)
      .run();
}

// Leaves sale_id NULL, which the table accepts because the order id is bound. The number must be
// new among the notes of sales as well, since they share the column.
std::int64_t insert_delivery(db::Connection& db, const DeliveryRow& d, std::optional<std::int64_t> user) {
  db::Statement(db,
                "INSERT INTO delivery_notes (number, sales_order_id, store_id, user_id, created_at, invoice_id,"
                " total_amount, employee_id, bonus_id, legacy_accounted) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(d.number, d.order_id, d.store_id, user, d.created_at, d.invoice_id, d.total_amount, d.employee_id,
                d.bonus_id, d.legacy_accounted)
      .run();
  return db.last_insert_id();
}

// Records what one note carried of one order line. It does not move the line's delivered_qty;
// add_delivered does that, so the two calls belong together.
void insert_delivery_line(db::Connection& db, std::int64_t delivery_id, std::int64_t item_id, Quantity quantity,
                          Money amount) {
  db::Statement(db,
                "INSERT INTO sales_order_delivery_lines (delivery_note_id, item_id, quantity, amount)"
                " VALUES (?, ?, ?, ?)")
      .bind_all(delivery_id, item_id, quantity, amount)
      .run();
}

std::vector<DeliveryRow> deliveries_of(db::Connection& db, std::int64_t order_id) {
  db::Statement q(db, std::string(kDeliveryColumns) + " WHERE sales_order_id = ? ORDER BY id");
  q.bind(1, order_id);
  std::vector<DeliveryRow> out;
  while (q.step()) out.push_back(read_delivery(q));
  return out;
}

std::optional<DeliveryRow> load_delivery(db::Connection& db, std::int64_t id) {
  // The id of a sale's delivery note finds nothing here, though it exists in the same table.
  db::Statement q(db, std::string(kDeliveryColumns) + " WHERE id = ? AND sales_order_id IS NOT NULL");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return read_delivery(q);
}

std::vector<DeliveryLineRow> delivery_lines(db::Connection& db, std::int64_t delivery_id) {
  // A delivery line has no label of its own, so it is taken from the order line, whose position
  // also sets the sequence.
  db::Statement q(
      db,
      "SELECT l.item_id, i.label, l.quantity, l.amount FROM sales_order_delivery_lines l"
      " JOIN sales_order_items i ON i.id = l.item_id WHERE l.delivery_note_id = ? ORDER BY i.position, l.id");
  q.bind(1, delivery_id);
  std::vector<DeliveryLineRow> out;
  while (q.step())
    out.push_back({q.get_int("item_id"), q.get_text("label"), q.get_quantity("quantity"), q.get_money("amount")});
  return out;
}

// Replaces the total with the given amount; it is not summed from the note's lines here.
void set_delivery_total(db::Connection& db, std::int64_t delivery_id, Money total) {
  db::Statement(db, "UPDATE delivery_notes SET total_amount = ? WHERE id = ?").bind_all(total, delivery_id).run();
}

// Once an invoice is set, orders_with_uninvoiced_deliveries no longer counts this note.
void set_delivery_invoice(db::Connection& db, std::int64_t delivery_id, std::int64_t invoice_id) {
  db::Statement(db, "UPDATE delivery_notes SET invoice_id = ? WHERE id = ?").bind_all(invoice_id, delivery_id).run();
}

// Both columns are written on each call, so passing an empty value clears that column instead of
// keeping it. To change one, pass the present value of the other.
void set_delivery_bonus(db::Connection& db, std::int64_t delivery_id, std::optional<std::int64_t> employee_id,
                        std::optional<std::int64_t> bonus_id) {
  db::Statement(db, "UPDATE delivery_notes SET employee_id = ?, bonus_id = ? WHERE id = ?")
      .bind_all(employee_id, bonus_id, delivery_id)
      .run();
}

// Has three answers: empty when the bonus does not exist, true while no payroll item is linked to
// it, and false once one is. Test for a value before testing the answer itself.
std::optional<bool> bonus_unpaid(db::Connection& db, std::int64_t bonus_id) {
  db::Statement q(db, "SELECT payroll_item_id FROM bonuses WHERE id = ?");
  q.bind(1, bonus_id);
  if (!q.step()) return std::nullopt;
  return q.is_null("payroll_item_id");
}

// The credit note id is a separate argument because the invoice columns read back do not include
// it. Outstanding must lie between 0 and the total, or the insert fails.
std::int64_t insert_invoice(db::Connection& db, const InvoiceRow& i, std::optional<std::int64_t> credit_note_id) {
  db::Statement(db,
                "INSERT INTO sales_order_invoices (number, kind, order_id, issued_at, due_date, total_amount,"
                " outstanding, vat_amount, credited_invoice_id, credit_note_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(i.number, code(i.kind), i.order_id, i.issued_at, i.due_date, i.total_amount, i.outstanding,
                i.vat_amount, i.credited_invoice_id, credit_note_id)
      .run();
  return db.last_insert_id();
}

// Oldest first, with the id deciding between invoices issued at the same time. customer_invoices
// lists them the other way round.
std::vector<InvoiceRow> invoices_of(db::Connection& db, std::int64_t order_id) {
  db::Statement q(db, std::string("SELECT ") + kInvoiceColumns +
                          " FROM sales_order_invoices i WHERE i.order_id = ? ORDER BY i.issued_at, i.id");
  q.bind(1, order_id);
  std::vector<InvoiceRow> out;
  while (q.step()) out.push_back(read_invoice(q));
  return out;
}

std::optional<InvoiceRow> load_invoice(db::Connection& db, std::int64_t id) {
  db::Statement q(db, std::string("SELECT ") + kInvoiceColumns + " FROM sales_order_invoices i WHERE i.id = ?");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return read_invoice(q);
}

// Takes the new remainder, not the amount paid. To settle 30000 of an outstanding 100000, pass
// 70000; a value below 0 or above the invoice's total is refused by the table.
void set_outstanding(db::Connection& db, std::int64_t invoice_id, Money outstanding) {
  db::Statement(db, "UPDATE sales_order_invoices SET outstanding = ? WHERE id = ?")
      .bind_all(outstanding, invoice_id)
      .run();
}

// Finds the customer through the order, as an invoice row names no customer itself. The order's
// reference may still be NULL and is passed on as empty.
std::vector<CustomerInvoice> customer_invoices(db::Connection& db, std::int64_t customer_id) {
  db::Statement q(db, std::string("SELECT ") + kInvoiceColumns +
                          ", o.reference AS order_reference, o.on_credit FROM sales_order_invoices i"
                          " JOIN sales_orders o ON o.id = i.order_id"
                          " WHERE o.customer_id = ? ORDER BY i.issued_at DESC, i.id DESC");
  q.bind(1, customer_id);
  std::vector<CustomerInvoice> out;
  while (q.step()) out.push_back({read_invoice(q), q.get_optional_text("order_reference"), q.get_bool("on_credit")});
  return out;
}

// Lets a caller find out whether a request was already recorded before it calls insert_payment.
// The row holds the original request body, which can be compared with the repeated one.
std::optional<PaymentRow> payment_by_key(db::Connection& db, const std::string& key) {
  db::Statement q(db, std::string(kPaymentColumns) + " WHERE idempotency_key = ?");
  q.bind(1, key);
  if (!q.step()) return std::nullopt;
  return read_payment(q);
}

// Fails on a key that is already stored, so a payment sent twice cannot be counted twice even if
// the lookup was skipped. The amount must be above 0.
std::int64_t insert_payment(db::Connection& db, const PaymentRow& p) {
  db::Statement(db,
                "INSERT INTO sales_order_payments (order_id, amount, account_id, note, payment_date, idempotency_key,"
                " request, user_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(p.order_id, p.amount, p.account_id, p.note, p.payment_date, p.idempotency_key, p.request, p.user_id,
                p.created_at)
      .run();
  return db.last_insert_id();
}

std::vector<PaymentRow> payments_of(db::Connection& db, std::int64_t order_id) {
  db::Statement q(db, std::string(kPaymentColumns) + " WHERE order_id = ? ORDER BY id");
  q.bind(1, order_id);
  std::vector<PaymentRow> out;
  while (q.step()) out.push_back(read_payment(q));
  return out;
}

std::optional<RefundRow> refund_by_key(db::Connection& db, const std::string& key) {
  db::Statement q(db,
                  "SELECT id, order_id, amount, mode, account_id, note, idempotency_key, request, user_id, created_at"
                  " FROM sales_order_refunds WHERE idempotency_key = ?");
  q.bind(1, key);
  if (!q.step()) return std::nullopt;
  // Filled by position like PaymentRow. A mode code that is not known reads as cash.
  return RefundRow{q.get_int("id"),
                   q.get_int("order_id"),
                   q.get_money("amount"),
                   refund_mode_of(q.get_text("mode")).value_or(RefundMode::Cash),
                   q.get_optional_int("account_id"),
                   q.get_optional_text("note"),
                   q.get_text("idempotency_key"),
                   q.get_text("request"),
                   q.get_optional_int("user_id"),
                   q.get_text("created_at")};
}

std::int64_t insert_refund(db::Connection& db, const RefundRow& r) {
  db::Statement(db,
                "INSERT INTO sales_order_refunds (order_id, amount, mode, account_id, note, idempotency_key, request,"
                " user_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(r.order_id, r.amount, code(r.mode), r.account_id, r.note, r.idempotency_key, r.request, r.user_id,
                r.created_at)
      .run();
  return db.last_insert_id();
}

// An empty result means the key is new. Otherwise the stored body comes back, so the caller can
// tell a repeat from another request under the same key.
std::optional<std::string> repayment_request(db::Connection& db, const std::string& key) {
  db::Statement q(db, "SELECT request FROM sales_order_repayment_keys WHERE idempotency_key = ?");
  q.bind(1, key);
  if (!q.step()) return std::nullopt;
  return q.get_text("request");
}

// Stores the key, the customer and the body, but not the repayment itself. Written in the same
// transaction as the repayment, it keeps the two from parting.
void insert_repayment_key(db::Connection& db, const std::string& key, std::int64_t customer_id,
                          const std::string& request, const std::string& now) {
  db::Statement(db,
                "INSERT INTO sales_order_repayment_keys (idempotency_key, customer_id, request, created_at)"
                " VALUES (?, ?, ?, ?)")
      .bind_all(key, customer_id, request, now)
      .run();
}

// Payments plus allocated repayments, less refunds: 50000 + 30000 - 20000 gives 60000. If the
// running total cannot be given as Money, the result is zero.
Money Paid::net() const {
  MoneyTotal t = cash;
  t.add(allocated);
  t.subtract(refunded);
  const auto m = t.money();
  return m ? m.value() : Money();
}

std::map<std::int64_t, Paid> paid_by_order(db::Connection& db, std::optional<std::int64_t> order_id) {
  // Payments, refunds and allocations are read in three passes, since one join would multiply the
  // rows: two payments and two refunds would each count twice. An order with none of them has no
  // entry in the map, so a missing key means nothing paid. An allocation counts for the order it
  // names, or else for the order of its invoice; one with neither is left out.
  std::map<std::int64_t, Paid> out;
  const std::string where = order_id ? " WHERE order_id = ?1" : "";
  {
    db::Statement q(db, "SELECT order_id, amount FROM sales_order_payments" + where);
    if (order_id) q.bind(1, *order_id);
    while (q.step()) out[q.get_int("order_id")].cash.add(q.get_money("amount"));
  }
  {
    db::Statement q(db, "SELECT order_id, amount FROM sales_order_refunds" + where);
    if (order_id) q.bind(1, *order_id);
    while (q.step()) out[q.get_int("order_id")].refunded.add(q.get_money("amount"));
  }
  {
    // A repayment allocated to an order invoice counts for its order.
    db::Statement q(db, std::string("SELECT COALESCE(a.sales_order_id, i.order_id) AS order_id, a.amount"
                                    " FROM customer_repayment_allocations a"
                                    " LEFT JOIN sales_order_invoices i ON i.id = a.sales_order_invoice_id"
                                    " WHERE COALESCE(a.sales_order_id, i.order_id) IS NOT NULL") +
                            (order_id ? " AND COALESCE(a.sales_order_id, i.order_id) = ?1" : ""));
    // The text contains ?1 only when an order was given, so the bind has to sit under the same
    // condition.
    if (order_id) q.bind(1, *order_id);
    while (q.step()) out[q.get_int("order_id")].allocated.add(q.get_money("amount"));
  }
  return out;
}

// Inactive customers are included, so their older orders can still show a name.
std::map<std::int64_t, std::string> customer_names(db::Connection& db) {
  db::Statement q(db, "SELECT id, full_name FROM customers");
  std::map<std::int64_t, std::string> out;
  while (q.step()) out[q.get_int("id")] = q.get_text("full_name");
  return out;
}

std::map<std::int64_t, std::string> store_names(db::Connection& db) {
  db::Statement q(db, "SELECT id, name FROM stores");
  std::map<std::int64_t, std::string> out;
  while (q.step()) out[q.get_int("id")] = q.get_text("name");
  return out;
}

// Takes the single tenant row it finds first. Without one, the defaults of Settings apply, and an
// unknown invoicing code reads as one invoice per delivery.
Settings settings(db::Connection& db) {
  Settings s;
  db::Statement q(db,
                  "SELECT order_invoicing, distribution_bonus_rate, delivery_bonus_rate, recruiter_multiplier_halves"
                  " FROM tenant LIMIT 1");
  if (!q.step()) return s;
  s.invoicing = invoicing_mode_of(q.get_text("order_invoicing")).value_or(InvoicingMode::PerDelivery);
  s.distribution_bonus_rate = q.get_money("distribution_bonus_rate");
  s.delivery_bonus_rate = q.get_money("delivery_bonus_rate");
  s.recruiter_multiplier_halves = static_cast<int>(q.get_int("recruiter_multiplier_halves"));
  return s;
}

// Returns inactive employees too; the caller has to look at is_active.
std::optional<EmployeeFacts> load_employee(db::Connection& db, std::int64_t id) {
  db::Statement q(db, "SELECT id, name, is_active FROM employees WHERE id = ?");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return EmployeeFacts{q.get_int("id"), q.get_text("name"), q.get_bool("is_active")};
}

std::optional<EmployeeFacts> employee_of_user(db::Connection& db, std::int64_t user_id) {
  db::Statement q(db, "SELECT id, name, is_active FROM employees WHERE user_id = ?");
  q.bind(1, user_id);
  if (!q.step()) return std::nullopt;
  return EmployeeFacts{q.get_int("id"), q.get_text("name"), q.get_bool("is_active")};
}

// A variant counts as active only if its product is active as well: 1 AND 0 gives 0.
std::optional<VariantFacts> variant_facts(db::Connection& db, std::int64_t variant_id) {
  db::Statement q(db,
                  "SELECT p.base_unit, v.is_active AND p.is_active AS active FROM variants v"
                  " JOIN products p ON p.id = v.product_id WHERE v.id = ?");
  q.bind(1, variant_id);
  if (!q.step()) return std::nullopt;
  VariantFacts f;
  f.base_unit = q.get_optional_text("base_unit");
  f.is_active = q.get_bool("active");
  return f;
}

// Matching on both ids means that a packaging of another variant is reported as not found, so its
// factor cannot be applied to the wrong goods.
std::optional<PackagingFacts> packaging_facts(db::Connection& db, std::int64_t packaging_id, std::int64_t variant_id) {
  db::Statement q(db, "SELECT name, factor FROM packagings WHERE id = ? AND variant_id = ?");
  q.bind_all(packaging_id, variant_id);
  if (!q.step()) return std::nullopt;
  return PackagingFacts{q.get_text("name"), q.get_quantity("factor")};
}

// Quotes count as open too; delivered and cancelled orders do not. One matching row is enough, so
// whether step finds one is the answer.
bool store_has_open_orders(db::Connection& db, std::int64_t store_id) {
  db::Statement q(db, "SELECT 1 FROM sales_orders WHERE store_id = ? AND status IN (?, ?, ?) LIMIT 1");
  q.bind_all(store_id, code(OrderStatus::Quote), code(OrderStatus::Confirmed), code(OrderStatus::PartiallyDelivered));
  return q.step();
}

// DISTINCT gives an order once even when several of its notes lack an invoice. Notes marked
// legacy_accounted are passed over.
std::vector<std::int64_t> orders_with_uninvoiced_deliveries(db::Connection& db) {
  db::Statement q(db,
                  "SELECT DISTINCT sales_order_id FROM delivery_notes WHERE sales_order_id IS NOT NULL"
                  " AND invoice_id IS NULL AND legacy_accounted = 0");
  std::vector<std::int64_t> out;
  while (q.step()) out.push_back(q.get_int("sales_order_id"));
  return out;
}

// sales_order_delivery_lines refers to these rows, so with foreign keys enforced a line that has
// been on a delivery note cannot be deleted.
void delete_item(db::Connection& db, std::int64_t item_id) {
  db::Statement(db, "DELETE FROM sales_order_items WHERE id = ?").bind(1, item_id).run();
}

// Customers who owe most come first, and the id orders equal balances.
std::vector<std::int64_t> owing_wholesale_customers(db::Connection& db) {
  db::Statement q(db,
                  "SELECT id FROM customers WHERE customer_type = ? AND credit_balance > 0"
                  " ORDER BY credit_balance DESC, id");
  q.bind(1, "b2b");
  std::vector<std::int64_t> out;
  while (q.step()) out.push_back(q.get_int("id"));
  return out;
}

std::vector<CustomerName> active_customers(db::Connection& db) {
  db::Statement q(db, "SELECT id, full_name, customer_type FROM customers WHERE is_active = 1 ORDER BY full_name, id");
  std::vector<CustomerName> out;
  while (q.step()) out.push_back({q.get_int("id"), q.get_text("full_name"), q.get_text("customer_type")});
  return out;
}

// Sums what is still to deliver per store and variant, over orders that have an upfront invoice.
// Lines of 10000 with 4000 delivered and 3000 with none give 6000 + 3000 = 9000. EXISTS is used
// instead of a join so that an order with two such invoices is not counted twice. An empty
// store_id binds NULL to ?1, which lets all stores through.
std::vector<Undelivered> invoiced_undelivered(db::Connection& db, std::optional<std::int64_t> store_id) {
  db::Statement q(db,
                  "SELECT o.store_id, i.variant_id, SUM(i.quantity - i.delivered_qty) AS rest FROM sales_order_items i"
                  " JOIN sales_orders o ON o.id = i.order_id"
                  " WHERE o.status IN (?2, ?3) AND (?1 IS NULL OR o.store_id = ?1) AND i.delivered_qty < i.quantity"
                  " AND EXISTS (SELECT 1 FROM sales_order_invoices f WHERE f.order_id = o.id AND f.kind = ?4)"
                  " GROUP BY o.store_id, i.variant_id");
  q.bind_all(store_id, code(OrderStatus::Confirmed), code(OrderStatus::PartiallyDelivered), code(InvoiceKind::Upfront));
  std::vector<Undelivered> out;
  while (q.step()) out.push_back({q.get_int("store_id"), q.get_int("variant_id"), q.get_quantity("rest")});
  return out;
}

// Where several customers share a phone number, the one with the lowest id is taken. The number
// must match the stored text exactly.
std::optional<std::int64_t> customer_by_phone(db::Connection& db, const std::string& phone) {
  db::Statement q(db, "SELECT id FROM customers WHERE phone = ? ORDER BY id LIMIT 1");
  q.bind(1, phone);
  if (!q.step()) return std::nullopt;
  return q.get_int("id");
}

}  // namespace zelko::distribution
