#pragma once

#include "db/migrations.hpp"
#include "http/router.hpp"

#include <vector>

namespace zelko::pos::returns {

// /pos/sales/{id}/refund, /returns and /exchange, and /pos/returns/{id}/credit-note.pdf.
std::vector<http::Route> routes();
std::vector<db::Migration> migrations();

}  // namespace zelko::pos::returns
