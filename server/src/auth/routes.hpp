#pragma once

#include "http/router.hpp"

#include <vector>

namespace zelko::auth {

// /auth: sign-in, tokens, the current user, password change, and the accounts of the company.
std::vector<http::Route> routes();

}  // namespace zelko::auth
