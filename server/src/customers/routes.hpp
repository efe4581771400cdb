#pragma once

#include "db/migrations.hpp"
#include "http/router.hpp"

#include <vector>

namespace zelko::customers {

// /customers: the company's customers (the list and its search).
std::vector<http::Route> routes();
// Test-only: puts a customer in, until the customers screens make them.
std::vector<http::Route> test_routes();
std::vector<db::Migration> migrations();

}  // namespace zelko::customers
