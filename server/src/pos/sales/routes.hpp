#pragma once

#include "http/router.hpp"

#include <vector>

namespace zelko::pos::sales {

// /pos/sales: opening, listing and reading sales, their discount and customer, cancelling, the
// hand-over of goods, the receipt and the invoice.
std::vector<http::Route> routes();

}  // namespace zelko::pos::sales
