// The migration list gathered from the families: version order, the shared early versions, and a
// database that already has some of them.
#include "db/migrations.hpp"
#include "routes.hpp"

#include <gtest/gtest.h>

using namespace zelko;

namespace {

std::vector<std::string> tables(db::Connection& c) {
  std::vector<std::string> out;
  db::Statement q(c, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
  while (q.step()) out.push_back(q.get_text("name"));
  return out;
}

std::vector<std::pair<int, std::string>> applied(db::Connection& c) {
  std::vector<std::pair<int, std::string>> out;
  db::Statement q(c, "SELECT version, name FROM schema_migrations ORDER BY version");
  while (q.step()) out.emplace_back(static_cast<int>(q.get_int("version")), q.get_text("name"));
  return out;
}

}  // namespace

TEST(Migrations, FamiliesListedInAnyOrderApplyInVersionOrderOneStepPerVersion) {
  db::Connection c;
  // The second family's table refers to the first one's; the parts of version 2 run in list order.
  db::migrate(c, {{3, "c", "CREATE TABLE c (id INTEGER PRIMARY KEY, a INTEGER REFERENCES a(id))"},
                  {2, "a", "CREATE TABLE a (id INTEGER PRIMARY KEY)"},
                  {2, "b", "CREATE TABLE b (id INTEGER PRIMARY KEY, a INTEGER REFERENCES a(id))"},
                  {1, "z", "CREATE TABLE z (id INTEGER PRIMARY KEY)"}});
  EXPECT_EQ(tables(c), (std::vector<std::string>{"a", "b", "c", "schema_migrations", "z"}));
  EXPECT_EQ(applied(c), (std::vector<std::pair<int, std::string>>{{1, "z"}, {2, "a, b"}, {3, "c"}}));
}

TEST(Migrations, AnExistingDatabaseGetsOnlyWhatItLacks) {
  db::Connection c;
  db::migrate(c, {{1, "one", "CREATE TABLE one (x INTEGER)"}});
  // Version 1 would fail if it ran again.
  db::migrate(c, {{1, "one", "CREATE TABLE one (x INTEGER)"}, {9, "nine", "CREATE TABLE nine (x INTEGER)"}});
  EXPECT_EQ(applied(c).back(), (std::pair<int, std::string>{9, "nine"}));
  // A database written by a newer server is refused rather than half understood.
  EXPECT_THROW(db::migrate(c, {{1, "one", "CREATE TABLE one (x INTEGER)"}}), db::DatabaseError);
}

TEST(Migrations, ALaterVersionTakenTwiceIsRefusedBeforeAnythingRuns) {
  db::Connection c;
  const int v = db::kLastSharedVersion + 1;
  EXPECT_THROW(db::migrate(c, {{v, "mine", "CREATE TABLE mine (x INTEGER)"},
                               {v, "yours", "CREATE TABLE yours (x INTEGER)"}}),
               db::DatabaseError);
  EXPECT_TRUE(tables(c).empty());
}

TEST(Migrations, TheServersOwnListBuildsTheSchemaAndKeepsTheAppliedNumbering) {
  db::Connection c;
  db::migrate(c, schema_migrations());
  const auto names = tables(c);
  for (const char* t : {"settings", "tenant", "stores", "users", "sessions", "local_pins", "terminal", "products",
                        "variants", "customers", "verification_tokens", "files"})
    EXPECT_NE(std::find(names.begin(), names.end(), t), names.end()) << t;
  // Versions 1 to 6 keep the numbers databases already carry; every later one is a family's own.
  const auto steps = applied(c);
  ASSERT_GE(steps.size(), 7u);
  for (int v = 1; v <= 7; ++v) EXPECT_EQ(steps[static_cast<std::size_t>(v - 1)].first, v);
}
