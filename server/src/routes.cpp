#include "routes.hpp"

#include "auth/routes.hpp"
#include "auth/session.hpp"
#include "local/pin_routes.hpp"
#include "local/sync_routes.hpp"
#include "stores/routes.hpp"

namespace zelko {

void register_routes(http::Router& router) {
  router.set_guard(auth::guard);
  router.add(auth::routes());
  router.add(stores::routes());
  router.add(local::pin_routes());
  router.add(local::sync_routes());
}

}  // namespace zelko
