#pragma once

#include "http/router.hpp"

#include <vector>

namespace zelko::online {

// /online/orders: the web shop's orders, handed over or cancelled at the shop.
std::vector<http::Route> routes();
// Test-only: puts an order of the web shop in, as the shop's site would.
std::vector<http::Route> test_routes();

}  // namespace zelko::online
