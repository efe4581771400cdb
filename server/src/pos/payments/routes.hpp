#pragma once

#include "http/router.hpp"

#include <vector>

namespace zelko::pos::payments {

// /pos/sales/{id}/payments and /checkout, and the credit notes a customer may pay with.
std::vector<http::Route> routes();

}  // namespace zelko::pos::payments
