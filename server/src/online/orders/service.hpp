#pragma once

// Orders of the web shop: sales of the "online" channel, handed over or cancelled at the shop.

#include "core/result.hpp"
#include "db/database.hpp"
#include "pos/records.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace zelko::online {

// 404 "Commande introuvable." for a sale of another channel.
Result<pos::SaleRow> load_order(db::Connection& db, pos::SaleId id);
// Paid and handed over at once: the stock leaves with it. A second click finds it no longer open.
Result<pos::SaleRow> fulfill_order(db::Connection& db, pos::SaleId id, std::optional<std::int64_t> user);
Result<pos::SaleRow> cancel_order(db::Connection& db, pos::SaleId id);

struct OrderLine {
  std::int64_t variant_id = 0;
  Quantity quantity;
};
// An order as the shop's site puts it in, priced from the catalogue.
Result<pos::SaleRow> place_order(db::Connection& db, std::int64_t store_id, std::optional<std::int64_t> customer_id,
                                 const std::vector<OrderLine>& lines);

}  // namespace zelko::online
