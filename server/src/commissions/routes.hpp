#pragma once

#include "db/migrations.hpp"
#include "http/router.hpp"

#include <vector>

namespace zelko::commissions {

// /commissions: what introducers earned, and their payout.
std::vector<http::Route> routes();
std::vector<db::Migration> migrations();

}  // namespace zelko::commissions
