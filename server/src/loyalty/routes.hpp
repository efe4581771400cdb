#pragma once

#include "db/migrations.hpp"
#include "http/router.hpp"

#include <vector>

namespace zelko::loyalty {

// /loyalty: a customer's points, their history and their exchange for a discount.
std::vector<http::Route> routes();
std::vector<db::Migration> migrations();

}  // namespace zelko::loyalty
