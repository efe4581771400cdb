#pragma once

#include "db/migrations.hpp"
#include "http/router.hpp"

#include <vector>

namespace zelko::catalogue::packagings {

// /catalogue/variants/{id}/packagings and the wholesale tiers of /distribution/variants/{id}/tiers:
// how a variant is sold in quantity.
std::vector<http::Route> routes();
std::vector<db::Migration> migrations();

}  // namespace zelko::catalogue::packagings
