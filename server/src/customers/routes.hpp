#pragma once

#include "db/migrations.hpp"
#include "http/router.hpp"

#include <vector>

namespace zelko::customers {

// /customers: the company's customers (the list and its search).
std::vector<http::Route> routes();
// Only with --test-controls: customers come from the central server, tests make their own.
std::vector<http::Route> test_routes();
std::vector<db::Migration> migrations();

}  // namespace zelko::customers
