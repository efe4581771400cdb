/*
 * Supplies the schema step that creates the tables of tournées and of their manifest lines.
 */
#include "tournees/routes.hpp"

namespace zelko::tournees {

// Append only: a migration that has run is never edited.
std::vector<db::Migration> migrations() {
  // The status texts must match kStatuses in records.cpp. The partial unique index allows an
  // employee one tournée in progress beside many ended ones, and UNIQUE (tournee_id, variant_id)
  // is the conflict that ensure_line relies on to keep one line per article.
  return {
      {131, "tournees with their stock manifest", R"sql(
        -- A tournée carries its goods in a virtual store of its own.
        CREATE TABLE tournees (
          id               INTEGER PRIMARY KEY AUTOINCREMENT,
          reference        TEXT NOT NULL UNIQUE,
          employee_id      INTEGER NOT NULL REFERENCES employees(id),
          store_id         INTEGER NOT NULL REFERENCES stores(id),
          mobile_store_id  INTEGER NOT NULL UNIQUE REFERENCES stores(id),
          status           TEXT NOT NULL DEFAULT 'in_progress' CHECK (status IN ('in_progress', 'closed', 'cancelled')),
          started_at       TEXT NOT NULL,
          closed_at        TEXT,
          note             TEXT,
          user_id          INTEGER REFERENCES users(id)
        ) STRICT;
        CREATE UNIQUE INDEX tournees_one_in_progress ON tournees(employee_id) WHERE status = 'in_progress';
        -- The articles of the manifest; what went out, was sold and remains is read from the stock ledger.
        CREATE TABLE tournee_lines (
          id                 INTEGER PRIMARY KEY AUTOINCREMENT,
          tournee_id         INTEGER NOT NULL REFERENCES tournees(id),
          variant_id         INTEGER NOT NULL REFERENCES variants(id),
          quantity_returned  INTEGER,  -- thousandths, set at closing
          quantity_lost      INTEGER,
          UNIQUE (tournee_id, variant_id)
        ) STRICT;
      )sql"},
  };
}

}  // namespace zelko::tournees
