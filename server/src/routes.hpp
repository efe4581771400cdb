#pragma once

#include "http/router.hpp"

namespace zelko {

// Every API family's routes, in one explicit list: nothing registers itself.
void register_routes(http::Router& router);

}  // namespace zelko
