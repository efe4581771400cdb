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
  EXPECT_THROW(
      db::migrate(c, {{v, "mine", "CREATE TABLE mine (x INTEGER)"}, {v, "yours", "CREATE TABLE yours (x INTEGER)"}}),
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

namespace {

std::vector<db::Migration> before_version(int version) {
  std::vector<db::Migration> out;
  for (const auto& m : schema_migrations())
    if (m.version < version) out.push_back(m);
  return out;
}

std::string schema_of(db::Connection& c, const std::string& table) {
  db::Statement q(c, "SELECT sql FROM sqlite_schema WHERE name = ?");
  q.bind(1, table);
  return q.step() ? q.get_text("sql") : "";
}

}  // namespace

TEST(Migrations, TheIdRebuildKeepsRowsIdsChildrenIndexesAndTriggersAndNoIdIsGivenTwice) {
  db::Connection c;
  db::migrate(c, {{1, "tables", R"sql(
      CREATE TABLE parent (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE) STRICT;
      CREATE TABLE child (id INTEGER PRIMARY KEY, parent_id INTEGER NOT NULL REFERENCES parent(id) ON DELETE CASCADE);
      CREATE INDEX child_parent ON child(parent_id);
      CREATE TABLE one_row (id INTEGER PRIMARY KEY CHECK (id = 1), n INTEGER);
      CREATE TABLE counter (n INTEGER NOT NULL);
      INSERT INTO counter VALUES (0);
      INSERT INTO parent (id, name) VALUES (3, 'a'), (7, 'b');
      CREATE TRIGGER parent_count AFTER INSERT ON parent BEGIN UPDATE counter SET n = n + 1; END;
      INSERT INTO child (parent_id) VALUES (3), (7), (7);
      ALTER TABLE parent ADD COLUMN note TEXT;
    )sql"}});
  db::migrate(c, {{1, "tables", ""}, {2, "ids", "", db::never_reuse_ids, true}});
  // Dropping the old parent neither cascaded to the children nor failed on them.
  db::Statement children(c, "SELECT COUNT(*) AS n FROM child WHERE parent_id IN (SELECT id FROM parent)");
  ASSERT_TRUE(children.step());
  EXPECT_EQ(children.get_int("n"), 3);
  EXPECT_NE(schema_of(c, "parent").find("AUTOINCREMENT"), std::string::npos);
  EXPECT_NE(schema_of(c, "parent").find("note"), std::string::npos);
  EXPECT_NE(schema_of(c, "child").find("AUTOINCREMENT"), std::string::npos);
  EXPECT_EQ(schema_of(c, "one_row").find("AUTOINCREMENT"), std::string::npos);
  EXPECT_FALSE(schema_of(c, "child_parent").empty());
  EXPECT_THROW(c.exec("INSERT INTO parent (name) VALUES ('a')"), db::DatabaseError);  // UNIQUE kept
  // The foreign keys are on again and still hold.
  EXPECT_THROW(c.exec("INSERT INTO child (parent_id) VALUES (99)"), db::DatabaseError);
  c.exec("DELETE FROM parent WHERE id = 7");
  c.exec("INSERT INTO parent (name) VALUES ('c')");
  EXPECT_GT(c.last_insert_id(), 7);
  db::Statement count(c, "SELECT n FROM counter");
  ASSERT_TRUE(count.step());
  EXPECT_EQ(count.get_int("n"), 1);  // the trigger came back, and the copy did not fire it
}

TEST(Migrations, EveryTableWithAnIdOfItsOwnNeverGivesAnIdTwice) {
  db::Connection c;
  db::migrate(c, schema_migrations());
  db::Statement q(c,
                  "SELECT l.name AS name, s.sql AS sql FROM pragma_table_list l JOIN sqlite_schema s ON s.name = l.name"
                  " WHERE l.schema = 'main' AND l.type = 'table' AND l.name NOT LIKE 'sqlite_%'");
  int checked = 0;
  while (q.step()) {
    const auto sql = q.get_text("sql");
    db::Statement key(c, "SELECT name, type FROM pragma_table_info(?) WHERE pk > 0");
    key.bind(1, q.get_text("name"));
    // Keyed by another column, or holding one row only.
    if (!key.step() || key.get_text("name") != "id" || key.get_text("type") != "INTEGER" ||
        sql.find("CHECK (id = 1)") != std::string::npos)
      continue;
    ++checked;
    EXPECT_NE(sql.find("AUTOINCREMENT"), std::string::npos) << q.get_text("name");
  }
  EXPECT_GT(checked, 30);
}

TEST(Migrations, SharedCodesKeepTheirOldestVariantAndEachPinKeepsTheUseItCouldHaveHad) {
  db::Connection c;
  db::migrate(c, before_version(57));
  c.exec(R"sql(
    INSERT INTO products (id, name, created_at) VALUES (1, 'Savon', 'now');
    INSERT INTO variants (id, product_id, sku, barcode) VALUES (1, 1, 'SAV-1', '611'), (2, 1, ' sav-1 ', '611 '),
                                                               (3, 1, 'SAV-2', ''), (4, 1, NULL, NULL);
    INSERT INTO users (id, full_name, phone, role, password_hash, created_at)
      VALUES (1, 'Gérante', '1', 'manager', 'x', 'now'), (2, 'Caissier', '2', 'cashier', 'x', 'now');
    INSERT INTO local_pins (user_id, pin_hash, updated_at) VALUES (1, 'manager-pin', 'now'), (2, 'cashier-pin', 'now');
  )sql");
  db::migrate(c, schema_migrations());
  db::Statement v(c, "SELECT id, sku, barcode FROM variants ORDER BY id");
  std::vector<std::string> codes;
  while (v.step())
    codes.push_back(v.get_optional_text("sku").value_or("-") + "/" + v.get_optional_text("barcode").value_or("-"));
  EXPECT_EQ(codes, (std::vector<std::string>{"SAV-1/611", "-/-", "SAV-2/-", "-/-"}));
  EXPECT_THROW(c.exec("UPDATE variants SET sku = 'sav-2' WHERE id = 4"), db::DatabaseError);
  // The manager's PIN may have been set by an admin: it stays her approval PIN only. The
  // cashier's could only be his own: it stays his sign-in PIN.
  auto pins = [&](const char* table) {
    std::vector<std::string> out;
    db::Statement q(c, std::string("SELECT pin_hash FROM ") + table + " ORDER BY user_id");
    while (q.step()) out.push_back(q.get_text("pin_hash"));
    return out;
  };
  EXPECT_EQ(pins("approval_pins"), std::vector<std::string>{"manager-pin"});
  EXPECT_EQ(pins("local_pins"), std::vector<std::string>{"cashier-pin"});
}
