#pragma once

#include "db/migrations.hpp"
#include "http/router.hpp"

#include <vector>

namespace zelko::catalogue::variants {

// /catalogue/products/{id}/variants and /variant-grid, /catalogue/variants/{id}: a product's
// variants, each one's changes, photo, move, pack items and vehicle fitments.
std::vector<http::Route> routes();
std::vector<db::Migration> migrations();

}  // namespace zelko::catalogue::variants
