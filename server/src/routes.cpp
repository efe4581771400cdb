/*
 * Builds the two lists the server needs at start: the HTTP routes of the API families, put into
 * one router, and the database migrations of the families that have some. Both are hand-kept lists
 * of calls into the families, so a new family takes part only once its functions are named here.
 * The lists need not match: search and notifications add routes but no migrations, while
 * pos::returns adds migrations without a route call of its own.
 */
#include "routes.hpp"

#include "auth/routes.hpp"
#include "auth/session.hpp"
#include "catalogue/lists/routes.hpp"
#include "catalogue/packagings/routes.hpp"
#include "catalogue/products/routes.hpp"
#include "catalogue/routes.hpp"
#include "catalogue/variants/routes.hpp"
#include "catalogue/vehicles/routes.hpp"
#include "commissions/routes.hpp"
#include "currency/routes.hpp"
#include "customers/routes.hpp"
#include "delivery/routes.hpp"
#include "distribution/routes.hpp"
#include "expenses/routes.hpp"
#include "files/routes.hpp"
#include "import/routes.hpp"
#include "invoicing/routes.hpp"
#include "local/pin/routes.hpp"
#include "local/sync/routes.hpp"
#include "local/update/routes.hpp"
#include "loyalty/routes.hpp"
#include "messaging/routes.hpp"
#include "notifications/routes.hpp"
#include "offline/routes.hpp"
#include "online/orders/routes.hpp"
#include "payroll/routes.hpp"
#include "pos/returns/routes.hpp"
#include "pos/routes.hpp"
#include "promotions/routes.hpp"
#include "search/routes.hpp"
#include "stock/merge/routes.hpp"
#include "stock/routes.hpp"
#include "stores/routes.hpp"
#include "suppliers/routes.hpp"
#include "tenant/routes.hpp"
#include "testing/routes.hpp"
#include "tournees/routes.hpp"
#include "treasury/routes.hpp"
#include "verify/routes.hpp"

namespace zelko {

namespace {

// Takes the table by value because each route is moved out of it into the router; callers pass the
// fresh vector their family returns.
void add(http::Router& router, std::vector<http::Route> table) {
  for (auto& route : table) {
    // Has to come before the move, which leaves `route` with unspecified contents. When the check
    // throws, neither this route nor those after it reach the router.
    auth::check_route_access(route);
    router.add(std::move(route));
  }
}

}  // namespace

void register_routes(http::Router& router, bool test_controls) {
  // The guard belongs to the router as a whole, so the tables added below only declare the access
  // each route asks for.
  router.set_guard(auth::guard);
  add(router, auth::routes());
  // The calls under `test_controls` are skipped by default: without the flag their routes are
  // never added, rather than added and then refused.
  if (test_controls) add(router, auth::test_routes());
  add(router, stores::routes());
  add(router, local::pin::routes());
  add(router, local::sync::routes());
  add(router, local::update::routes());
  add(router, verify::routes());
  add(router, search::routes());
  add(router, customers::routes());
  if (test_controls) add(router, customers::test_routes());
  add(router, loyalty::routes());
  add(router, distribution::routes());
  add(router, tournees::routes());
  add(router, delivery::routes());
  add(router, payroll::routes());
  add(router, notifications::routes());
  add(router, files::routes());
  if (test_controls) add(router, testing::routes());
  add(router, catalogue::products::routes());
  add(router, catalogue::variants::routes());
  add(router, catalogue::packagings::routes());
  add(router, catalogue::vehicles::routes());
  add(router, catalogue::lists::routes());
  add(router, promotions::routes());
  add(router, currency::routes());
  add(router, imports::routes());
  add(router, stock::routes());
  add(router, stock::merge::routes());
  add(router, suppliers::routes());
  add(router, treasury::routes());
  add(router, expenses::routes());
  add(router, commissions::routes());
  add(router, messaging::routes());
  add(router, pos::routes());
  add(router, invoicing::routes());
  add(router, online::routes());
  if (test_controls) add(router, online::test_routes());
  add(router, offline::routes());
  if (test_controls) add(router, offline::test_routes());
  add(router, tenant::routes());
  if (test_controls) add(router, catalogue::test_routes());
}

std::vector<db::Migration> schema_migrations() {
  std::vector<db::Migration> all = db::shared_migrations();
  // The braces hold function pointers, so each family's function must have the same signature for
  // `auto` to deduce a single type. The catalogue's sub-families have routes above but no entry
  // here beside catalogue::migrations.
  for (auto family : {stores::migrations,    auth::migrations,       local::pin::migrations,   local::sync::migrations,
                      catalogue::migrations, promotions::migrations, currency::migrations,     customers::migrations,
                      verify::migrations,    files::migrations,      stock::migrations,        suppliers::migrations,
                      treasury::migrations,  expenses::migrations,   pos::migrations,          pos::returns::migrations,
                      offline::migrations,   tenant::migrations,     distribution::migrations, payroll::migrations,
                      loyalty::migrations,   invoicing::migrations,  commissions::migrations,  messaging::migrations,
                      tournees::migrations,  delivery::migrations}) {
    auto list = family();
    all.insert(all.end(), list.begin(), list.end());
  }
  return all;
}

}  // namespace zelko
