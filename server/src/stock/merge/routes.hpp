#pragma once

#include "http/router.hpp"

#include <vector>

namespace zelko::stock::merge {

// /stock/merge: one variant merged into another.
std::vector<http::Route> routes();

}  // namespace zelko::stock::merge
