#pragma once

// After the sale: refund, returns against a credit note, exchange, and the web shop's orders.

#include "db/migrations.hpp"
#include "http/router.hpp"

#include <vector>

namespace zelko::pos {

std::vector<http::Route> after_sale_routes();
std::vector<db::Migration> after_sale_migrations();
// Test-only: puts an order of the web shop in, as the shop's site would.
std::vector<http::Route> online_order_test_routes();

}  // namespace zelko::pos
