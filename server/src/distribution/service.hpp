#pragma once

// Customer orders: pricing and creation, confirmation, deliveries and their invoices, adjustment and
// cancellation, payments, refunds and repayments, and the figures every reply carries.

#include "core/money.hpp"
#include "core/result.hpp"
#include "core/role.hpp"
#include "db/database.hpp"
#include "distribution/records.hpp"
#include "distribution/rules.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelko::distribution {

struct LineInput {
  std::int64_t variant_id = 0;
  Quantity quantity;  // base units
  std::optional<std::int64_t> packaging_id;
  std::optional<Money> unit_price;  // per packaging when one is chosen; none: the server prices it
};
struct DiscountInput {
  invoicing::DiscountType type = invoicing::DiscountType::Percent;
  std::int64_t value = 0;  // hundredths of a per cent or of a franc
};
struct NewCustomer {
  std::string full_name;
  std::string phone;
};
struct OrderInput {
  std::optional<std::int64_t> customer_id;
  std::optional<NewCustomer> new_customer;
  std::int64_t store_id = 0;
  bool on_credit = false;
  std::optional<DiscountInput> discount;
  std::vector<LineInput> lines;
};
// The body's shape; `preview` reads only the lines and the discount. A French 400 or 422 per field.
Result<OrderInput> read_order(const nlohmann::json& body, bool preview);

// The lines priced, the discount spread into them and VAT counted, as creation would: nothing written.
struct PricedOrder {
  std::vector<ItemRow> items;
  Money subtotal, discount, total, vat;
  std::optional<std::int64_t> vat_rate;
};
Result<PricedOrder> price_order(db::Connection& db, const std::vector<LineInput>& lines,
                                const std::optional<DiscountInput>& discount);
nlohmann::json preview_json(const PricedOrder& priced);

struct Caller {
  std::optional<std::int64_t> user;
  Role role = Role::Manager;
};
// A quote. An agent orders only for a new customer on the mobile store of their tournée in progress.
Result<std::int64_t> create_order(db::Connection& db, const OrderInput& input, const Caller& caller,
                                  const std::string& now);

Result<OrderRow> find_order(db::Connection& db, std::string_view id_text);
Status confirm(db::Connection& db, std::int64_t order_id, const std::string& now);
Result<OrderRow> cancel(db::Connection& db, std::int64_t order_id, std::optional<std::int64_t> user,
                        const std::string& now);
Result<OrderRow> adjust(db::Connection& db, std::int64_t order_id, std::optional<std::int64_t> user,
                        const std::string& now);

struct DeliveryLineInput {
  std::int64_t item_id = 0;
  Quantity quantity;
};
struct DeliveryInput {
  std::vector<DeliveryLineInput> lines;
  std::optional<std::int64_t> employee_id;
};
Result<DeliveryInput> read_delivery(const nlohmann::json& body);
Result<std::int64_t> deliver(db::Connection& db, std::int64_t order_id, const DeliveryInput& input,
                             std::optional<std::int64_t> user, const std::string& now);
// Withdraws the distribution bonus of a delivery note once, while it is unpaid.
Status remove_bonus(db::Connection& db, std::string_view delivery_id_text);

// An invoice of every delivery note not invoiced yet; the invoice of the whole order.
Result<InvoiceRow> invoice_deliveries(db::Connection& db, std::int64_t order_id, const std::string& now);
Result<InvoiceRow> invoice_upfront(db::Connection& db, std::int64_t order_id, const std::string& now);

// Money in and out. Each body carries an `idempotency_key`: the same key with the same body answers
// as the first call did, with another body 409.
Status add_payment(db::Connection& db, std::int64_t order_id, const nlohmann::json& body,
                   std::optional<std::int64_t> user, const std::string& now);
Status refund(db::Connection& db, std::int64_t order_id, const nlohmann::json& body, std::optional<std::int64_t> user,
              const std::string& now);
Status repay(db::Connection& db, std::int64_t customer_id, const nlohmann::json& body, std::optional<std::int64_t> user,
             const std::string& now);

// A professional customer's open proforma becomes an order at its prices.
Result<std::int64_t> order_from_proforma(db::Connection& db, std::int64_t sale_id, bool on_credit,
                                         std::optional<std::int64_t> user, const std::string& now);

// Replies.
nlohmann::json order_json(db::Connection& db, const OrderRow& order, const std::string& now);
std::string orders_json_text(db::Connection& db, const std::string& now);
nlohmann::json settlement_json(db::Connection& db, const OrderRow& order);
nlohmann::json invoices_json(db::Connection& db, const OrderRow& order);
nlohmann::json invoice_json(db::Connection& db, const InvoiceRow& invoice);
nlohmann::json payments_json(db::Connection& db, const OrderRow& order);
nlohmann::json customer_invoices_json(db::Connection& db, std::int64_t customer_id);
nlohmann::json outstanding_json(db::Connection& db, const std::string& now);
nlohmann::json customers_json(db::Connection& db);

}  // namespace zelko::distribution
