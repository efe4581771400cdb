#pragma once

#include "core/money.hpp"
#include "db/database.hpp"

#include <map>
#include <string>

namespace zelko::tenant {

// The company's own module choices, as stored (a JSON object of booleans).
std::map<std::string, bool> read_overrides(const std::string& stored);

// The module states of the company now: its business type, then its overrides. The signed-in
// session carries them so that the menus hide a module as soon as it is switched off.
std::map<std::string, bool> company_capabilities(db::Connection& db);

// The loyalty programme as the company profile sets it: GNF spent to earn one point (1 000 unless
// changed) and the value of one point (50 GNF unless changed).
struct LoyaltyRates {
  Money gnf_per_point = Money::from_units(1000);
  Money point_value = Money::from_units(50);
};
LoyaltyRates loyalty_rates(db::Connection& db);

}  // namespace zelko::tenant
