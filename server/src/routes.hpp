#pragma once

#include "http/router.hpp"

namespace zelko {

// Every API family's routes, in one explicit list: nothing registers itself.
// `test_controls` adds the calls only tests make (zelko-server --test-controls).
void register_routes(http::Router& router, bool test_controls = false);

}  // namespace zelko
