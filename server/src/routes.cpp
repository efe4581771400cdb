#include "routes.hpp"

namespace zelko {

void register_routes(http::Router& router) {
  (void)router;
}

}  // namespace zelko
