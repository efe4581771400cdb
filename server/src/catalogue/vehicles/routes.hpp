#pragma once

#include "db/migrations.hpp"
#include "http/router.hpp"

#include <vector>

namespace zelko::catalogue::vehicles {

// /catalogue/vehicles: the vehicle register and the parts fitted to each vehicle.
std::vector<http::Route> routes();
std::vector<db::Migration> migrations();

}  // namespace zelko::catalogue::vehicles
