#pragma once

#include "http/router.hpp"

#include <vector>

namespace zelko::expenses {

// /expenses/categories.
std::vector<http::Route> routes();

}  // namespace zelko::expenses
