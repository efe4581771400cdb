#pragma once

#include "db/migrations.hpp"
#include "http/router.hpp"

#include <vector>

namespace zelko::catalogue::lists {

// /catalogue/{list}: categories, families, brands, units and collections.
std::vector<http::Route> routes();
std::vector<db::Migration> migrations();

}  // namespace zelko::catalogue::lists
