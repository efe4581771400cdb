#include "pos/records.hpp"

#include "http/body.hpp"
#include "pos/rules.hpp"

namespace zelko::pos {

namespace {

constexpr const char* kSaleColumns =
    "id, store_id, channel, status, receipt_number, invoice_number, customer_id, pricing_mode, customer_rate,"
    " manual_discount, subtotal, discount_amount, total_amount, paid_amount, stock_mode, loyalty_points_earned,"
    " cash_session_id, created_at, paid_at";

nlohmann::json text_or_null(const std::optional<std::string>& v) {
  return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

nlohmann::json id_or_null(const std::optional<std::int64_t>& v) {
  return v ? nlohmann::json(std::to_string(*v)) : nlohmann::json(nullptr);
}

}  // namespace

nlohmann::json quantity_json(Quantity q) {
  if (q.milli() % 1000 == 0) return q.milli() / 1000;
  return static_cast<double>(q.milli()) / 1000.0;
}

Result<SaleRow> load_sale(db::Connection& db, const std::string& id_text) {
  const auto id = http::parse_id(id_text);
  if (!id) return Error::not_found("Vente introuvable.");
  return load_sale(db, *id);
}

Result<SaleRow> load_sale(db::Connection& db, SaleId id) {
  db::Statement q(db, std::string("SELECT ") + kSaleColumns + " FROM sales WHERE id = ?");
  q.bind(1, id);
  if (!q.step()) return Error::not_found("Vente introuvable.");
  SaleRow s;
  s.id = q.get_int("id");
  s.store_id = q.get_int("store_id");
  s.channel = q.get_text("channel");
  s.status = q.get_text("status");
  s.receipt_number = q.get_optional_text("receipt_number");
  s.invoice_number = q.get_optional_text("invoice_number");
  s.customer_id = q.get_optional_int("customer_id");
  s.pricing_mode = q.get_text("pricing_mode");
  s.customer_rate = q.get_int("customer_rate");
  s.manual_discount = q.get_optional_money("manual_discount");
  s.subtotal = q.get_money("subtotal");
  s.discount = q.get_money("discount_amount");
  s.total = q.get_money("total_amount");
  s.paid = q.get_money("paid_amount");
  s.stock_mode = q.get_text("stock_mode");
  s.loyalty_points_earned = q.get_int("loyalty_points_earned");
  s.cash_session_id = q.get_optional_int("cash_session_id");
  s.created_at = q.get_text("created_at");
  s.paid_at = q.get_optional_text("paid_at");
  return s;
}

std::vector<ItemRow> load_items(db::Connection& db, std::int64_t sale_id) {
  db::Statement q(db,
                  "SELECT id, variant_id, packaging_id, packaging_factor, label, quantity, unit_price,"
                  " unit_display_price, floor_price, line_total, is_misc, negotiated, delivered_qty,"
                  " returned_qty, expense_category_id, expense_amount, expense_account_id, expense_note"
                  " FROM sale_items WHERE sale_id = ? ORDER BY id");
  q.bind(1, sale_id);
  std::vector<ItemRow> out;
  while (q.step()) {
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
    out.push_back(std::move(i));
  }
  return out;
}

std::vector<PaymentRow> load_payments(db::Connection& db, std::int64_t sale_id) {
  db::Statement q(db,
                  "SELECT id, method, amount, change_given, status, external_reference FROM sale_payments"
                  " WHERE sale_id = ? ORDER BY id");
  q.bind(1, sale_id);
  std::vector<PaymentRow> out;
  while (q.step())
    out.push_back({q.get_int("id"), q.get_text("method"), q.get_money("amount"), q.get_money("change_given"),
                   q.get_text("status"), q.get_optional_text("external_reference")});
  return out;
}

void update_totals(db::Connection& db, std::int64_t sale_id) {
  std::vector<Money> lines, payments;
  {
    db::Statement q(db, "SELECT line_total FROM sale_items WHERE sale_id = ?");
    q.bind(1, sale_id);
    while (q.step()) lines.push_back(q.get_money("line_total"));
  }
  {
    db::Statement q(db, "SELECT amount FROM sale_payments WHERE sale_id = ?");
    q.bind(1, sale_id);
    while (q.step()) payments.push_back(q.get_money("amount"));
  }
  std::optional<Money> manual;
  std::int64_t rate = 0;
  {
    db::Statement q(db, "SELECT manual_discount, customer_rate FROM sales WHERE id = ?");
    q.bind(1, sale_id);
    if (q.step()) {
      manual = q.get_optional_money("manual_discount");
      rate = q.get_int("customer_rate");
    }
  }
  const auto t = compute_totals(lines, manual, rate, payments);
  db::Statement(db,
                "UPDATE sales SET subtotal = ?, discount_amount = ?, total_amount = ?, paid_amount = ? WHERE id = ?")
      .bind_all(t.subtotal, t.discount, t.total, t.paid, sale_id)
      .run();
}

nlohmann::json sale_json(db::Connection& db, const SaleRow& s) {
  nlohmann::json customer_name = nullptr, points = nullptr;
  if (s.customer_id) {
    db::Statement q(db, "SELECT full_name, loyalty_points FROM customers WHERE id = ?");
    q.bind(1, *s.customer_id);
    if (q.step()) {
      customer_name = q.get_text("full_name");
      points = q.get_int("loyalty_points");
    }
  }
  nlohmann::json items = nlohmann::json::array();
  Quantity ordered, delivered;
  bool fully = true;
  for (const auto& i : load_items(db, s.id)) {
    const Quantity remaining = i.quantity > i.delivered ? i.quantity - i.delivered : Quantity();
    ordered = ordered + i.quantity;
    delivered = delivered + i.delivered;
    if (!remaining.is_zero()) fully = false;
    items.push_back({{"id", std::to_string(i.id)},
                     {"variant_id", id_or_null(i.variant_id)},
                     {"label", i.label},
                     {"quantity", quantity_json(i.quantity)},
                     {"packaging_id", id_or_null(i.packaging_id)},
                     {"unit_price", i.unit_price.to_string()},
                     {"unit_display_price", i.unit_display_price.to_string()},
                     {"line_total", i.line_total.to_string()},
                     {"is_misc", i.is_misc},
                     {"delivered_qty", quantity_json(i.delivered)},
                     {"remaining_qty", quantity_json(remaining)},
                     {"returned_qty", quantity_json(i.returned)}});
  }
  nlohmann::json payments = nlohmann::json::array();
  for (const auto& p : load_payments(db, s.id))
    payments.push_back({{"id", std::to_string(p.id)},
                        {"method", p.method},
                        {"amount", p.amount.to_string()},
                        {"status", p.status},
                        {"external_reference", text_or_null(p.external_reference)}});
  bool has_returns = false;
  {
    db::Statement q(db, "SELECT 1 FROM sale_items WHERE sale_id = ? AND returned_qty > 0 LIMIT 1");
    q.bind(1, s.id);
    has_returns = q.step();
  }
  // What the returns have credited: once it reaches the total there is nothing left to refund.
  Money returned_amount;
  if (has_returns) {
    db::Statement q(db, "SELECT COALESCE(SUM(total_amount), 0) AS credited FROM sale_returns WHERE sale_id = ?");
    q.bind(1, s.id);
    if (q.step()) returned_amount = q.get_money("credited");
  }
  // Share handed over, in whole per cent, rounded down so 100 means everything.
  std::int64_t pct = ordered.milli() > 0 ? delivered.milli() * 100 / ordered.milli() : 0;
  if (items.empty()) fully = false;
  return {
      {"id", std::to_string(s.id)},
      {"store_id", std::to_string(s.store_id)},
      {"status", s.status},
      {"channel", s.channel},
      {"receipt_number", text_or_null(s.receipt_number)},
      {"invoice_number", text_or_null(s.invoice_number)},
      {"created_at", s.created_at},
      {"paid_at", text_or_null(s.paid_at)},
      {"customer_id", id_or_null(s.customer_id)},
      {"customer_name", customer_name},
      {"customer_loyalty_points", points},
      {"pricing_mode", s.pricing_mode},
      {"subtotal", s.subtotal.to_string()},
      {"discount_amount", s.discount.to_string()},
      {"total_amount", s.total.to_string()},
      {"paid_amount", s.paid.to_string()},
      {"balance_due", s.balance_due().to_string()},
      {"stock_mode", s.stock_mode},
      {"fully_delivered", fully},
      {"delivery_pct", pct},
      {"has_returns", has_returns},
      {"returned_amount", returned_amount.to_string()},
      {"loyalty_points_earned", s.loyalty_points_earned},
      {"items", items},
      {"payments", payments},
  };
}

nlohmann::json sale_json(db::Connection& db, std::int64_t sale_id) {
  auto s = load_sale(db, std::to_string(sale_id));
  return s ? sale_json(db, s.value()) : nlohmann::json(nullptr);
}

void stock_out(db::Connection& db, std::int64_t store_id, std::int64_t variant_id, Quantity units,
               std::int64_t sale_id, std::optional<std::int64_t> user_id, const std::string& now) {
  if (units.is_zero()) return;
  // A till never stops a sale over a count: the level may go below 0 until the next inventory.
  db::Statement(db,
                "INSERT INTO stock_levels (store_id, variant_id, quantity) VALUES (?, ?, ?)"
                " ON CONFLICT (store_id, variant_id) DO UPDATE SET quantity = quantity + excluded.quantity")
      .bind_all(store_id, variant_id, -units.milli())
      .run();
  db::Statement(db,
                "INSERT INTO stock_movements (store_id, variant_id, kind, quantity, reference, user_id, created_at)"
                " VALUES (?, ?, 'sale', ?, ?, ?, ?)")
      .bind_all(store_id, variant_id, -units.milli(), std::to_string(sale_id), user_id, now)
      .run();
}

void post_ledger(db::Connection& db, std::int64_t account_id, Money amount, const std::string& label,
                 const std::string& source, std::int64_t sale_id, std::optional<std::int64_t> payment_id,
                 std::optional<std::int64_t> cash_session_id, std::optional<std::int64_t> user_id,
                 const std::string& now) {
  if (amount.is_zero()) return;
  db::Statement(db,
                "INSERT INTO ledger_entries (account_id, amount, label, source, sale_id, payment_id, cash_session_id,"
                " user_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(account_id, amount, label, source, sale_id, payment_id, cash_session_id, user_id, now)
      .run();
  db::Statement(db, "UPDATE treasury_accounts SET current_balance = current_balance + ? WHERE id = ?")
      .bind_all(amount, account_id)
      .run();
}

std::optional<std::int64_t> account_for_method(db::Connection& db, const std::string& method) {
  db::Statement q(db, "SELECT id FROM treasury_accounts WHERE payment_method_key = ? AND is_active = 1");
  q.bind(1, method);
  if (!q.step()) return std::nullopt;
  return q.get_int(0);
}

std::optional<std::int64_t> open_session_of(db::Connection& db, std::int64_t user_id) {
  db::Statement q(db, "SELECT id FROM cash_sessions WHERE user_id = ? AND closed_at IS NULL");
  q.bind(1, user_id);
  if (!q.step()) return std::nullopt;
  return q.get_int(0);
}

}  // namespace zelko::pos
