#pragma once

#include "db/database.hpp"

#include <span>
#include <string_view>

namespace zelko::db {

struct Migration {
  int version;
  std::string_view name;
  std::string_view sql;
};

// The schema's history, oldest first. New schema changes are appended, never edited in place.
std::span<const Migration> schema_migrations();

// Applies what the database lacks, each migration in its own transaction. Refuses a database
// written by a newer server (a version above the last one known).
void migrate(Connection& connection, std::span<const Migration> migrations);

}  // namespace zelko::db
