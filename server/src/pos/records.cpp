/*
 * Reads and writes sales, their lines and their payments in SQL, and turns a sale into JSON. A row
 * passes from a column list through its matching reader into a struct; load_sale_state gathers a
 * sale with its lines and payments as stored, while update_totals gathers them and recomputes the
 * amounts kept on the sale. JSON is built as text from a sale row and a SaleParts bundle, and the
 * document form is parsed from that text. The small setters each run one UPDATE by id and look
 * neither at the sale's current status nor at whether a row matched, so the order of steps and the
 * permission to make them rest with the caller.
 */
#include "pos/records.hpp"

#include "core/json.hpp"
#include "http/body.hpp"
#include "http/json_text.hpp"
#include "pos/rules.hpp"
#include "pos/sale_state.hpp"

#include <algorithm>

namespace zelko::pos {

// read_sale fetches these columns by name, so a field added there needs its column here, and a
// query feeding read_sale has to select this list. The VAT amount is not part of it: update_totals
// reads that one separately.
const char* const kSaleColumns =
    "id, store_id, channel, status, receipt_number, invoice_number, customer_id, pricing_mode, customer_rate,"
    " manual_discount, subtotal, discount_amount, total_amount, paid_amount, stock_mode, loyalty_points_earned,"
    " cash_session_id, created_at, paid_at, is_opening";
const char* const kItemColumns =
    "id, variant_id, packaging_id, packaging_factor, label, quantity, unit_price, unit_display_price, floor_price,"
    " line_total, is_misc, negotiated, delivered_qty, returned_qty, expense_category_id, expense_amount,"
    " expense_account_id, expense_note";
// The row carries more than sale_json_text prints: change_given, treasury_account_id and
// credit_note_id stay on the server side.
const char* const kPaymentColumns =
    "id, method, amount, change_given, status, external_reference, treasury_account_id, credit_note_id";

// The statement must stand on a row, that is after a step() that returned true; the reader itself
// never steps, which lets the same function serve a single load and a loop.
SaleRow read_sale(const db::Statement& q) {
  SaleRow s;
  s.id = q.get_int("id");
  s.store_id = q.get_int("store_id");
  // The columns' CHECKs admit only the codes of the mappings.
  s.channel = sale_channel_of(q.get_text("channel")).value_or(SaleChannel::PosCashier);
  s.status = sale_status_of(q.get_text("status")).value_or(SaleStatus::Draft);
  s.receipt_number = q.get_optional_text("receipt_number");
  s.invoice_number = q.get_optional_text("invoice_number");
  s.customer_id = q.get_optional_int("customer_id");
  s.pricing_mode = q.get_text("pricing_mode");
  s.customer_rate = q.get_int("customer_rate");
  // Kept optional so that "no manual discount" stays distinct from a discount of zero when it is
  // handed to compute_totals.
  s.manual_discount = q.get_optional_money("manual_discount");
  s.subtotal = q.get_money("subtotal");
  s.discount = q.get_money("discount_amount");
  s.total = q.get_money("total_amount");
  s.paid = q.get_money("paid_amount");
  s.stock_mode = stock_mode_of(q.get_text("stock_mode")).value_or(StockMode::AtCheckout);
  s.loyalty_points_earned = q.get_int("loyalty_points_earned");
  s.cash_session_id = q.get_optional_int("cash_session_id");
  s.created_at = q.get_text("created_at");
  s.paid_at = q.get_optional_text("paid_at");
  s.is_opening = q.get_bool("is_opening");
  return s;
}

ItemRow read_item(const db::Statement& q) {
  ItemRow i;
  i.id = q.get_int("id");
  i.variant_id = q.get_optional_int("variant_id");
  i.packaging_id = q.get_optional_int("packaging_id");
  i.packaging_factor = q.get_quantity("packaging_factor");
  i.label = q.get_text("label");
  i.quantity = q.get_quantity("quantity");
  i.unit_price = q.get_money("unit_price");
  i.unit_display_price = q.get_money("unit_display_price");
  i.floor_price = q.get_money("floor_price");
  i.line_total = q.get_money("line_total");
  i.is_misc = q.get_bool("is_misc");
  i.negotiated = q.get_bool("negotiated");
  i.delivered = q.get_quantity("delivered_qty");
  i.returned = q.get_quantity("returned_qty");
  i.expense_category_id = q.get_optional_int("expense_category_id");
  i.expense_amount = q.get_optional_money("expense_amount");
  i.expense_account_id = q.get_optional_int("expense_account_id");
  i.expense_note = q.get_optional_text("expense_note");
  return i;
}

PaymentRow read_payment(const db::Statement& q) {
  // Filled by position: the order of these values has to follow the order of PaymentRow's fields,
  // and two neighbours of the same type could be swapped without the compiler noticing.
  return {q.get_int("id"),
          payment_method_of(q.get_text("method")).value_or(PaymentMethod::Cash),
          q.get_money("amount"),
          q.get_money("change_given"),
          q.get_text("status"),
          q.get_optional_text("external_reference"),
          q.get_optional_int("treasury_account_id"),
          q.get_optional_int("credit_note_id")};
}

// An id that does not parse gets the same not-found error as an id without a sale, so callers with
// a path or query text need no separate check.
Result<SaleRow> load_sale(db::Connection& db, const std::string& id_text) {
  const auto id = http::parse_id(id_text);
  if (!id) return Error::not_found("Vente introuvable.");
  return load_sale(db, *id);
}

Result<SaleRow> load_sale(db::Connection& db, SaleId id) {
  db::Statement q(db, std::string("SELECT ") + kSaleColumns + " FROM sales WHERE id = ?");
  q.bind(1, id);
  if (!q.step()) return Error::not_found("Vente introuvable.");
  return read_sale(q);
}

std::vector<SaleRow> opening_sales(db::Connection& db) {
  db::Statement q(db, std::string("SELECT ") + kSaleColumns + " FROM sales WHERE is_opening = 1 ORDER BY id");
  std::vector<SaleRow> out;
  while (q.step()) out.push_back(read_sale(q));
  return out;
}

// The sale is born paid: one total fills subtotal, total and paid amount, and one date serves as
// creation and payment. No payment row is written, so the paid amount lives only on the sale;
// update_totals, which works from payment rows, would find none here.
SaleId insert_opening_sale(db::Connection& db, std::int64_t store_id, std::optional<std::int64_t> customer_id,
                           Money total, std::optional<std::int64_t> user, const std::string& created_at) {
  db::Statement(db,
                "INSERT INTO sales (store_id, channel, status, customer_id, subtotal, total_amount, paid_amount,"
                " user_id, created_at, paid_at, is_opening) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1)")
      .bind_all(store_id, code(SaleChannel::PosCashier), code(SaleStatus::Paid), customer_id, total, total, total, user,
                created_at, created_at)
      .run();
  // Has to be read right after the insert on the same connection: another insert in between would
  // replace the id.
  return db.last_insert_id();
}

// The line is written as already handed over, delivered_qty equal to quantity, so nothing remains
// to deliver. The sale's amounts are not touched and no stock movement is made here.
void insert_opening_line(db::Connection& db, SaleId sale_id, std::int64_t variant_id, const std::string& label,
                         Quantity quantity, Money unit_price, Money line_total) {
  db::Statement(db,
                "INSERT INTO sale_items (sale_id, variant_id, label, quantity, unit_price, unit_display_price,"
                " line_total, delivered_qty) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(sale_id, variant_id, label, quantity, unit_price, unit_price, line_total, quantity)
      .run();
}

// A sale's lines and payments come through the index on the sale, in that index's order: put in the
// order they were made here. An ORDER BY had SQLite build a temporary b-tree for a few rows on every
// call of the sale.
std::vector<ItemRow> load_items(db::Connection& db, SaleId sale_id) {
  db::Statement q(db, std::string("SELECT ") + kItemColumns + " FROM sale_items WHERE sale_id = ?");
  q.bind(1, sale_id);
  std::vector<ItemRow> out;
  while (q.step()) out.push_back(read_item(q));
  std::sort(out.begin(), out.end(), [](const ItemRow& a, const ItemRow& b) { return a.id < b.id; });
  return out;
}

std::vector<PaymentRow> load_payments(db::Connection& db, SaleId sale_id) {
  db::Statement q(db, std::string("SELECT ") + kPaymentColumns + " FROM sale_payments WHERE sale_id = ?");
  q.bind(1, sale_id);
  std::vector<PaymentRow> out;
  while (q.step()) out.push_back(read_payment(q));
  std::sort(out.begin(), out.end(), [](const PaymentRow& a, const PaymentRow& b) { return a.id < b.id; });
  return out;
}

// For callers that only need the stored amounts refreshed. A row holding nothing but the id is
// enough, because the other overload reads the discount, rate and VAT from the table; the state it
// returns is dropped, since its other sale fields would be mere defaults.
Status update_totals(db::Connection& db, SaleId sale_id) {
  SaleRow sale;
  sale.id = sale_id;
  if (auto s = update_totals(db, std::move(sale)); !s) return s.error();
  return ok_status();
}

// Works from what is stored, so a changed line, payment or discount must be written before the
// call. The returned state is the caller's row with its amounts, manual discount and customer rate
// refreshed; its status, customer and other fields are passed through as they came. An error in
// the arithmetic returns before the UPDATE, leaving the stored amounts as they were.
Result<SaleState> update_totals(db::Connection& db, SaleRow sale) {
  SaleState state;
  state.items = load_items(db, sale.id);
  state.payments = load_payments(db, sale.id);
  std::vector<Money> lines, payments;
  lines.reserve(state.items.size());
  payments.reserve(state.payments.size());
  for (const auto& i : state.items) lines.push_back(i.line_total);
  // Each payment row counts with its amount, whatever its status; change_given plays no part in
  // the sum.
  for (const auto& p : state.payments) payments.push_back(p.amount);
  Money vat;
  {
    // Read again because the caller's row may predate a set_manual_discount or set_sale_customer.
    // If the sale has no row, the caller's own discount and rate are used.
    db::Statement q(db, "SELECT manual_discount, customer_rate, vat_amount FROM sales WHERE id = ?");
    q.bind(1, sale.id);
    if (q.step()) {
      sale.manual_discount = q.get_optional_money("manual_discount");
      sale.customer_rate = q.get_int("customer_rate");
      vat = q.get_money("vat_amount");
    }
  }
  const auto t = compute_totals(lines, sale.manual_discount, sale.customer_rate, payments);
  if (!t) return t.error();
  // VAT comes on top of the discounted total, so the stored total is not simply subtotal less
  // discount: with 9 000 from compute_totals and 1 620 of VAT, 10 620 is stored. The addition can
  // fail, hence the second error check.
  auto total = t->total.plus(vat);
  if (!total) return total.error();
  db::Statement(db,
                "UPDATE sales SET subtotal = ?, discount_amount = ?, total_amount = ?, paid_amount = ? WHERE id = ?")
      .bind_all(t->subtotal, t->discount, total.value(), t->paid, sale.id)
      .run();
  sale.subtotal = t->subtotal;
  sale.discount = t->discount;
  sale.total = total.value();
  sale.paid = t->paid;
  state.sale = std::move(sale);
  return state;
}

// Amounts are taken as stored, without recomputing; after a change to lines or payments,
// update_totals gives the same kind of state with fresh figures.
Result<SaleState> load_sale_state(db::Connection& db, SaleId sale_id) {
  auto sale = load_sale(db, sale_id);
  if (!sale) return sale.error();
  return SaleState{std::move(sale.value()), load_items(db, sale_id), load_payments(db, sale_id)};
}

namespace {

// Spares the read of sale_returns for sales where no line has come back.
bool has_returns(const std::vector<ItemRow>& items) {
  return std::any_of(items.begin(), items.end(), [](const ItemRow& i) { return i.returned > Quantity(); });
}

// What the record shows besides the sale's lines and payments.
void read_extras(db::Connection& db, const SaleRow& s, SaleParts& parts) {
  // Name and points come from the customer's present row, not from a copy on the sale: an old sale
  // shows today's name and balance. Without a customer both stay empty and are printed as null.
  if (s.customer_id) {
    db::Statement q(db, "SELECT full_name, loyalty_points FROM customers WHERE id = ?");
    q.bind(1, *s.customer_id);
    if (q.step()) {
      parts.customer_name = q.get_text("full_name");
      parts.customer_loyalty_points = q.get_int("loyalty_points");
    }
  }
  // What the returns have credited: once it reaches the total there is nothing left to refund. Summed
  // here on 128 bits: SQLite's SUM stops with an error on an overflow.
  if (has_returns(parts.items)) {
    // Reached only when a line shows a returned quantity, so parts.items must be filled before
    // read_extras is called; both parts_of overloads do so.
    db::Statement q(db, "SELECT total_amount FROM sale_returns WHERE sale_id = ?");
    q.bind(1, s.id);
    while (q.step()) parts.returned_amount.add(q.get_money("total_amount"));
  }
}

}  // namespace

namespace {

// Reuses the lines and payments already in the state, leaving only the customer and the returns to
// query. The lines must come before read_extras, which looks at them.
SaleParts parts_of(db::Connection& db, const SaleState& state) {
  SaleParts parts;
  parts.items = state.items;
  parts.payments = state.payments;
  read_extras(db, state.sale, parts);
  return parts;
}

SaleParts parts_of(db::Connection& db, const SaleRow& s) {
  SaleParts parts;
  parts.items = load_items(db, s.id);
  parts.payments = load_payments(db, s.id);
  read_extras(db, s, parts);
  return parts;
}

}  // namespace

nlohmann::json sale_json(db::Connection& db, const SaleState& state) {
  return sale_json(state.sale, parts_of(db, state));
}

nlohmann::json sale_json(db::Connection& db, const SaleRow& s) { return sale_json(s, parts_of(db, s)); }

std::string sale_json_text(db::Connection& db, const SaleState& state) {
  return sale_json_text(state.sale, parts_of(db, state));
}

// Fields in the order nlohmann-json writes an object's keys (sorted), so that the text and the
// document give the same bytes.
std::string sale_json_text(const SaleRow& s, const SaleParts& parts) {
  // The lines are walked before the sale's record is begun, because delivery_pct, fully_delivered
  // and has_returns precede "items" in the sorted keys and are known only once the loop has ended.
  std::string items = "[";
  // Summed over all lines in their own units, to give the share handed over. Lines of 3 and 1 with
  // only the first delivered give 3000 * 100 / 4000 = 75; a sale whose quantities add up to
  // nothing gives 0 instead of dividing by zero.
  QuantityTotal ordered, delivered;
  bool fully = true, has_returns = false;
  for (const auto& i : parts.items) {
    // Floored at zero, so a line delivered beyond its quantity shows nothing remaining rather than
    // a negative: 5 less 2 leaves 3, 5 less 6 leaves 0.
    const Quantity remaining = i.quantity.less_floor_zero(i.delivered);
    ordered.add(i.quantity);
    delivered.add(i.delivered);
    if (!remaining.is_zero()) fully = false;
    if (i.returned > Quantity()) has_returns = true;
    // The text starts as "[", so a size above 1 means a record is already there and needs a comma
    // before the next.
    if (items.size() > 1) items += ',';
    http::JsonRecord(items)
        .number("delivered_qty", i.delivered)
        .id("id", i.id)
        .boolean("is_misc", i.is_misc)
        .text("label", i.label)
        .money("line_total", i.line_total)
        .id_or_null("packaging_id", i.packaging_id)
        .number("quantity", i.quantity)
        .number("remaining_qty", remaining)
        .number("returned_qty", i.returned)
        .money("unit_display_price", i.unit_display_price)
        .money("unit_price", i.unit_price)
        .id_or_null("variant_id", i.variant_id)
        .end();
  }
  items += ']';
  std::string payments = "[";
  for (const auto& p : parts.payments) {
    if (payments.size() > 1) payments += ',';
    http::JsonRecord(payments)
        .money("amount", p.amount)
        .text_or_null("external_reference", p.external_reference)
        .id("id", p.id)
        .text("method", code(p.method))
        .text("status", p.status)
        .end();
  }
  payments += ']';
  // Share handed over, in whole per cent, rounded down so 100 means everything.
  const auto pct = static_cast<std::int64_t>(ordered.milli() > 0 ? delivered.milli() * 100 / ordered.milli() : 0);
  // With no lines the loop never clears the flag, and an empty sale would pass for fully
  // delivered.
  if (parts.items.empty()) fully = false;
  std::string out;
  // Only a size hint to avoid regrowing the string: the two arrays plus room for the sale's own
  // fields. A longer text still fits.
  out.reserve(items.size() + payments.size() + 640);
  http::JsonRecord sale(out);
  // A new key goes at its alphabetical place in this chain, not at the end. The balance is worked
  // out from the row, so stale amounts in the row give a stale balance.
  sale.money("balance_due", s.balance_due())
      .text("channel", code(s.channel))
      .text("created_at", s.created_at)
      .id_or_null("customer_id", s.customer_id);
  // The key is written in both branches, so readers find it present even for a sale without a
  // customer.
  if (parts.customer_loyalty_points)
    sale.number("customer_loyalty_points", *parts.customer_loyalty_points);
  else
    sale.null("customer_loyalty_points");
  sale.text_or_null("customer_name", parts.customer_name)
      .number("delivery_pct", pct)
      .money("discount_amount", s.discount)
      .boolean("fully_delivered", fully)
      .boolean("has_returns", has_returns)
      .id("id", s.id)
      .text_or_null("invoice_number", s.invoice_number)
      .raw("items", items)
      .number("loyalty_points_earned", s.loyalty_points_earned)
      .money("paid_amount", s.paid)
      .text_or_null("paid_at", s.paid_at)
      .raw("payments", payments)
      .text("pricing_mode", s.pricing_mode)
      .text_or_null("receipt_number", s.receipt_number)
      .text("returned_amount", parts.returned_amount.to_string())
      .text("status", code(s.status))
      .text("stock_mode", code(s.stock_mode))
      .id("store_id", s.store_id)
      .money("subtotal", s.subtotal)
      .money("total_amount", s.total)
      .end();
  return out;
}

// parse throws on malformed text, so what sale_json_text passes through raw() must be complete
// JSON by itself, as the two closed arrays are.
nlohmann::json sale_json(const SaleRow& s, const SaleParts& parts) {
  return nlohmann::json::parse(sale_json_text(s, parts));
}

// A sale that cannot be loaded gives null here, whereas the text form below gives an empty object.
nlohmann::json sale_json(db::Connection& db, SaleId sale_id) {
  auto s = load_sale(db, sale_id);
  return s ? sale_json(db, s.value()) : nlohmann::json(nullptr);
}

std::string sale_json_text(db::Connection& db, SaleId sale_id) {
  auto s = load_sale(db, sale_id);
  return s ? sale_json_text(s.value(), parts_of(db, s.value())) : std::string("{}");
}

// Keeps the order of the ids. An id without a sale still takes its place, as {}, so the array has
// as many entries as the list. Each sale costs its own queries, so the caller's limit bounds the
// work.
std::string sales_json_text(db::Connection& db, const std::vector<SaleId>& ids) {
  std::string out = "[";
  for (auto id : ids) {
    if (out.size() > 1) out += ',';
    out += sale_json_text(db, id);
  }
  out += ']';
  return out;
}

// The SQL and its text values are built side by side: each text filter adds its placeholder and
// pushes its value in the same step. The store id is the one integer among the filters and is
// bound apart, between the channel and the rest, so its clause must stay directly after the
// channel's.
std::vector<SaleId> find_sales(db::Connection& db, const SaleQuery& query) {
  std::vector<std::string> texts{std::string(code(SaleChannel::Online))};
  std::string sql = query.online ? "SELECT id FROM sales WHERE channel = ?" : "SELECT id FROM sales WHERE channel <> ?";
  // A proforma is a quote of the back office, not a sale of the register; nor is a sale made before
  // go-live, entered for the record.
  sql += " AND (proforma_number IS NULL OR invoice_number IS NOT NULL) AND is_opening = 0";
  if (query.store_id) sql += " AND store_id = ?";
  if (query.status) {
    sql += " AND status = ?";
    texts.push_back(*query.status);
  }
  if (query.date_from) {
    sql += " AND created_at >= ?";
    texts.push_back(*query.date_from);
  }
  if (query.date_to) {
    // Strictly before the following day, so the whole of the last day counts: for the 31st, a sale
    // made that evening is below the bound of the 1st. SQLite's date() gives NULL for a text it
    // cannot read, and the comparison then matches no sale.
    sql += " AND created_at < date(?, '+1 day')";
    texts.push_back(*query.date_to);
  }
  // The id settles sales created at the same moment, so the order, and what the limit cuts off,
  // stays the same between calls.
  sql += " ORDER BY created_at DESC, id DESC LIMIT ?";
  db::Statement q(db, sql);
  // Counts placeholders in the order the SQL was put together. With all filters: channel 1, store
  // 2, status 3, from 4, to 5, limit 6; with date_to alone: channel 1, date 2, limit 3.
  int i = 0;
  q.bind(++i, texts.front());
  if (query.store_id) q.bind(++i, *query.store_id);
  for (std::size_t t = 1; t < texts.size(); ++t) q.bind(++i, texts[t]);
  q.bind(++i, query.limit);
  std::vector<SaleId> ids;
  while (q.step()) ids.push_back(q.get_int("id"));
  return ids;
}

// Status, amounts and pricing are left to the table's defaults.
SaleId insert_sale(db::Connection& db, std::int64_t store_id, SaleChannel channel, std::optional<std::int64_t> user,
                   const std::string& now) {
  db::Statement(db, "INSERT INTO sales (store_id, channel, user_id, created_at) VALUES (?, ?, ?, ?)")
      .bind_all(store_id, code(channel), user, now)
      .run();
  return db.last_insert_id();
}

// The receipt number is given when the order is placed, before any payment, and mark_fulfilled
// later leaves it in place. No user is recorded.
SaleId insert_online_order(db::Connection& db, std::int64_t store_id, std::optional<std::int64_t> customer_id,
                           const std::string& receipt_number, const std::string& now) {
  db::Statement(db,
                "INSERT INTO sales (store_id, channel, status, customer_id, receipt_number, created_at)"
                " VALUES (?, ?, ?, ?, ?, ?)")
      .bind_all(store_id, code(SaleChannel::Online), code(SaleStatus::AwaitingPayment), customer_id, receipt_number,
                now)
      .run();
  return db.last_insert_id();
}

// Copies store, channel, customer and pricing, but neither lines nor manual discount. The origin
// must exist: the SELECT supplies the row to insert, and without one last_insert_id would still
// tell of an earlier insert. Values are bound in placeholder order, so the user and the time come
// before the origin's id.
SaleId insert_sale_from(db::Connection& db, SaleId origin, std::optional<std::int64_t> user, const std::string& now) {
  db::Statement(
      db,
      "INSERT INTO sales (store_id, channel, user_id, customer_id, pricing_mode, customer_rate, origin_sale_id,"
      " created_at) SELECT store_id, channel, ?, customer_id, pricing_mode, customer_rate, id, ? FROM sales"
      " WHERE id = ?")
      .bind_all(user, now, origin)
      .run();
  return db.last_insert_id();
}

// Changes the status alone; a status that ends the sale goes through close_sale, which also stamps
// closed_at.
void set_status(db::Connection& db, SaleId id, SaleStatus status) {
  db::Statement(db, "UPDATE sales SET status = ? WHERE id = ?").bind_all(code(status), id).run();
}

void close_sale(db::Connection& db, SaleId id, SaleStatus status, const std::string& now,
                const std::optional<std::string>& refund_reason) {
  // The reason is stored only for a refund; with another status it is ignored and the column keeps
  // what it had.
  if (status == SaleStatus::Refunded)
    db::Statement(db, "UPDATE sales SET status = ?, closed_at = ?, refund_reason = ? WHERE id = ?")
        .bind_all(code(status), now, refund_reason, id)
        .run();
  else
    db::Statement(db, "UPDATE sales SET status = ?, closed_at = ? WHERE id = ?").bind_all(code(status), now, id).run();
}

// Leaves the stored totals alone: update_totals has to follow, and it reads the discount back from
// the table.
void set_manual_discount(db::Connection& db, SaleId id, Money amount) {
  db::Statement(db, "UPDATE sales SET manual_discount = ? WHERE id = ?").bind_all(amount, id).run();
}

// Customer, mode and rate change together so that a rate never outlives the customer it came with;
// a null customer clears the link. Line prices and totals stay as they are until they are
// recomputed.
void set_sale_customer(db::Connection& db, SaleId id, std::optional<std::int64_t> customer_id,
                       const std::string& pricing_mode, std::int64_t rate) {
  db::Statement(db, "UPDATE sales SET customer_id = ?, pricing_mode = ?, customer_rate = ? WHERE id = ?")
      .bind_all(customer_id, pricing_mode, rate, id)
      .run();
}

// Does not check for duplicates; invoice_number_taken answers that beforehand. Once a number is
// set, a sale that also has a proforma number starts to appear in find_sales.
void set_invoice_number(db::Connection& db, SaleId id, const std::string& number) {
  db::Statement(db, "UPDATE sales SET invoice_number = ? WHERE id = ?").bind_all(number, id).run();
}

// Kept in the column of the documents' invoice token: a back-office invoice is checked out by the
// register's checkout, so a sale has one token for its ticket or invoice.
std::optional<std::string> verification_token(db::Connection& db, SaleId id) {
  // A missing sale and a sale without a token both answer nullopt.
  db::Statement q(db, "SELECT invoice_token FROM sales WHERE id = ?");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return q.get_optional_text("invoice_token");
}

void set_verification_token(db::Connection& db, SaleId id, const std::string& token) {
  db::Statement(db, "UPDATE sales SET invoice_token = ? WHERE id = ?").bind_all(token, id).run();
}

// The sale itself is left out of the search, so giving it again the number it already has is not a
// clash.
bool invoice_number_taken(db::Connection& db, const std::string& number, SaleId other_than) {
  db::Statement q(db, "SELECT 1 FROM sales WHERE invoice_number = ? AND id <> ?");
  q.bind_all(number, other_than);
  return q.step();
}

// One UPDATE sets the status together with receipt, stock mode, points, session and time, so no
// reader sees a paid sale without its receipt number. A null session is written as null, replacing
// an earlier one.
void mark_paid(db::Connection& db, SaleId id, const std::string& receipt_number, StockMode stock_mode,
               std::int64_t points, std::optional<std::int64_t> cash_session_id, const std::string& now) {
  db::Statement(db,
                "UPDATE sales SET status = ?, receipt_number = ?, stock_mode = ?, loyalty_points_earned = ?,"
                " cash_session_id = ?, paid_at = ? WHERE id = ?")
      .bind_all(code(SaleStatus::Paid), receipt_number, code(stock_mode), points, cash_session_id, now, id)
      .run();
}

void mark_booked_after_close(db::Connection& db, SaleId id) {
  db::Statement(db, "UPDATE sales SET booked_after_close = 1 WHERE id = ?").bind(1, id).run();
}

// Unlike mark_paid, keeps the sale's receipt number, points and cash session untouched.
void mark_fulfilled(db::Connection& db, SaleId id, const std::string& now) {
  db::Statement(db, "UPDATE sales SET status = ?, stock_mode = ?, paid_at = ? WHERE id = ?")
      .bind_all(code(SaleStatus::Paid), code(StockMode::AtCheckout), now, id)
      .run();
}

// Sets the delivered quantity instead of adding to it, so a second call changes nothing. With
// misc_only, lines holding goods keep their count and remain to be handed over. Stock is not moved
// here.
void deliver_all(db::Connection& db, SaleId id, bool misc_only) {
  db::Statement(db, misc_only ? "UPDATE sale_items SET delivered_qty = quantity WHERE sale_id = ? AND is_misc = 1"
                              : "UPDATE sale_items SET delivered_qty = quantity WHERE sale_id = ?")
      .bind(1, id)
      .run();
}

// Added inside the UPDATE, on the stored value: 3 already delivered and 2 more make 5. Nothing
// caps it at the ordered quantity and a repeated call counts twice, so the caller checks the
// remainder first.
void add_delivered(db::Connection& db, std::int64_t item_id, Quantity quantity) {
  db::Statement(db, "UPDATE sale_items SET delivered_qty = delivered_qty + ? WHERE id = ?")
      .bind_all(quantity, item_id)
      .run();
}

// The payer owes if one is set, otherwise the customer. With customer 4 and no payer, or payer 4,
// the party is 4 and the project is kept; with payer 7 the party is 7 and the project is null. A
// missing sale gives an empty party.
CreditParty credit_party(db::Connection& db, SaleId id) {
  // A sub-account is the billed customer's: another payer's account has none of it.
  db::Statement q(db,
                  "SELECT COALESCE(payer_customer_id, customer_id) AS party, CASE WHEN payer_customer_id IS NULL OR"
                  " payer_customer_id = customer_id THEN project_id END AS project_id FROM sales WHERE id = ?");
  q.bind(1, id);
  if (!q.step()) return {};
  return {q.get_optional_int("party"), q.get_optional_int("project_id")};
}

// A session is open while closed_at is null. The first match is taken without an order, which
// relies on a user having at most one open session.
std::optional<std::int64_t> open_session_of(db::Connection& db, std::int64_t user_id) {
  db::Statement q(db, "SELECT id FROM cash_sessions WHERE user_id = ? AND closed_at IS NULL");
  q.bind(1, user_id);
  if (!q.step()) return std::nullopt;
  return q.get_int("id");
}

// Missing rows are no error: the fields concerned keep their defaults. The legal name falls back
// to the trading name, and concat_ws skips nulls, so a store with only a city prints it without a
// leading comma.
DocumentHeader document_header(db::Connection& db, std::int64_t store_id) {
  DocumentHeader h;
  {
    db::Statement q(db, "SELECT name, COALESCE(legal_name, name) AS legal_name FROM tenant WHERE id = 1");
    if (q.step()) {
      h.business = q.get_text("name");
      h.legal_name = q.get_text("legal_name");
    }
  }
  db::Statement q(
      db,
      "SELECT name, concat_ws(', ', address, city) AS address, COALESCE(phone, '') AS phone FROM stores WHERE id = ?");
  q.bind(1, store_id);
  if (q.step()) {
    h.store = q.get_text("name");
    h.address = q.get_text("address");
    h.phone = q.get_text("phone");
  }
  return h;
}

std::optional<std::string> customer_full_name(db::Connection& db, std::int64_t customer_id) {
  db::Statement q(db, "SELECT full_name FROM customers WHERE id = ?");
  q.bind(1, customer_id);
  if (!q.step()) return std::nullopt;
  return q.get_text("full_name");
}

}  // namespace zelko::pos
