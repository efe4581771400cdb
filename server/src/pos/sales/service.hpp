#pragma once

// The sale itself: opening it, its discount and customer, cancelling it and handing its goods over.

#include "core/money.hpp"
#include "core/result.hpp"
#include "db/database.hpp"
#include "pos/records.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace zelko::pos {

Result<SaleRow> open_sale(db::Connection& db, std::int64_t store_id, const std::string& channel,
                          std::optional<std::int64_t> user);
// The cashier's discount in place of the customer's rate; at most the lines' amount.
Result<SaleRow> set_discount(db::Connection& db, SaleId sale_id, Money amount);
// The customer (or none) and their prices: lines not negotiated are priced again.
Result<SaleRow> set_customer(db::Connection& db, SaleId sale_id, std::optional<std::int64_t> customer_id);
// An open sale without payments.
Result<SaleRow> cancel_sale(db::Connection& db, SaleId sale_id);
// Only a paid sale is handed over.
Status may_hand_over(const SaleRow& sale);
// Quantities handed over per line of a paid sale; the stock leaves now when it did not at checkout.
Result<SaleRow> hand_over(db::Connection& db, SaleId sale_id, const std::map<std::int64_t, Quantity>& handed,
                          std::optional<std::int64_t> user);

}  // namespace zelko::pos
