#pragma once

#include "db/migrations.hpp"
#include "http/router.hpp"

#include <vector>

namespace zelko::fx {

// /fx: the currency desk (deals, positions, margin, a foreign supplier paid by a third party) and the
// balances held in a currency by the parties, with their settlements and statements.
std::vector<http::Route> routes();
std::vector<db::Migration> migrations();

}  // namespace zelko::fx
