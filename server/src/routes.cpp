#include "routes.hpp"

#include "auth/routes.hpp"
#include "auth/session.hpp"
#include "stores/routes.hpp"

namespace zelko {

void register_routes(http::Router& router) {
  router.set_guard(auth::guard);
  router.add(auth::routes());
  router.add(stores::routes());
}

}  // namespace zelko
