/*
 * Runs the SQL behind the reports and hands typed rows to the caller, mostly one at a time through
 * a visitor, so that a long period need not sit in memory. The figures read paid sales, their
 * lines and their payments through one shared condition, and get names and costs in separate
 * lookups by id. The exports accept open bounds, and their visitors can stop the reading by
 * answering false. The functions share no state and open no snapshot themselves, so several calls
 * agree with each other only inside one held by the caller, as kept_day_reply does around its
 * build.
 */
#include "reports/records.hpp"

#include "customers/rules.hpp"
#include "pos/kinds.hpp"
#include "suppliers/rules.hpp"

namespace zelko::reports {

namespace {

using pos::SaleStatus;

// An open side of an export: every ISO text sorts at or after "" and before "~".
std::string lower_of(const OpenBounds& b) { return b.lower.value_or(""); }
std::string upper_of(const OpenBounds& b) { return b.upper.value_or("~"); }

// Any query using this must alias sales as `s` and bind the status, lower and upper bounds as the
// first three parameters. A bare day sorts before every timestamp of that day, so 1 May and 1 June
// as bounds take the whole of May and nothing of June. A sale with no paid_at fails the
// comparison, which also lets SQLite use the indexes limited to rows where paid_at is set.
constexpr const char* kPaidSales = "s.status = ?1 AND s.paid_at >= ?2 AND s.paid_at < ?3";

}  // namespace

// The columns read here are all in the sales_paid_figures index. Adding one that is not would send
// SQLite to the table for each sale of the period.
void each_paid_sale(db::Connection& db, const Bounds& b, const std::function<void(const PaidSale&)>& visit) {
  db::Statement q(db, std::string("SELECT substr(s.paid_at, 1, 10) AS day, s.store_id, s.channel, s.total_amount,"
                                  " s.vat_amount FROM sales s WHERE ") +
                          kPaidSales);
  q.bind_all(code(SaleStatus::Paid), b.lower, b.upper);
  // Each name found once: a window's rows are many, and each lookup asks SQLite for the names again.
  const int day = q.column("day"), store = q.column("store_id"), channel = q.column("channel"),
            total = q.column("total_amount"), vat = q.column("vat_amount");
  // One object serves the whole pass and is overwritten at each step, so a visitor must copy what
  // it wants to keep.
  PaidSale row;
  while (q.step()) {
    row.day = q.get_text(day);
    row.store_id = q.get_int(store);
    row.channel = q.get_text(channel);
    row.total = q.get_money(total);
    row.vat = q.get_money(vat);
    visit(row);
  }
}

// Visits once per line, so a sale with three lines gives three calls and a sale without lines
// gives none. As with the sales, a new column must also go into the index, here
// sale_items_figures, or the table is read as well.
void each_paid_line(db::Connection& db, const Bounds& b, const std::function<void(const CountedLine&)>& visit) {
  db::Statement q(db, std::string("SELECT i.variant_id, i.is_misc, i.line_total, i.quantity, i.packaging_factor,"
                                  " i.expense_amount FROM sales s JOIN sale_items i ON i.sale_id = s.id WHERE ") +
                          kPaidSales);
  q.bind_all(code(SaleStatus::Paid), b.lower, b.upper);
  const int variant = q.column("variant_id"), misc = q.column("is_misc"), total = q.column("line_total"),
            quantity = q.column("quantity"), factor = q.column("packaging_factor"),
            expense = q.column("expense_amount");
  // The variant and the expense stay empty when the row has none, so a visitor must test them
  // before use.
  while (q.step())
    visit({q.get_optional_int(variant), q.get_int(misc) != 0, q.get_money(total), q.get_quantity(quantity),
           q.get_quantity(factor), q.get_optional_money(expense)});
}

// An id given twice yields one entry and an unknown id yields none, so look results up with find
// rather than assume a cost is there.
std::unordered_map<std::int64_t, Money> cost_prices(db::Connection& db, const std::vector<std::int64_t>& ids) {
  std::unordered_map<std::int64_t, Money> out;
  if (ids.empty()) return out;
  db::Statement q(db, "SELECT id, cost_price FROM variants WHERE id IN (SELECT value FROM json_each(?))");
  // The ids travel as one JSON text: 3 and 7 become "[3,7]", which json_each turns back into two
  // rows. The statement keeps a single parameter however long the list is.
  q.bind(1, nlohmann::json(ids).dump());
  while (q.step()) out.emplace(q.get_int("id"), q.get_money("cost_price"));
  return out;
}

// Visits once per payment, so a sale settled in two ways gives two calls. The net is what stayed
// in the shop: 50 000 handed over with 12 000 given back counts as 38 000.
void each_paid_payment(db::Connection& db, const Bounds& b, const std::function<void(const PaidAmount&)>& visit) {
  db::Statement q(db, std::string("SELECT p.method, p.amount - p.change_given AS net"
                                  " FROM sales s JOIN sale_payments p ON p.sale_id = s.id WHERE ") +
                          kPaidSales);
  q.bind_all(code(SaleStatus::Paid), b.lower, b.upper);
  const int method = q.column("method"), net = q.column("net");
  // Reused for every payment, so the reference given to the visitor is good only during the call.
  PaidAmount row;
  while (q.step()) {
    row.method = q.get_text(method);
    row.net = q.get_money(net);
    visit(row);
  }
}

// The rows come in no set order, not that of `ids`, and repeated ids give one row. Match them by
// id, never by position.
std::vector<VariantName> variant_names(db::Connection& db, const std::vector<std::int64_t>& ids) {
  std::vector<VariantName> out;
  if (ids.empty()) return out;
  db::Statement q(db,
                  "SELECT v.id, p.name AS product, v.name AS variant FROM variants v"
                  " JOIN products p ON p.id = v.product_id WHERE v.id IN (SELECT value FROM json_each(?))");
  q.bind(1, nlohmann::json(ids).dump());
  while (q.step()) out.push_back({q.get_int("id"), q.get_text("product"), q.get_optional_text("variant")});
  return out;
}

std::vector<StoreCity> store_cities(db::Connection& db, const std::string& no_city) {
  // A city that is NULL, empty or only spaces becomes `no_city`, and surrounding spaces are
  // trimmed from the others, so that they group together. Stores that are not listed are returned
  // too, with the flag false, because past sales may still refer to them.
  db::Statement q(db,
                  "SELECT id, COALESCE(NULLIF(TRIM(city), ''), ?) AS city,"
                  " is_active = 1 AND is_virtual = 0 AS listed FROM stores");
  q.bind(1, no_city);
  std::vector<StoreCity> out;
  while (q.step()) out.push_back({q.get_int("id"), q.get_text("city"), q.get_bool("listed")});
  return out;
}

// The shortfall decides the order: 2 left for a threshold of 10 (8 short) comes before 4 left for
// a threshold of 5 (1 short). The conditions and the subtraction are written as in the
// stock_levels_low index; changing them here alone can keep SQLite from using it.
std::vector<LowLevel> low_levels(db::Connection& db, int limit) {
  db::Statement q(db,
                  "SELECT p.name AS product, v.name AS variant, l.quantity, l.threshold FROM stock_levels l"
                  " JOIN variants v ON v.id = l.variant_id JOIN products p ON p.id = v.product_id"
                  " WHERE l.threshold > 0 AND l.quantity <= l.threshold"
                  " ORDER BY l.threshold - l.quantity DESC, p.name, v.id LIMIT ?");
  q.bind(1, static_cast<std::int64_t>(limit));
  std::vector<LowLevel> out;
  while (q.step())
    out.push_back({q.get_text("product"), q.get_optional_text("variant").value_or(""), q.get_quantity("quantity"),
                   q.get_quantity("threshold")});
  return out;
}

std::int64_t low_level_count(db::Connection& db) {
  // Keep this condition the same as in low_levels, so that the count and the list speak of the
  // same rows, and as in the stock_levels_low index.
  db::Statement q(db, "SELECT COUNT(*) AS n FROM stock_levels WHERE threshold > 0 AND quantity <= threshold");
  return q.step() ? q.get_int("n") : 0;
}

MoneyTotal credit_outstanding(db::Connection& db) {
  MoneyTotal sum;
  // Balances at or below 0 are left out rather than netted: 30 000 owed by one customer and -10
  // 000 on another make 30 000, not 20 000.
  db::Statement q(db, "SELECT credit_balance FROM customers WHERE credit_balance > 0");
  while (q.step()) sum.add(q.get_money("credit_balance"));
  return sum;
}

// ---- the files -------------------------------------------------------------------------------------

void each_sale_document(db::Connection& db, const OpenBounds& b,
                        const std::function<bool(const SaleDocument&)>& visit) {
  // A sale's own charges and credits, not those of an order it may belong to; only a customer's
  // sale can have any. The rows come in the order of the paid-time index (the "+" keeps the status
  // off the figures' index, which would have them sorted whole in memory first).
  db::Statement q(
      db,
      "SELECT s.paid_at, COALESCE(s.invoice_number, s.receipt_number) AS number, c.full_name AS customer,"
      " st.name AS store, s.channel, s.status, s.total_amount, s.discount_amount, s.vat_amount,"
      " CASE WHEN s.customer_id IS NULL THEN 0 ELSE COALESCE((SELECT SUM(e.amount) FROM customer_credit_entries e"
      "   WHERE e.sale_id = s.id AND e.entry_type = ?5 AND e.sales_order_id IS NULL"
      "   AND e.sales_order_invoice_id IS NULL), 0) END AS charged,"
      " CASE WHEN s.customer_id IS NULL THEN 0 ELSE -COALESCE((SELECT SUM(e.amount) FROM customer_credit_entries e"
      "   WHERE e.sale_id = s.id AND e.entry_type = ?6 AND e.sales_order_id IS NULL"
      "   AND e.sales_order_invoice_id IS NULL), 0) END AS credited,"
      " CASE WHEN s.customer_id IS NULL THEN 0 ELSE COALESCE((SELECT SUM(a.amount)"
      "   FROM customer_repayment_allocations a WHERE a.sale_id = s.id), 0) END AS allocated"
      " FROM sales s JOIN stores st ON st.id = s.store_id LEFT JOIN customers c ON c.id = s.customer_id"
      " WHERE s.paid_at >= ?3 AND s.paid_at < ?4 AND +s.status IN (?1, ?2) ORDER BY s.paid_at, s.id");
  // The values follow the parameter numbers, not the order in which they appear in the SQL:
  // statuses are 1 and 2, bounds 3 and 4, entry types 5 and 6. Refund entries are summed and then
  // negated by the query, so an entry of -20 000 gives 20 000 credited.
  q.bind_all(code(SaleStatus::Paid), code(SaleStatus::Refunded), lower_of(b), upper_of(b),
             customers::code(customers::EntryType::Charge), customers::code(customers::EntryType::Refund));
  while (q.step()) {
    // The fields are filled by position, and SaleDocument has allocated before credited while the
    // SELECT has them the other way round. All three amounts are Money, so the compiler would not
    // notice a swap.
    SaleDocument d{q.get_text("paid_at"),       q.get_optional_text("number"),  q.get_optional_text("customer"),
                   q.get_text("store"),         q.get_text("channel"),          q.get_text("status"),
                   q.get_money("total_amount"), q.get_money("discount_amount"), q.get_money("vat_amount"),
                   q.get_money("charged"),      q.get_money("allocated"),       q.get_money("credited")};
    if (!visit(d)) return;
  }
}

// Bounds apply to closed_at, not paid_at. A sale paid in May and refunded in June is thus among
// May's documents in each_sale_document and among June's refunds here.
void each_refund(db::Connection& db, const OpenBounds& b, const std::function<bool(const Refund&)>& visit) {
  db::Statement q(db,
                  "SELECT s.closed_at, COALESCE(s.invoice_number, s.receipt_number) AS number,"
                  " c.full_name AS customer, s.total_amount, s.vat_amount FROM sales s"
                  " LEFT JOIN customers c ON c.id = s.customer_id"
                  " WHERE s.status = ?1 AND s.closed_at >= ?2 AND s.closed_at < ?3 ORDER BY s.closed_at, s.id");
  q.bind_all(code(SaleStatus::Refunded), lower_of(b), upper_of(b));
  while (q.step()) {
    Refund r{q.get_text("closed_at"), q.get_optional_text("number"), q.get_optional_text("customer"),
             q.get_money("total_amount"), q.get_money("vat_amount")};
    if (!visit(r)) return;
  }
}

// The inner join on credit_notes leaves out a return that has no credit note, while the customer
// may be missing. The sale's total and VAT are those of the whole sale, not of the returned part.
void each_return(db::Connection& db, const OpenBounds& b, const std::function<bool(const GoodsReturn&)>& visit) {
  db::Statement q(db,
                  "SELECT r.created_at, n.credit_note_number, c.full_name AS customer, r.total_amount AS returned,"
                  " s.total_amount AS sale_total, s.vat_amount AS sale_vat FROM sale_returns r"
                  " JOIN sales s ON s.id = r.sale_id JOIN credit_notes n ON n.id = r.credit_note_id"
                  " LEFT JOIN customers c ON c.id = s.customer_id"
                  " WHERE r.created_at >= ?1 AND r.created_at < ?2 AND r.total_amount > 0 ORDER BY r.created_at, r.id");
  q.bind_all(lower_of(b), upper_of(b));
  while (q.step()) {
    GoodsReturn r{q.get_text("created_at"), q.get_text("credit_note_number"), q.get_optional_text("customer"),
                  q.get_money("returned"),  q.get_money("sale_total"),        q.get_money("sale_vat")};
    if (!visit(r)) return;
  }
}

// Entries without an expense are kept by the left joins, with both expense fields empty. Entries
// of the same date follow their id, which keeps the order the same from one export to the next.
void each_ledger_row(db::Connection& db, const OpenBounds& b, const std::function<bool(const LedgerRow&)>& visit) {
  db::Statement q(db,
                  "SELECT e.id, e.entry_date, a.kind, a.name AS account, e.currency_code, e.piece_type, e.amount,"
                  " e.receipt_number, e.reference, e.note, c.syscohada_account, c.name AS category"
                  " FROM ledger_entries e JOIN treasury_accounts a ON a.id = e.account_id"
                  " LEFT JOIN expenses x ON x.id = e.expense_id LEFT JOIN expense_categories c ON c.id = x.category_id"
                  " WHERE e.entry_date >= ?1 AND e.entry_date < ?2 ORDER BY e.entry_date, e.id");
  q.bind_all(lower_of(b), upper_of(b));
  while (q.step()) {
    // Made anew for each row, so no optional text is carried over from the previous entry.
    LedgerRow r;
    r.id = q.get_int("id");
    r.entry_date = q.get_text("entry_date");
    // A kind the treasury rules don't recognise falls back to Other, so the movement still appears
    // in the export.
    r.kind = treasury::account_kind_of(q.get_text("kind")).value_or(treasury::AccountKind::Other);
    r.account = q.get_text("account");
    r.currency = q.get_text("currency_code");
    r.piece = treasury::piece_type_of(q.get_text("piece_type"));
    r.amount = q.get_money("amount");
    r.receipt_number = q.get_optional_text("receipt_number");
    r.reference = q.get_optional_text("reference");
    r.note = q.get_optional_text("note");
    r.expense_account = q.get_optional_text("syscohada_account");
    r.expense_category = q.get_optional_text("category");
    if (!visit(r)) return;
  }
}

// Takes no bounds, because it reads the balances as they stand now. Equal debts are ordered by
// name and then id.
void each_debtor(db::Connection& db, const std::function<bool(const Debtor&)>& visit) {
  db::Statement q(db,
                  "SELECT code, full_name, phone, credit_limit, credit_balance, payment_terms_days FROM customers"
                  " WHERE credit_balance > 0 ORDER BY credit_balance DESC, full_name, id");
  while (q.step()) {
    Debtor d{q.get_optional_text("code"), q.get_text("full_name"),       q.get_text("phone"),
             q.get_money("credit_limit"), q.get_money("credit_balance"), q.get_int("payment_terms_days")};
    if (!visit(d)) return;
  }
}

void each_supplier_debt(db::Connection& db, const std::function<bool(const SupplierDebt&)>& visit) {
  // An open invoice is due on its due date, or on its own date when it has none.
  db::Statement q(db,
                  "SELECT s.name, s.phone, s.balance, (SELECT MIN(COALESCE(i.due_date, i.invoice_date))"
                  " FROM supplier_invoices i WHERE i.supplier_id = s.id AND i.status IN (?1, ?2)) AS oldest_due"
                  " FROM suppliers s WHERE s.balance > 0"
                  " ORDER BY oldest_due IS NULL, oldest_due, s.name COLLATE NOCASE, s.id");
  // Only open and partly paid invoices count towards oldest_due. With one due on the 30th and
  // another with no due date but issued on the 12th, the 12th is kept. A supplier with a balance
  // but no such invoice has no date; SQLite would sort that NULL first, so the query orders on
  // "oldest_due IS NULL" beforehand to put it last.
  q.bind_all(suppliers::code(suppliers::InvoiceStatus::Open), suppliers::code(suppliers::InvoiceStatus::PartiallyPaid));
  while (q.step()) {
    SupplierDebt d{q.get_text("name"), q.get_optional_text("phone"), q.get_money("balance"),
                   q.get_optional_text("oldest_due")};
    if (!visit(d)) return;
  }
}

}  // namespace zelko::reports
