#pragma once

// Stock levels and their movements. Every change of a level goes through `move`, whichever family
// makes it (a restock here, a sale or a return in pos).

#include "core/money.hpp"
#include "core/result.hpp"
#include "db/database.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelko::stock {

enum class MovementKind { Restock, Inventory, TransferIn, TransferOut, Loss, Sale, Return, MergeIn, MergeOut };
std::string_view code(MovementKind kind);

struct Movement {
  std::int64_t store_id = 0;
  std::int64_t variant_id = 0;
  MovementKind kind = MovementKind::Restock;
  Quantity quantity;                      // signed stock units: goods out are negative
  std::optional<std::int64_t> unit_cost;  // hundredths of GNF per stock unit
  std::optional<std::string> reference;
  std::optional<std::string> note;
  std::optional<std::int64_t> user_id;
  std::string created_at;
};

// Adds the movement's quantity to the store's level of the variant (a level may go below 0: a till
// never stops a sale over a count) and records the movement. The level is added in checked arithmetic:
// one that would not fit is refused (nothing written), where SQLite would have turned it into a REAL.
Status move(db::Connection& db, const Movement& movement);

struct LevelRow {
  std::int64_t id = 0;
  std::int64_t store_id = 0;
  std::int64_t variant_id = 0;
  std::string product;
  std::string variant;
  std::optional<std::string> sku;
  Quantity quantity;
  std::string unit;
  Quantity threshold;
  Money cost_price;
};
// The levels one at a time, as they are read; with `since`, only those of variants moved after that
// movement (see stock_version). `visit` returns false to stop.
void each_level(db::Connection& db, std::optional<std::int64_t> store_id, std::optional<std::int64_t> since,
                const std::function<bool(const LevelRow&)>& visit);
// The last movement's id: the levels read after it hold every movement up to it.
std::int64_t stock_version(db::Connection& db);

bool variant_exists(db::Connection& db, std::int64_t variant_id);
// The packaging's factor (thousandths of stock units per packaging) when it belongs to the variant.
std::optional<Quantity> packaging_factor(db::Connection& db, std::int64_t packaging_id, std::int64_t variant_id);

}  // namespace zelko::stock
