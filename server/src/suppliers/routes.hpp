#pragma once

#include "db/migrations.hpp"
#include "http/router.hpp"

#include <vector>

namespace zelko::suppliers {

// /suppliers: suppliers, purchase orders and receptions, supplier invoices and ledger.
std::vector<http::Route> routes();
std::vector<db::Migration> migrations();

}  // namespace zelko::suppliers
