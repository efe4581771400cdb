#pragma once

#include "db/migrations.hpp"
#include "http/router.hpp"

#include <vector>

namespace zelko::pos {

// /pos: sales, lines, payments, checkout, hand-over, receipts, invoices and cash sessions.
std::vector<http::Route> routes();
std::vector<db::Migration> migrations();

}  // namespace zelko::pos
