#pragma once

#include "db/database.hpp"
#include "stock/records.hpp"

#include <vector>

namespace zelko::pos {

// Moves a sale's goods out of the store or back into it, and keeps the store's popularity table in
// step: a product counts once for a sale while more of it has left for that sale than came back.
// The table is what the register orders its catalogue by; reading it costs the catalogue's size,
// never the history's.
Status move_sale_goods(db::Connection& db, const stock::Movement& movement);
// Several lines' goods at once (a hand-over of many lines): the sale's movements read once, each
// product's count settled once for all of them, the levels moved in one pass.
Status move_sale_goods(db::Connection& db, const std::vector<stock::Movement>& movements);

// Counts the product's sales again from its movements, after its variants changed hands (a variant
// moved to another product): rare, and bounded by that product's history.
void recount_popularity(db::Connection& db, std::int64_t product_id);

}  // namespace zelko::pos
