#include "promotions/routes.hpp"

namespace zelko::promotions {

// Append only: a migration that has run is never edited. Versions are shared by every family and
// applied in order (see db/migrations.hpp). Versions 4 and 8 were written for the whole catalogue
// before it was split: each family holds its part of them, under the same number.
std::vector<db::Migration> migrations() {
  return {
      {8, "promotions and promo codes", R"sql(
      -- A percentage is kept in hundredths of a per cent, a fixed amount in hundredths of GNF.
      CREATE TABLE promotions (
        id             INTEGER PRIMARY KEY,
        name           TEXT NOT NULL CHECK (name <> ''),
        discount_type  TEXT NOT NULL CHECK (discount_type IN ('percentage', 'fixed')),
        value          INTEGER NOT NULL CHECK (value >= 0),
        scope          TEXT NOT NULL CHECK (scope IN ('all', 'category', 'family', 'brand')),
        scope_value    TEXT,
        valid_from     TEXT,
        valid_until    TEXT,
        is_active      INTEGER NOT NULL DEFAULT 1,
        created_at     TEXT NOT NULL
      ) STRICT;
      CREATE TABLE promo_codes (
        id             INTEGER PRIMARY KEY,
        code           TEXT NOT NULL UNIQUE,
        discount_type  TEXT NOT NULL CHECK (discount_type IN ('percentage', 'fixed')),
        value          INTEGER NOT NULL CHECK (value >= 0),
        min_amount     INTEGER NOT NULL DEFAULT 0,
        max_uses       INTEGER,
        used_count     INTEGER NOT NULL DEFAULT 0,
        valid_from     TEXT,
        valid_until    TEXT,
        description    TEXT,
        is_active      INTEGER NOT NULL DEFAULT 1,
        created_at     TEXT NOT NULL
      ) STRICT;
    )sql"},
  };
}

}  // namespace zelko::promotions
