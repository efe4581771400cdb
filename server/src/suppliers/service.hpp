#pragma once

// Purchasing's operations: suppliers and their codes, supplier invoices and the ledger, purchase
// orders from draft to reception. Each runs in the caller's transaction; a refusal writes nothing.

#include "core/result.hpp"
#include "db/database.hpp"
#include "suppliers/records.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelko::suppliers {

using User = std::optional<std::int64_t>;

// The fields a body carries; a creation needs the name.
Result<SupplierFields> read_supplier(const nlohmann::json& body, bool creating);
Result<std::int64_t> create_supplier(db::Connection& db, const SupplierFields& fields);
Status change_supplier(db::Connection& db, std::int64_t id, const SupplierFields& fields);
// Codes "FRS-0001"… to suppliers without one, oldest first, taken codes skipped; how many were given.
int assign_codes(db::Connection& db);

// Above 0 an open invoice "Solde d'ouverture", below 0 an advance.
Status opening_balance(db::Connection& db, std::int64_t supplier_id, const nlohmann::json& body);
Status add_invoice(db::Connection& db, std::int64_t supplier_id, const nlohmann::json& body);

// What was still owed at go-live, entered by the history takeover: an open invoice in GNF, marked as
// opening, in the supplier's account like any other, so that later payments settle it oldest first.
struct OpeningInvoice {
  Money amount;  // above 0
  std::string invoice_date;
  std::optional<std::string> number;
};
Status add_opening_invoice(db::Connection& db, std::int64_t supplier_id, const OpeningInvoice& invoice);

// An order partly received at go-live, entered by the history takeover. What already came is in the
// opening inventory and in the debt: it is neither moved into stock nor billed again.
struct OpeningOrderLine {
  std::int64_t variant_id = 0;
  Quantity quantity;               // above 0
  Quantity received;               // 0 up to `quantity`
  std::optional<Money> unit_cost;  // GNF per base unit; none: the variant's cost price
};
struct OpeningOrder {
  std::int64_t store_id = 0;
  std::optional<std::string> supplier_reference, expected_date;
  std::vector<OpeningOrderLine> lines;  // at least one, one per variant
};
// Sent when nothing came yet, partly received otherwise; refused when everything came.
Result<std::int64_t> add_opening_order(db::Connection& db, std::int64_t supplier_id, const OpeningOrder& order,
                                       User user);
// Only an open invoice; an adjustment takes it back out of the balance.
Status cancel_invoice(db::Connection& db, std::int64_t invoice_id);

Result<std::int64_t> create_order(db::Connection& db, const nlohmann::json& body, User user);
Status change_order(db::Connection& db, std::int64_t order_id, const nlohmann::json& body);
Status send_order(db::Connection& db, std::int64_t order_id, const nlohmann::json& body);
Status cancel_order(db::Connection& db, std::int64_t order_id);
// Cumulative quantities received; the goods enter the order's store and the value received is billed.
Status receive_order(db::Connection& db, std::int64_t order_id, const nlohmann::json& body, User user);

// A payment, named by its idempotency key: the same key and body answer the payment made, another
// body is a conflict. It settles open invoices of its currency oldest first, the rest an advance; with
// an account, one outflow from it.
Result<std::int64_t> pay_supplier(db::Connection& db, std::int64_t supplier_id, const nlohmann::json& body, User user);

struct ForecastRow {
  std::int64_t store_id = 0, variant_id = 0;
  std::string label;
  Quantity on_hand;
  std::string daily_sales;
  std::optional<std::string> days_remaining;
  Quantity recommended;
  Money unit_cost;
  std::optional<std::int64_t> preferred_supplier_id;
};
// The suggestions above 0, of every store or one.
std::vector<ForecastRow> forecast(db::Connection& db, std::optional<std::int64_t> store_id = std::nullopt);
struct Reorder {
  std::vector<std::int64_t> orders;
  std::vector<ForecastRow> unassigned;
};
// One draft per preferred supplier of the store's suggestions; those without a supplier left aside.
Result<Reorder> auto_reorder(db::Connection& db, const nlohmann::json& body, User user);

}  // namespace zelko::suppliers
