#include "stores/routes.hpp"

namespace zelko::stores {

// Append only: a migration that has run is never edited. Versions are shared by every family and
// applied in order (see db/migrations.hpp).
std::vector<db::Migration> migrations() {
  return {
      {2, "tenant and stores", R"sql(
      CREATE TABLE tenant (
        id                INTEGER PRIMARY KEY CHECK (id = 1),
        name              TEXT NOT NULL,
        legal_name        TEXT,
        country           TEXT NOT NULL DEFAULT 'GN',
        currency          TEXT NOT NULL DEFAULT 'GNF',
        logo_file_id      INTEGER,
        attribute_first   TEXT NOT NULL DEFAULT 'Taille',
        attribute_second  TEXT NOT NULL DEFAULT 'Couleur',
        created_at        TEXT NOT NULL
      ) STRICT;
      CREATE TABLE stores (
        id          INTEGER PRIMARY KEY,
        name        TEXT NOT NULL,
        address     TEXT,
        city        TEXT,
        phone       TEXT,
        is_active   INTEGER NOT NULL DEFAULT 1,
        is_virtual  INTEGER NOT NULL DEFAULT 0,
        created_at  TEXT NOT NULL
      ) STRICT;
    )sql"},
  };
}

}  // namespace zelko::stores
