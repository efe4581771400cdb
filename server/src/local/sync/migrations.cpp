#include "local/sync/routes.hpp"

namespace zelko::local::sync {

// Append only: a migration that has run is never edited. Versions are shared by every family and
// applied in order (see db/migrations.hpp).
std::vector<db::Migration> migrations() {
  return {
      {3, "terminal activation", R"sql(
      CREATE TABLE terminal (
        id            INTEGER PRIMARY KEY CHECK (id = 1),
        code          TEXT NOT NULL,
        name          TEXT NOT NULL,
        store_id      INTEGER NOT NULL REFERENCES stores(id),
        central_url   TEXT NOT NULL,
        activated_by  INTEGER NOT NULL REFERENCES users(id),
        activated_at  TEXT NOT NULL
      ) STRICT;
      CREATE TABLE pending_activations (
        id           INTEGER PRIMARY KEY,
        token_hash   TEXT NOT NULL UNIQUE,
        user_id      INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        expires_at   INTEGER NOT NULL
      ) STRICT;
    )sql"},
  };
}

}  // namespace zelko::local::sync
