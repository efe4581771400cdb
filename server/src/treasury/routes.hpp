#pragma once

#include "db/migrations.hpp"
#include "http/router.hpp"

#include <vector>

namespace zelko::treasury {

// /treasury/accounts: the money accounts, each register payment method collected by one of them.
std::vector<http::Route> routes();
std::vector<db::Migration> migrations();

}  // namespace zelko::treasury
