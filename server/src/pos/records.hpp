#pragma once

// Sale rows ↔ JSON, and the writes that several calls share: totals, stock, treasury, loyalty.

#include "core/money.hpp"
#include "core/result.hpp"
#include "db/database.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace zelko::pos {

using SaleId = std::int64_t;

struct SaleRow {
  std::int64_t id = 0;
  std::int64_t store_id = 0;
  std::string channel;
  std::string status;
  std::optional<std::string> receipt_number;
  std::optional<std::string> invoice_number;
  std::optional<std::int64_t> customer_id;
  std::string pricing_mode;
  std::int64_t customer_rate = 0;
  std::optional<Money> manual_discount;
  Money subtotal, discount, total, paid;
  std::string stock_mode;
  std::int64_t loyalty_points_earned = 0;
  std::optional<std::int64_t> cash_session_id;
  std::string created_at;
  std::optional<std::string> paid_at;
  Money balance_due() const { return total > paid ? total - paid : Money(); }
};

struct ItemRow {
  std::int64_t id = 0;
  std::optional<std::int64_t> variant_id;
  std::optional<std::int64_t> packaging_id;
  Quantity packaging_factor = Quantity::from_units(1);
  std::string label;
  Quantity quantity;
  Money unit_price, unit_display_price, floor_price, line_total;
  bool is_misc = false;
  bool negotiated = false;
  Quantity delivered;
  Quantity returned;
  std::optional<std::int64_t> expense_category_id;
  std::optional<Money> expense_amount;
  std::optional<std::int64_t> expense_account_id;
  std::optional<std::string> expense_note;
};

struct PaymentRow {
  std::int64_t id = 0;
  std::string method;
  Money amount;
  Money change;
  std::string status;
  std::optional<std::string> external_reference;
};

// 404 "Vente introuvable." for an unknown id (or an id that is not a number).
Result<SaleRow> load_sale(db::Connection& db, const std::string& id_text);
Result<SaleRow> load_sale(db::Connection& db, SaleId id);
std::vector<ItemRow> load_items(db::Connection& db, std::int64_t sale_id);
std::vector<PaymentRow> load_payments(db::Connection& db, std::int64_t sale_id);

// Recomputes subtotal, discount, total and paid from the lines and payments, and writes them.
void update_totals(db::Connection& db, std::int64_t sale_id);

nlohmann::json sale_json(db::Connection& db, const SaleRow& sale);
nlohmann::json sale_json(db::Connection& db, std::int64_t sale_id);
// A quantity as a JSON number: 2, 1.5.
nlohmann::json quantity_json(Quantity q);

// Stock leaves the sale's store for `units` of the variant (stock units); the movement names the sale.
void stock_out(db::Connection& db, std::int64_t store_id, std::int64_t variant_id, Quantity units,
               std::int64_t sale_id, std::optional<std::int64_t> user_id, const std::string& now);

// Posts a signed amount to a treasury account and moves its balance.
void post_ledger(db::Connection& db, std::int64_t account_id, Money amount, const std::string& label,
                 const std::string& source, std::int64_t sale_id, std::optional<std::int64_t> payment_id,
                 std::optional<std::int64_t> cash_session_id, std::optional<std::int64_t> user_id,
                 const std::string& now);

// The account that collects a payment method, if one does.
std::optional<std::int64_t> account_for_method(db::Connection& db, const std::string& method);

// The caller's open cash session, if any.
std::optional<std::int64_t> open_session_of(db::Connection& db, std::int64_t user_id);

}  // namespace zelko::pos
