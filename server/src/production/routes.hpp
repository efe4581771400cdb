#pragma once

#include "db/migrations.hpp"
#include "http/router.hpp"

#include <vector>

namespace zelko::production {

// /production: recipes, orders, batches and their shares, the plan, the consolidated view.
std::vector<http::Route> routes();
std::vector<db::Migration> migrations();

}  // namespace zelko::production
