#pragma once

#include "db/migrations.hpp"
#include "http/router.hpp"

#include <vector>

namespace zelko::local::pin {

// /local/account/pin: the personal PIN of this terminal, its quick sign-in and its check.
std::vector<http::Route> routes();
std::vector<db::Migration> migrations();

}  // namespace zelko::local::pin
