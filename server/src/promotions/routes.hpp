#pragma once

#include "db/migrations.hpp"
#include "http/router.hpp"

#include <vector>

namespace zelko::promotions {

// /promotions: automatic promotions, promo codes and the trial of a code.
std::vector<http::Route> routes();
std::vector<db::Migration> migrations();

}  // namespace zelko::promotions
