#pragma once

#include "http/router.hpp"

#include <vector>

namespace zelko::currency {

// /currency: the current rate of each foreign currency, their history and conversions.
std::vector<http::Route> routes();

}  // namespace zelko::currency
