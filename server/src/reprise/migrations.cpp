#include "reprise/routes.hpp"

namespace zelko::reprise {

// Append only: a migration that has run is never edited (see db/migrations.hpp).
std::vector<db::Migration> migrations() {
  return {
      // One row: the go-live date and the lock, which once set is never lifted.
      {180, "history takeover state", R"sql(
      CREATE TABLE reprise_state (
        id              INTEGER PRIMARY KEY CHECK (id = 1),
        go_live_date    TEXT,  -- YYYY-MM-DD
        opening_closed  INTEGER NOT NULL DEFAULT 0 CHECK (opening_closed IN (0, 1))
      ) STRICT;
      INSERT INTO reprise_state (id) VALUES (1);
    )sql"},
  };
}

}  // namespace zelko::reprise
