#pragma once

#include "db/migrations.hpp"
#include "http/router.hpp"

#include <vector>

namespace zelko::distribution {

// /distribution: customer orders and their invoices (today the invoices of one customer).
std::vector<http::Route> routes();
std::vector<db::Migration> migrations();

}  // namespace zelko::distribution
