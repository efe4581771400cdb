#pragma once

// The offline road: the terminals that number their own invoices, and the upload of the sales they
// queued while this server was out of reach.

#include "db/migrations.hpp"
#include "http/router.hpp"

#include <vector>

namespace zelko::offline {

std::vector<http::Route> routes();
std::vector<db::Migration> migrations();
// Test-only: disable or enable a terminal.
std::vector<http::Route> test_routes();

}  // namespace zelko::offline
