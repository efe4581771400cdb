#pragma once

#include "db/migrations.hpp"
#include "http/router.hpp"

#include <vector>

namespace zelko::currency {

// /currency: the current rate of each foreign currency, their history and conversions.
std::vector<http::Route> routes();
std::vector<db::Migration> migrations();

}  // namespace zelko::currency
