#pragma once

#include "http/router.hpp"

#include <vector>

namespace zelko::catalogue::lists {

// /catalogue/{list}: categories, families, brands, units and collections.
std::vector<http::Route> routes();

}  // namespace zelko::catalogue::lists
