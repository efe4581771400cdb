#pragma once

#include "db/migrations.hpp"
#include "http/router.hpp"

#include <vector>

namespace zelko::reports {

// /dashboard/summary, /reports/trends and the five CSV files of /reports: manager and up.
std::vector<http::Route> routes();
std::vector<db::Migration> migrations();

}  // namespace zelko::reports
