#pragma once

// The packagings of a variant and its wholesale price tiers: rows, statements, JSON.

#include "core/money.hpp"
#include "db/database.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelko::catalogue::packagings {

struct NewPackaging {
  std::string name, unit_label;
  Quantity factor;  // stock units in one packaging
  bool is_base = false;
  std::optional<std::string> barcode;
  std::optional<Money> display, floor, cost;
};
// Every packaging of the variant, the hidden ones too.
struct SavedPackaging {
  std::int64_t id = 0;
  std::string name;
  bool removed = false;
};
std::vector<SavedPackaging> saved_packagings(db::Connection& db, std::int64_t variant_id);
std::int64_t insert_packaging_row(db::Connection& db, std::int64_t variant_id, std::size_t position,
                                  const NewPackaging& row);
// The row takes the values and the place given, shown again if it was hidden.
void update_packaging_row(db::Connection& db, std::int64_t packaging_id, std::size_t position, const NewPackaging& row);
// True when a sale line names the packaging.
bool packaging_sold(db::Connection& db, std::int64_t packaging_id);
// Out of every list and refused for new lines, kept for the lines that name it.
void hide_packaging(db::Connection& db, std::int64_t packaging_id);
void delete_packaging_row(db::Connection& db, std::int64_t packaging_id);
// The variant's packagings sell at the variant's price again: their own display and floor prices go.
void clear_sale_prices(db::Connection& db, std::int64_t variant_id);

struct NewTier {
  Quantity min_quantity;
  Money unit_price;
};
void replace_tier_rows(db::Connection& db, std::int64_t variant_id, const std::vector<NewTier>& rows);
// The tiers by minimum quantity.
nlohmann::json tiers_json(db::Connection& db, std::int64_t variant_id);

}  // namespace zelko::catalogue::packagings
