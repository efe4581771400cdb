#include "files/routes.hpp"

namespace zelko::files {

// Append only: a migration that has run is never edited. Versions are shared by every family and
// applied in order (see db/migrations.hpp).
std::vector<db::Migration> migrations() {
  return {
      {6, "files", R"sql(
      CREATE TABLE files (
        id            INTEGER PRIMARY KEY,
        content_type  TEXT NOT NULL,
        bytes         BLOB NOT NULL,
        created_at    TEXT NOT NULL
      ) STRICT;
    )sql"},
  };
}

}  // namespace zelko::files
