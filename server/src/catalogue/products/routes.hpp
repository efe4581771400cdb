#pragma once

#include "http/router.hpp"

#include <vector>

namespace zelko::catalogue::products {

// /catalogue/products: the product list, each product, its photo and the popular products.
std::vector<http::Route> routes();

}  // namespace zelko::catalogue::products
