/*
 * Declares the HTTP routes and database migrations that invoicing provides.
 */
#pragma once

#include "db/migrations.hpp"
#include "http/router.hpp"

#include <vector>

namespace zelko::invoicing {

std::vector<http::Route> routes();
std::vector<db::Migration> migrations();

}  // namespace zelko::invoicing
