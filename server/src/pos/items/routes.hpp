#pragma once

#include "http/router.hpp"

#include <vector>

namespace zelko::pos::items {

// /pos/sales/{id}/items and /misc-items: the lines of an open sale.
std::vector<http::Route> routes();

}  // namespace zelko::pos::items
