#pragma once

#include "db/migrations.hpp"
#include "http/router.hpp"

#include <vector>

namespace zelko::tournees {

// /tournees: an employee's delivery and sales trip with its stock manifest.
std::vector<http::Route> routes();
std::vector<db::Migration> migrations();

}  // namespace zelko::tournees
