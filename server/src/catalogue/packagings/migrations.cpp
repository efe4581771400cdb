#include "catalogue/packagings/routes.hpp"

namespace zelko::catalogue::packagings {

// Append only: a migration that has run is never edited. Versions are shared by every family and
// applied in order (see db/migrations.hpp). Versions 4 and 8 were written for the whole catalogue
// before it was split: each family holds its part of them, under the same number.
std::vector<db::Migration> migrations() {
  return {
      {8, "packagings, price tiers", R"sql(
      -- Quantities (factor, min_quantity) in thousandths; money in hundredths of GNF.
      CREATE TABLE packagings (
        id             INTEGER PRIMARY KEY,
        variant_id     INTEGER NOT NULL REFERENCES variants(id) ON DELETE CASCADE,
        position       INTEGER NOT NULL,
        name           TEXT NOT NULL,
        unit_label     TEXT NOT NULL,
        factor         INTEGER NOT NULL CHECK (factor > 0),
        is_base        INTEGER NOT NULL DEFAULT 0,
        barcode        TEXT,
        display_price  INTEGER,
        floor_price    INTEGER,
        cost_price     INTEGER
      ) STRICT;
      CREATE INDEX packagings_variant ON packagings(variant_id, position);
      CREATE TABLE price_tiers (
        id            INTEGER PRIMARY KEY,
        variant_id    INTEGER NOT NULL REFERENCES variants(id) ON DELETE CASCADE,
        min_quantity  INTEGER NOT NULL CHECK (min_quantity >= 0),
        unit_price    INTEGER NOT NULL CHECK (unit_price >= 0),
        UNIQUE (variant_id, min_quantity)
      ) STRICT;
    )sql"},
      {56, "packagings kept once sold", R"sql(
      -- A packaging a sale line names is hidden when a save leaves it out, never deleted: the line
      -- keeps naming it, and no other packaging takes its id.
      ALTER TABLE packagings ADD COLUMN removed INTEGER NOT NULL DEFAULT 0;
    )sql"},
  };
}

}  // namespace zelko::catalogue::packagings
