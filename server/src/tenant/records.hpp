#pragma once

#include "db/database.hpp"

#include <map>
#include <string>

namespace zelko::tenant {

// The company's own module choices, as stored (a JSON object of booleans).
std::map<std::string, bool> read_overrides(const std::string& stored);

// The module states of the company now: its business type, then its overrides. The signed-in
// session carries them so that the menus hide a module as soon as it is switched off.
std::map<std::string, bool> company_capabilities(db::Connection& db);

}  // namespace zelko::tenant
