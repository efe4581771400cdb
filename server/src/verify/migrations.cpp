#include "verify/routes.hpp"

namespace zelko::verify {

// Append only: a migration that has run is never edited. Versions are shared by every family and
// applied in order (see db/migrations.hpp).
std::vector<db::Migration> migrations() {
  return {
      {6, "document verification", R"sql(
      CREATE TABLE verification_tokens (
        token        TEXT PRIMARY KEY,
        kind_label   TEXT NOT NULL,
        number       TEXT,
        date         TEXT,
        party        TEXT,
        amount       INTEGER,  -- hundredths of the currency
        currency     TEXT NOT NULL DEFAULT 'GNF',
        status       TEXT NOT NULL,
        tone         TEXT NOT NULL DEFAULT 'neutral' CHECK (tone IN ('success', 'warning', 'danger', 'neutral')),
        lines        TEXT NOT NULL DEFAULT '[]',
        created_at   TEXT NOT NULL
      ) STRICT;
    )sql"},
  };
}

}  // namespace zelko::verify
