#pragma once

#include "db/migrations.hpp"
#include "http/router.hpp"

#include <vector>

namespace zelko::files {

// /files/{id}: stored images, behind the session's bearer token.
std::vector<http::Route> routes();
std::vector<db::Migration> migrations();

}  // namespace zelko::files
