#pragma once

#include "http/router.hpp"

#include <vector>

namespace zelko::imports {

// /import/fitments: vehicle fitments from a spreadsheet.
std::vector<http::Route> routes();

}  // namespace zelko::imports
