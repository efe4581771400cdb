#pragma once

#include "db/migrations.hpp"
#include "http/router.hpp"

#include <vector>

namespace zelko::verify {

// /public/verify/{token}, without sign-in.
std::vector<http::Route> routes();
std::vector<db::Migration> migrations();

}  // namespace zelko::verify
