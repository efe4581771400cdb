#pragma once

#include "db/migrations.hpp"
#include "http/router.hpp"

#include <vector>

namespace zelko::delivery {

// /delivery: home deliveries of sales; /stock/shipments: every delivery note, of orders and homes.
std::vector<http::Route> routes();
std::vector<db::Migration> migrations();

}  // namespace zelko::delivery
