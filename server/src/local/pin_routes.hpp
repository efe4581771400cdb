#pragma once

#include "http/router.hpp"

#include <vector>

namespace zelko::local {

// /local/account/pin: the personal PIN of this terminal, its quick sign-in and its check.
std::vector<http::Route> pin_routes();

}  // namespace zelko::local
