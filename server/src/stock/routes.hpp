#pragma once

#include "http/router.hpp"

#include <vector>

namespace zelko::stock {

// /stock: stock levels per store and variant, and restocking.
std::vector<http::Route> routes();

}  // namespace zelko::stock
