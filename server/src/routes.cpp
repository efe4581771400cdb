#include "routes.hpp"

#include "auth/routes.hpp"
#include "auth/session.hpp"
#include "catalogue/migrations.hpp"
#include "catalogue/routes.hpp"
#include "customers/routes.hpp"
#include "expenses/routes.hpp"
#include "files/routes.hpp"
#include "local/pin/routes.hpp"
#include "local/sync/routes.hpp"
#include "local/update/routes.hpp"
#include "notifications/routes.hpp"
#include "offline/routes.hpp"
#include "pos/after_sale.hpp"
#include "pos/routes.hpp"
#include "search/routes.hpp"
#include "stock/routes.hpp"
#include "stores/routes.hpp"
#include "tenant/routes.hpp"
#include "testing/routes.hpp"
#include "treasury/routes.hpp"
#include "verify/routes.hpp"

namespace zelko {

namespace {

void add(http::Router& router, std::vector<http::Route> table) {
  for (auto& route : table) {
    auth::check_route_access(route);
    router.add(std::move(route));
  }
}

}  // namespace

void register_routes(http::Router& router, bool test_controls) {
  router.set_guard(auth::guard);
  add(router, auth::routes());
  if (test_controls) add(router, auth::test_routes());
  add(router, stores::routes());
  add(router, local::pin::routes());
  add(router, local::sync::routes());
  add(router, local::update::routes());
  add(router, verify::routes());
  add(router, search::routes());
  add(router, customers::routes());
  if (test_controls) add(router, customers::test_routes());
  add(router, notifications::routes());
  add(router, files::routes());
  if (test_controls) add(router, testing::routes());
  add(router, catalogue::routes());
  add(router, catalogue::promotion_routes());
  add(router, catalogue::currency_routes());
  add(router, catalogue::import_routes());
  add(router, stock::routes());
  add(router, treasury::routes());
  add(router, expenses::routes());
  add(router, pos::routes());
  add(router, pos::after_sale_routes());
  if (test_controls) add(router, pos::online_order_test_routes());
  add(router, offline::routes());
  if (test_controls) add(router, offline::test_routes());
  add(router, tenant::routes());
  if (test_controls) add(router, catalogue::test_routes());
}

std::vector<db::Migration> schema_migrations() {
  std::vector<db::Migration> all = db::shared_migrations();
  for (auto family : {stores::migrations, auth::migrations, local::pin::migrations, local::sync::migrations,
                      catalogue::migrations, customers::migrations, verify::migrations, files::migrations,
                      stock::migrations, treasury::migrations, expenses::migrations,
                      pos::migrations, pos::after_sale_migrations, offline::migrations, tenant::migrations}) {
    auto list = family();
    all.insert(all.end(), list.begin(), list.end());
  }
  return all;
}

}  // namespace zelko
