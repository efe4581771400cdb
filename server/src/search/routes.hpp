#pragma once

#include "http/router.hpp"

#include <vector>

namespace zelko::search {

// /search/products: the top bar's product search.
std::vector<http::Route> routes();

}  // namespace zelko::search
