#pragma once

// The sale itself: opening it, its discount and customer, cancelling it and handing its goods over.

#include "core/money.hpp"
#include "core/result.hpp"
#include "db/database.hpp"
#include "pos/records.hpp"
#include "pos/sale_state.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zelko::pos {

Result<SaleState> open_sale(db::Connection& db, std::int64_t store_id, const std::string& channel,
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
// The same on a sale and its lines already read (`may_hand_over` checked by the caller), in one pass:
// every line checked against what `items` leaves before anything is written, then the stock of all of
// them moved together and their delivered quantities added.
Status hand_over_items(db::Connection& db, const SaleRow& sale, const std::vector<ItemRow>& items,
                       const std::map<std::int64_t, Quantity>& handed, std::optional<std::int64_t> user);

// A counter sale made before go-live, entered by the history takeover for the record: paid and handed
// over, with no payment, stock movement, cash session or loyalty points, so that revenue and the
// register's reports leave it out.
struct OpeningSaleLine {
  std::int64_t variant_id = 0;
  Quantity quantity;                // above 0
  std::optional<Money> unit_price;  // none: the variant's display price
};
struct OpeningSale {
  std::int64_t store_id = 0;
  std::optional<std::int64_t> customer_id;
  std::optional<std::string> sale_date;  // YYYY-MM-DD; none: `now`
  std::vector<OpeningSaleLine> lines;    // at least one
};
Result<SaleId> add_opening_sale(db::Connection& db, const OpeningSale& sale, std::optional<std::int64_t> user,
                                const std::string& now);

}  // namespace zelko::pos
