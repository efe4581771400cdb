#pragma once

#include "db/database.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace zelko::db {

// One schema change of a family. Versions are numbered across all families: a new migration takes
// the next free number, and the database records the last version it has applied.
struct Migration {
  int version;
  std::string_view name;
  std::string_view sql;
  // What SQL alone cannot say, run after it in the same transaction (a rebuild that reads the
  // schema as the database has it).
  void (*step)(Connection&) = nullptr;
  // Tables are dropped and made again: foreign keys are off while the version runs, and checked
  // whole before it commits (SQLite's table-rebuild procedure).
  bool rebuilds_tables = false;
};

// The versions written before each family kept its own list: their tables were split among the
// families afterwards, so one of these versions may be made of parts from several families. So
// may version 8, written for the whole catalogue before it was split into its families. Every
// other version belongs to one migration only.
constexpr int kLastSharedVersion = 6;
constexpr int kSharedCatalogueVersion = 8;
constexpr bool is_shared_version(int version) {
  return version <= kLastSharedVersion || version == kSharedCatalogueVersion;
}

// The tables no single family owns (the key-value settings).
std::vector<Migration> shared_migrations();

// The CREATE TABLE statement the database holds for the table.
std::string table_sql(Connection& connection, const std::string& table);

// Makes the table again from `sql` (its CREATE TABLE, same columns in the same order), keeping its rows,
// indexes, triggers and AUTOINCREMENT counter. The tables that reference it still do. Run inside a
// version with `rebuilds_tables`.
void rebuild_table(Connection& connection, const std::string& table, const std::string& sql);

// Makes every table with an integer `id` key hand out ids that are never given again (AUTOINCREMENT),
// keeping its rows, ids, indexes and triggers. Tables holding one row (`CHECK (id = 1)`) stay as
// they are. Run inside a version with `rebuilds_tables`.
void never_reuse_ids(Connection& connection);

// Applies what the database lacks, one transaction per version, in version order; the parts of a
// shared version run in the order given. Refuses a database written by a newer server, and a list
// where any other version appears twice.
void migrate(Connection& connection, std::vector<Migration> migrations);

}  // namespace zelko::db
