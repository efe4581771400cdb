#pragma once

#include "http/router.hpp"

#include <vector>

namespace zelko::treasury {

// /treasury/third-parties: the third parties, their entries, movements and statements.
std::vector<http::Route> third_party_routes();

}  // namespace zelko::treasury
