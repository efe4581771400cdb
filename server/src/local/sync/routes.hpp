#pragma once

#include "db/migrations.hpp"
#include "http/router.hpp"

#include <vector>

namespace zelko::local::sync {

// /local/sync: the terminal's activation and its exchange state.
std::vector<http::Route> routes();
std::vector<db::Migration> migrations();

}  // namespace zelko::local::sync
