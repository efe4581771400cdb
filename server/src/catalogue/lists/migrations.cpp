#include "catalogue/lists/routes.hpp"

namespace zelko::catalogue::lists {

// Append only: a migration that has run is never edited. Versions are shared by every family and
// applied in order (see db/migrations.hpp). Versions 4 and 8 were written for the whole catalogue
// before it was split: each family holds its part of them, under the same number.
std::vector<db::Migration> migrations() {
  return {
      {8, "reference lists", R"sql(
      CREATE TABLE catalogue_refs (
        id           INTEGER PRIMARY KEY,
        list         TEXT NOT NULL CHECK (list IN ('categories', 'families', 'brands', 'units', 'collections')),
        name         TEXT NOT NULL CHECK (name <> ''),
        description  TEXT
      ) STRICT;
      CREATE UNIQUE INDEX catalogue_refs_name ON catalogue_refs(list, name COLLATE NOCASE);
    )sql"},
  };
}

}  // namespace zelko::catalogue::lists
