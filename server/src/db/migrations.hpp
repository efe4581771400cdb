#pragma once

#include "db/database.hpp"

#include <string_view>
#include <vector>

namespace zelko::db {

// One schema change of a family. Versions are numbered across all families: a new migration takes
// the next free number, and the database records the last version it has applied.
struct Migration {
  int version;
  std::string_view name;
  std::string_view sql;
};

// The versions written before each family kept its own list: their tables were split among the
// families afterwards, so one of these versions may be made of parts from several families. Every
// later version belongs to one migration only.
constexpr int kLastSharedVersion = 6;

// The tables no single family owns (the key-value settings).
std::vector<Migration> shared_migrations();

// Applies what the database lacks, one transaction per version, in version order; the parts of a
// shared version run in the order given. Refuses a database written by a newer server, and a list
// where a version after kLastSharedVersion appears twice.
void migrate(Connection& connection, std::vector<Migration> migrations);

}  // namespace zelko::db
