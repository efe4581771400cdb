#include "stock/routes.hpp"

namespace zelko::stock {

// Append only: a migration that has run is never edited (see db/migrations.hpp).
std::vector<db::Migration> migrations() {
  return {
      {9, "stock levels and movements", R"sql(

      CREATE TABLE stock_levels (
        id          INTEGER PRIMARY KEY,
        store_id    INTEGER NOT NULL REFERENCES stores(id),
        variant_id  INTEGER NOT NULL REFERENCES variants(id),
        quantity    INTEGER NOT NULL DEFAULT 0,  -- thousandths of the stock unit
        threshold   INTEGER NOT NULL DEFAULT 0,  -- thousandths
        UNIQUE (store_id, variant_id)
      ) STRICT;
      CREATE INDEX stock_levels_variant ON stock_levels(variant_id);
      -- Every change of a stock level. A sale's movements carry its id in `reference`; the
      -- register's popularity counts them.
      CREATE TABLE stock_movements (
        id          INTEGER PRIMARY KEY,
        store_id    INTEGER NOT NULL REFERENCES stores(id),
        variant_id  INTEGER NOT NULL REFERENCES variants(id),
        kind        TEXT NOT NULL CHECK (kind IN ('restock', 'inventory', 'transfer_in', 'transfer_out', 'loss',
                                                 'sale', 'return', 'merge_in', 'merge_out')),
        quantity    INTEGER NOT NULL,  -- signed thousandths
        unit_cost   INTEGER,           -- hundredths of GNF per stock unit
        reference   TEXT,
        note        TEXT,
        user_id     INTEGER REFERENCES users(id),
        created_at  TEXT NOT NULL
      ) STRICT;
      CREATE INDEX stock_movements_variant ON stock_movements(variant_id);
      CREATE INDEX stock_movements_sales ON stock_movements(store_id, kind, variant_id);
    )sql"},
  };
}

}  // namespace zelko::stock
