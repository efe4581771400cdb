#pragma once

#include "db/migrations.hpp"
#include "http/router.hpp"

#include <vector>

namespace zelko::customers {

// /customers: the company's customers, their codes, sub-accounts and credit ledger.
std::vector<http::Route> routes();
// Only with --test-controls: customers with a code or points already, as a test needs them.
std::vector<http::Route> test_routes();
std::vector<db::Migration> migrations();

}  // namespace zelko::customers
