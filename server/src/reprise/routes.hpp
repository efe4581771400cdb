#pragma once

#include "db/migrations.hpp"
#include "http/router.hpp"

#include <vector>

namespace zelko::reprise {

// /reprise: the history takeover.
std::vector<http::Route> routes();
std::vector<db::Migration> migrations();

}  // namespace zelko::reprise
