// The route tables as the server starts them: every access rule names something that exists, and a
// table that could open a route by mistake stops the start.
#include "auth/session.hpp"
#include "db/database.hpp"
#include "routes.hpp"

#include <gtest/gtest.h>

using namespace zelko;

namespace {

// Checks the rules for routes at start-up and the decision taken for a given caller, without
// sending a request. The shared handler therefore just fills the place a route needs. One test
// loads the server's real table, one feeds in faulty routes that must throw std::logic_error, and
// one asks auth::allows about hand-made principals.
Result<http::Reply> nothing(http::Request&) { return http::Reply::json({}); }

}  // namespace

TEST(RouteTable, TheServersTablesStartAndEveryWriteIsDeclared) {
  db::Database database(std::make_unique<db::Connection>());
  http::Router router(database);
  // Stops here on failure, because the count below means nothing for a half-filled table.
  ASSERT_NO_THROW(register_routes(router));
  std::size_t writes = 0;
  for (const auto* r : router.routes()) {
    if (r->mode == http::Mode::Write) ++writes;
  }
  EXPECT_GT(writes, 0u);
}

// The first two calls differ only in the permission name, so the unknown name is what makes the
// first one throw.
TEST(RouteTable, UnknownPermissionOrAGetThatWritesStopsTheStart) {
  EXPECT_THROW(auth::check_route_access({http::Method::Post, "/api/v1/x", nothing,
                                         http::Access::with_permission("stock.manage.typo"), http::Mode::Write}),
               std::logic_error);
  EXPECT_NO_THROW(auth::check_route_access(
      {http::Method::Post, "/api/v1/x", nothing, http::Access::with_permission("users.manage"), http::Mode::Write}));
  db::Database database(std::make_unique<db::Connection>());
  http::Router router(database);
  // This refusal comes from the router's own add, not from check_route_access. The access rule is
  // valid; GET combined with Write is what is wrong.
  EXPECT_THROW(router.add({http::Method::Get, "/api/v1/x", nothing, http::Access::signed_in(), http::Mode::Write}),
               std::logic_error);
}

TEST(RouteTable, AccessRulesOfTheTable) {
  http::Principal cashier;
  cashier.role = Role::Cashier;
  http::Principal manager;
  manager.role = Role::Manager;
  manager.permissions = {"stores.manage"};
  http::Principal admin;
  admin.role = Role::Admin;
  // A copy of the manager with one flag changed, so a refusal below comes from that flag.
  http::Principal temporary = manager;
  temporary.restricted = true;

  const auto staff_not_cashier = http::Access::at_least(Role::Agent).except(Role::Cashier, "Pas pour la caisse.");
  // The exception must answer with its own text, not a general refusal.
  EXPECT_EQ(auth::allows(staff_not_cashier, cashier).error().message, "Pas pour la caisse.");
  EXPECT_TRUE(auth::allows(staff_not_cashier, manager));

  EXPECT_FALSE(auth::allows(http::Access::at_least(Role::Manager), cashier));
  EXPECT_TRUE(auth::allows(http::Access::with_permission("stores.manage"), manager));
  EXPECT_FALSE(auth::allows(http::Access::with_permission("users.manage"), manager));
  // The admin has no permissions listed here; the role alone is enough.
  EXPECT_TRUE(auth::allows(http::Access::with_permission("users.manage"), admin));

  // A temporary password opens only the routes flagged for it.
  EXPECT_EQ(auth::allows(http::Access::signed_in(), temporary).error().kind, ErrorKind::Forbidden);
  EXPECT_TRUE(auth::allows(http::Access::signed_in().open_to_temporary_password(), temporary));
}
