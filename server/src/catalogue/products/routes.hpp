#pragma once

#include "db/migrations.hpp"
#include "http/router.hpp"

#include <vector>

namespace zelko::catalogue::products {

// /catalogue/products: the product list, each product, its photo and the popular products.
std::vector<http::Route> routes();
std::vector<db::Migration> migrations();

}  // namespace zelko::catalogue::products
