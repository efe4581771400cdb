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

constexpr const char* kPaidSales = "s.status = ?1 AND s.paid_at >= ?2 AND s.paid_at < ?3";

Money money_or_zero(const db::Statement& q, const char* column) {
  return q.get_optional_money(column).value_or(Money());
}

}  // namespace

Totals paid_totals(db::Connection& db, const Bounds& b) {
  db::Statement q(db, std::string("SELECT COUNT(*) AS n, COALESCE(SUM(s.total_amount), 0) AS revenue,"
                                  " COALESCE(SUM(s.vat_amount), 0) AS vat FROM sales s WHERE ") +
                          kPaidSales);
  q.bind_all(code(SaleStatus::Paid), b.lower, b.upper);
  Totals t;
  if (q.step()) {
    t.count = q.get_int("n");
    t.revenue = q.get_money("revenue");
    t.vat = q.get_money("vat");
  }
  return t;
}

std::vector<DayRow> paid_by_day(db::Connection& db, const Bounds& b) {
  db::Statement q(db, std::string("SELECT substr(s.paid_at, 1, 10) AS day, COUNT(*) AS n,"
                                  " SUM(s.total_amount) AS revenue FROM sales s WHERE ") +
                          kPaidSales + " GROUP BY day ORDER BY day");
  q.bind_all(code(SaleStatus::Paid), b.lower, b.upper);
  std::vector<DayRow> out;
  while (q.step()) out.push_back({q.get_text("day"), q.get_int("n"), q.get_money("revenue")});
  return out;
}

void each_paid_line(db::Connection& db, const Bounds& b, const std::function<void(const CountedLine&)>& visit) {
  db::Statement q(db, std::string("SELECT i.variant_id, i.is_misc, i.line_total, i.quantity, i.packaging_factor,"
                                  " COALESCE(v.cost_price, 0) AS cost_price, i.expense_amount"
                                  " FROM sales s JOIN sale_items i ON i.sale_id = s.id"
                                  " LEFT JOIN variants v ON v.id = i.variant_id WHERE ") +
                          kPaidSales);
  q.bind_all(code(SaleStatus::Paid), b.lower, b.upper);
  while (q.step())
    visit({q.get_optional_int("variant_id"), q.get_bool("is_misc"), q.get_money("line_total"),
           q.get_quantity("quantity"), q.get_quantity("packaging_factor"), q.get_money("cost_price"),
           q.get_optional_money("expense_amount")});
}

std::vector<Group> paid_by_method(db::Connection& db, const Bounds& b) {
  db::Statement q(db, std::string("SELECT p.method AS code, COUNT(*) AS n, SUM(p.amount - p.change_given) AS amount"
                                  " FROM sales s JOIN sale_payments p ON p.sale_id = s.id WHERE ") +
                          kPaidSales + " GROUP BY p.method ORDER BY amount DESC, p.method");
  q.bind_all(code(SaleStatus::Paid), b.lower, b.upper);
  std::vector<Group> out;
  while (q.step()) out.push_back({q.get_optional_text("code"), q.get_int("n"), money_or_zero(q, "amount")});
  return out;
}

std::vector<Group> paid_by_channel(db::Connection& db, const Bounds& b) {
  db::Statement q(db, std::string("SELECT s.channel AS code, COUNT(*) AS n, SUM(s.total_amount) AS amount"
                                  " FROM sales s WHERE ") +
                          kPaidSales + " GROUP BY s.channel ORDER BY amount DESC, s.channel");
  q.bind_all(code(SaleStatus::Paid), b.lower, b.upper);
  std::vector<Group> out;
  while (q.step()) out.push_back({q.get_optional_text("code"), q.get_int("n"), money_or_zero(q, "amount")});
  return out;
}

std::vector<ProductRow> top_products(db::Connection& db, const Bounds& b, int limit) {
  // A line's quantity in stock units, rounded as its stock movement was.
  db::Statement q(db, std::string("SELECT p.name AS product, v.name AS variant, t.quantity, t.revenue FROM ("
                                  " SELECT i.variant_id, SUM((i.quantity * i.packaging_factor + 500) / 1000)"
                                  " AS quantity, SUM(i.line_total) AS revenue"
                                  " FROM sales s JOIN sale_items i ON i.sale_id = s.id WHERE ") +
                          kPaidSales +
                          " AND i.is_misc = 0 AND i.variant_id IS NOT NULL GROUP BY i.variant_id) t"
                          " JOIN variants v ON v.id = t.variant_id JOIN products p ON p.id = v.product_id"
                          " ORDER BY t.revenue DESC, p.name, v.id LIMIT ?4");
  q.bind_all(code(SaleStatus::Paid), b.lower, b.upper, static_cast<std::int64_t>(limit));
  std::vector<ProductRow> out;
  while (q.step())
    out.push_back(
        {q.get_text("product"), q.get_optional_text("variant"), q.get_quantity("quantity"), q.get_money("revenue")});
  return out;
}

std::vector<CityRow> paid_by_city(db::Connection& db, const Bounds& b, const std::string& no_city) {
  db::Statement q(
      db, std::string("SELECT COALESCE(NULLIF(TRIM(st.city), ''), ?4) AS city, COUNT(*) AS stores,"
                      " COALESCE(SUM(d.n), 0) AS n, COALESCE(SUM(d.revenue), 0) AS revenue"
                      " FROM stores st LEFT JOIN (SELECT s.store_id, COUNT(*) AS n,"
                      " SUM(s.total_amount) AS revenue FROM sales s WHERE ") +
              kPaidSales +
              " GROUP BY s.store_id) d ON d.store_id = st.id"
              " WHERE (st.is_active = 1 AND st.is_virtual = 0) OR d.n > 0 GROUP BY 1 ORDER BY revenue DESC, city");
  q.bind_all(code(SaleStatus::Paid), b.lower, b.upper, no_city);
  std::vector<CityRow> out;
  while (q.step()) out.push_back({q.get_text("city"), q.get_int("stores"), q.get_int("n"), q.get_money("revenue")});
  return out;
}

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
  db::Statement q(db, "SELECT COUNT(*) AS n FROM stock_levels WHERE threshold > 0 AND quantity <= threshold");
  return q.step() ? q.get_int("n") : 0;
}

MoneyTotal credit_outstanding(db::Connection& db) {
  MoneyTotal sum;
  db::Statement q(db, "SELECT credit_balance FROM customers WHERE credit_balance > 0");
  while (q.step()) sum.add(q.get_money("credit_balance"));
  return sum;
}

// ---- the files -------------------------------------------------------------------------------------

void each_sale_document(db::Connection& db, const OpenBounds& b,
                        const std::function<bool(const SaleDocument&)>& visit) {
  // A sale's own charges and credits, not those of an order it may belong to; only a customer's
  // sale can have any.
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
      " WHERE s.paid_at >= ?3 AND s.paid_at < ?4 AND s.status IN (?1, ?2) ORDER BY s.paid_at, s.id");
  q.bind_all(code(SaleStatus::Paid), code(SaleStatus::Refunded), lower_of(b), upper_of(b),
             customers::code(customers::EntryType::Charge), customers::code(customers::EntryType::Refund));
  while (q.step()) {
    SaleDocument d{q.get_text("paid_at"),       q.get_optional_text("number"),  q.get_optional_text("customer"),
                   q.get_text("store"),         q.get_text("channel"),          q.get_text("status"),
                   q.get_money("total_amount"), q.get_money("discount_amount"), q.get_money("vat_amount"),
                   q.get_money("charged"),      q.get_money("allocated"),       q.get_money("credited")};
    if (!visit(d)) return;
  }
}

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

void each_ledger_row(db::Connection& db, const OpenBounds& b, const std::function<bool(const LedgerRow&)>& visit) {
  db::Statement q(db,
                  "SELECT e.id, e.entry_date, a.kind, a.name AS account, e.currency_code, e.piece_type, e.amount,"
                  " e.receipt_number, e.reference, e.note, c.syscohada_account, c.name AS category"
                  " FROM ledger_entries e JOIN treasury_accounts a ON a.id = e.account_id"
                  " LEFT JOIN expenses x ON x.id = e.expense_id LEFT JOIN expense_categories c ON c.id = x.category_id"
                  " WHERE e.entry_date >= ?1 AND e.entry_date < ?2 ORDER BY e.entry_date, e.id");
  q.bind_all(lower_of(b), upper_of(b));
  while (q.step()) {
    LedgerRow r;
    r.id = q.get_int("id");
    r.entry_date = q.get_text("entry_date");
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
  q.bind_all(suppliers::code(suppliers::InvoiceStatus::Open), suppliers::code(suppliers::InvoiceStatus::PartiallyPaid));
  while (q.step()) {
    SupplierDebt d{q.get_text("name"), q.get_optional_text("phone"), q.get_money("balance"),
                   q.get_optional_text("oldest_due")};
    if (!visit(d)) return;
  }
}

}  // namespace zelko::reports
