#pragma once

#include "db/migrations.hpp"
#include "http/router.hpp"

#include <vector>

namespace zelko::pos {

// /pos: the tables of the register's sub-families (sales, items, payments, cash sessions, returns).
std::vector<http::Route> routes();
std::vector<db::Migration> migrations();

}  // namespace zelko::pos
