#pragma once

// Stock levels and their movements: one ledger. Every change of a level goes through `move`,
// whichever family makes it (an operation here, a sale or a return in pos, a merge, a reception).

#include "core/money.hpp"
#include "core/result.hpp"
#include "db/database.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelko::stock {

enum class MovementKind {
  Restock,
  Adjustment,
  TransferIn,
  TransferOut,
  Loss,
  Sale,
  Return,
  MergeIn,
  MergeOut,
  ProductionIn,
  ProductionOut,
  Opening
};
std::string_view code(MovementKind kind);
std::optional<MovementKind> movement_kind_of(std::string_view code);

struct Movement {
  std::int64_t store_id = 0;
  std::int64_t variant_id = 0;
  MovementKind kind = MovementKind::Restock;
  Quantity quantity;                      // signed stock units: goods out are negative
  std::optional<std::int64_t> unit_cost;  // hundredths of GNF per stock unit
  std::optional<std::string> reference;   // a sale's movements carry its id: the popularity reads it
  std::optional<std::string> note;
  std::optional<std::int64_t> user_id;
  std::string created_at;
};
// What only some movements carry.
struct MovementDetails {
  std::optional<std::string> reason;        // a loss's reason code
  std::optional<std::string> transfer_ref;  // both movements of one transfer
  std::optional<std::string> source_type;   // what made it ("purchase_order"...)
  std::optional<std::int64_t> source_id;
  std::optional<std::int64_t> supplier_id;  // a restock's or a reception's supplier
};

// Adds the movement's quantity to the store's level of the variant (a level may go below 0: goods that
// physically leave are never stopped by the books) and records the movement with the level it leaves.
// The level is added in checked arithmetic: one that would not fit is refused, nothing written.
Status move(db::Connection& db, const Movement& movement, const MovementDetails& details = {});
// Several movements as `move` makes them one after the other, in one pass: each level read once and
// written once, each movement recorded with the level it leaves. One level that would not fit refuses
// them all, nothing written.
Status move_all(db::Connection& db, const std::vector<Movement>& movements);
// How many movements of the kind some source made.
std::int64_t count_movements(db::Connection& db, MovementKind kind, const std::string& source_type);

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
  Quantity reserved;
};
// The levels one at a time, as they are read; with `since`, only those of variants moved after that
// movement (see stock_version). `visit` returns false to stop.
void each_level(db::Connection& db, std::optional<std::int64_t> store_id, std::optional<std::int64_t> since,
                const std::function<bool(const LevelRow&)>& visit);
// The last movement's id: the levels read after it hold every movement up to it.
std::int64_t stock_version(db::Connection& db);

// The store's level of the variant (0 when it has none).
Quantity level_of(db::Connection& db, std::int64_t store_id, std::int64_t variant_id);

struct LevelKey {
  std::int64_t store_id = 0, variant_id = 0;
};
std::optional<LevelKey> level_key(db::Connection& db, std::int64_t level_id);
void set_threshold(db::Connection& db, std::int64_t level_id, Quantity threshold);

bool variant_exists(db::Connection& db, std::int64_t variant_id);
// The packaging's factor (thousandths of stock units per packaging) when it belongs to the variant.
std::optional<Quantity> packaging_factor(db::Connection& db, std::int64_t packaging_id, std::int64_t variant_id);

Money cost_price_of(db::Connection& db, std::int64_t variant_id);
// The variant's stock over every store.
Quantity total_on_hand(db::Connection& db, std::int64_t variant_id);
void set_cost_price(db::Connection& db, std::int64_t variant_id, Money cost);

struct MovementRow {
  std::int64_t id = 0;
  std::string created_at;
  std::string product, variant;
  std::optional<std::string> sku;
  std::int64_t store_id = 0, variant_id = 0;
  std::string kind;
  Quantity quantity, quantity_after;
  std::optional<std::string> note, reason, transfer_ref;
};
struct MovementQuery {
  std::optional<std::int64_t> store_id, variant_id, before;
  int limit = 500;
};
// Newest first.
std::vector<MovementRow> movements(db::Connection& db, const MovementQuery& query);

struct LowLevel {
  std::string product, variant;
  Quantity quantity, threshold;
};
// Levels at or below a threshold above 0, lowest first.
std::vector<LowLevel> low_levels(db::Connection& db, int limit);

// The variant's entries into stock that carry a cost (restocks, receptions, production), oldest first.
struct CostedMovement {
  Quantity quantity;
  Money unit_cost;  // per stock unit
};
std::vector<CostedMovement> costed_entries(db::Connection& db, std::int64_t variant_id);

// The source_type of the movements that distribution's delivery notes make: its wholesale sales.
inline constexpr const char* kDeliveryNoteSource = "delivery_note";
// Per variant: the stock of every store, and what was sold of it net of returns, wholesale (on
// distribution's delivery notes) and retail (every other sale).
struct VariantFlows {
  QuantityTotal on_hand, wholesale_sold, retail_sold;
};
std::map<std::int64_t, VariantFlows> variant_flows(db::Connection& db, const std::vector<std::int64_t>& variants);

}  // namespace zelko::stock
