#include "local/pin/routes.hpp"

namespace zelko::local::pin {

// Append only: a migration that has run is never edited. Versions are shared by every family and
// applied in order (see db/migrations.hpp).
std::vector<db::Migration> migrations() {
  return {
      {2, "terminal PINs", R"sql(
      CREATE TABLE local_pins (
        user_id       INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
        pin_hash      TEXT NOT NULL,
        failed_tries  INTEGER NOT NULL DEFAULT 0,
        blocked       INTEGER NOT NULL DEFAULT 0,
        updated_at    TEXT NOT NULL
      ) STRICT;
    )sql"},
  };
}

}  // namespace zelko::local::pin
