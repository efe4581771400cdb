#pragma once

#include "db/migrations.hpp"
#include "http/router.hpp"

#include <vector>

namespace zelko {

// Every API family's routes, in one explicit list: nothing registers itself. Throws
// std::logic_error, so the server does not start, for a route naming an unknown permission.
// `test_controls` adds the calls only tests make (zelko-server --test-controls).
void register_routes(http::Router& router, bool test_controls = false);

// Every family's migrations; db::migrate puts them in version order.
std::vector<db::Migration> schema_migrations();

}  // namespace zelko
