#pragma once

#include "http/router.hpp"

#include <vector>

namespace zelko::promotions {

// /promotions: automatic promotions, promo codes and the trial of a code.
std::vector<http::Route> routes();

}  // namespace zelko::promotions
