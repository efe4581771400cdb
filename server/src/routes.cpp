#include "routes.hpp"

#include "auth/routes.hpp"
#include "auth/session.hpp"
#include "catalogue/routes.hpp"
#include "customers/routes.hpp"
#include "expenses/routes.hpp"
#include "files/routes.hpp"
#include "local/pin_routes.hpp"
#include "local/sync_routes.hpp"
#include "notifications/routes.hpp"
#include "pos/routes.hpp"
#include "search/routes.hpp"
#include "stock/routes.hpp"
#include "stores/routes.hpp"
#include "treasury/routes.hpp"
#include "verify/verification.hpp"

namespace zelko {

void register_routes(http::Router& router, bool test_controls) {
  router.set_guard(auth::guard);
  router.add(auth::routes());
  router.add(stores::routes());
  router.add(local::pin_routes());
  router.add(local::sync_routes());
  router.add(verify::routes());
  router.add(search::routes());
  router.add(customers::routes());
  router.add(notifications::routes());
  router.add(files::routes());
  router.add(catalogue::routes());
  router.add(catalogue::promotion_routes());
  router.add(stock::routes());
  router.add(treasury::routes());
  router.add(expenses::routes());
  router.add(pos::routes());
  if (test_controls) router.add(catalogue::test_routes());
}

}  // namespace zelko
