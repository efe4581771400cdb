#pragma once

#include "db/migrations.hpp"
#include "http/router.hpp"

#include <vector>

namespace zelko::stock {

// /stock: stock levels per store and variant, and restocking.
std::vector<http::Route> routes();
std::vector<db::Migration> migrations();

}  // namespace zelko::stock
