#pragma once

#include "db/migrations.hpp"
#include "http/router.hpp"

#include <vector>

namespace zelko::stores {

// /stores: the company's shops and depots.
std::vector<http::Route> routes();
// The company (tenant) and its stores.
std::vector<db::Migration> migrations();

}  // namespace zelko::stores
