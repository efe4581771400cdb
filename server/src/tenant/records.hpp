#pragma once

#include "core/money.hpp"
#include "db/database.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zelko::tenant {

// The company's own module choices, as stored (a JSON object of booleans).
std::map<std::string, bool> read_overrides(const std::string& stored);

// The module states of the company now: its business type, then its overrides. The signed-in
// session carries them so that the menus hide a module as soon as it is switched off.
std::map<std::string, bool> company_capabilities(db::Connection& db);

// The company profile as the settings page reads it, and its fiscal part; none before the company exists.
std::optional<nlohmann::json> profile_json(db::Connection& db);
std::optional<nlohmann::json> fiscal_json(db::Connection& db);

// One column to set, with its checked value. The column names are ours, never the caller's.
struct Change {
  const char* column;
  std::variant<std::nullptr_t, std::string, std::int64_t, bool> value;
};

void apply_changes(db::Connection& db, const std::vector<Change>& changes);
// The logo, stamp or signature column gets the stored file.
void set_image(db::Connection& db, const char* column, std::int64_t file_id);

// The loyalty programme as the company profile sets it: GNF spent to earn one point (1 000 unless
// changed) and the value of one point (50 GNF unless changed).
struct LoyaltyRates {
  Money gnf_per_point = Money::from_units(1000);
  Money point_value = Money::from_units(50);
};
LoyaltyRates loyalty_rates(db::Connection& db);

// What production reads of the company profile: how materials are valued ("weighted_average" or
// "last_purchase") and the bonus per unit made of a batch's share.
struct ProductionSettings {
  std::string ingredient_cost_method = "weighted_average";
  Money production_bonus_rate;
};
ProductionSettings production_settings(db::Connection& db);

}  // namespace zelko::tenant
