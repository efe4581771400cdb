#include "currency/routes.hpp"

namespace zelko::currency {

// Append only: a migration that has run is never edited. Versions are shared by every family and
// applied in order (see db/migrations.hpp). Versions 4 and 8 were written for the whole catalogue
// before it was split: each family holds its part of them, under the same number.
std::vector<db::Migration> migrations() {
  return {
      {8, "currency rates", R"sql(
      -- Rates in GNF for 1 unit of the currency, in millionths (a unit may be worth less than 1 GNF).
      CREATE TABLE currency_rates (
        id             INTEGER PRIMARY KEY,
        currency_code  TEXT NOT NULL UNIQUE,
        buy_rate       INTEGER,
        sell_rate      INTEGER,
        rate_to_base   INTEGER NOT NULL,
        rate_date      TEXT
      ) STRICT;
    )sql"},
      {40, "currency rate history", R"sql(
      -- Every saved rate, per 1 unit in millionths of GNF; deleting a current rate keeps these.
      CREATE TABLE currency_rate_history (
        id             INTEGER PRIMARY KEY,
        rate_date      TEXT NOT NULL,
        currency_code  TEXT NOT NULL,
        buy_rate       INTEGER,
        sell_rate      INTEGER,
        mid_rate       INTEGER
      ) STRICT;
      CREATE INDEX currency_rate_history_date ON currency_rate_history(rate_date, id);
    )sql"},
  };
}

}  // namespace zelko::currency
