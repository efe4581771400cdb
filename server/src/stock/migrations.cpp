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
      // One ledger: every movement carries the level it left, and a level is the sum of its movements.
      // Levels that differ from that sum (written before every change went through the ledger) get one
      // opening movement for the difference.
      {73, "one stock ledger: the level after each movement, reasons, transfers, sources", R"sql(
      CREATE TABLE stock_movements__ledger (
        id              INTEGER PRIMARY KEY AUTOINCREMENT,
        store_id        INTEGER NOT NULL REFERENCES stores(id),
        variant_id      INTEGER NOT NULL REFERENCES variants(id),
        kind            TEXT NOT NULL CHECK (kind IN ('sale', 'return', 'restock', 'adjustment', 'loss', 'transfer_in',
                                                     'transfer_out', 'production_in', 'production_out', 'opening',
                                                     'merge_in', 'merge_out')),
        quantity        INTEGER NOT NULL,  -- signed thousandths
        quantity_after  INTEGER NOT NULL,  -- the store's level of the variant once moved
        unit_cost       INTEGER,           -- hundredths of GNF per stock unit
        reference       TEXT,
        note            TEXT,
        reason          TEXT,
        transfer_ref    TEXT,
        source_type     TEXT,
        source_id       INTEGER,
        supplier_id     INTEGER,
        user_id         INTEGER REFERENCES users(id),
        created_at      TEXT NOT NULL
      ) STRICT;
      INSERT INTO stock_movements__ledger (id, store_id, variant_id, kind, quantity, quantity_after, unit_cost,
                                           reference, note, user_id, created_at)
        SELECT id, store_id, variant_id, CASE kind WHEN 'inventory' THEN 'adjustment' ELSE kind END, quantity,
               SUM(quantity) OVER (PARTITION BY store_id, variant_id ORDER BY id ROWS UNBOUNDED PRECEDING),
               unit_cost, reference, note, user_id, created_at
        FROM stock_movements;
      DROP TABLE stock_movements;
      ALTER TABLE stock_movements__ledger RENAME TO stock_movements;
      CREATE INDEX stock_movements_variant ON stock_movements(variant_id);
      CREATE INDEX stock_movements_sales ON stock_movements(store_id, kind, variant_id);
      CREATE INDEX stock_movements_reference ON stock_movements(reference) WHERE reference IS NOT NULL;
      CREATE INDEX stock_movements_level ON stock_movements(store_id, variant_id, id);
      CREATE INDEX stock_movements_kind_time ON stock_movements(kind, created_at);
      INSERT INTO stock_movements (store_id, variant_id, kind, quantity, quantity_after, note, created_at)
        SELECT l.store_id, l.variant_id, 'opening', l.quantity - COALESCE(m.total, 0), l.quantity,
               'Reprise à la mise à jour', strftime('%Y-%m-%dT%H:%M:%SZ', 'now')
        FROM stock_levels l
        LEFT JOIN (SELECT store_id, variant_id, SUM(quantity) AS total FROM stock_movements
                   GROUP BY store_id, variant_id) m ON m.store_id = l.store_id AND m.variant_id = l.variant_id
        WHERE l.quantity <> COALESCE(m.total, 0)
        ORDER BY l.store_id, l.variant_id;
    )sql",
       nullptr, true},
      // The goods still owed to customers, read with every stock list: only the lines not all handed over.
      {76, "sale lines not all handed over", R"sql(
      CREATE INDEX sale_items_undelivered ON sale_items(sale_id, variant_id) WHERE delivered_qty < quantity;
    )sql"},
      // Every read of a variant's movements takes stock_movements_variant_sales, which starts with the
      // same column; the narrower index was only written, once more per movement.
      {280, "no second index of movements by variant", R"sql(
      DROP INDEX stock_movements_variant;
    )sql"},
      // Every movement is written to each of its indexes: this one was a page more for every sale line and
      // restock. A store's own movements are found by (store_id, variant_id, id); by kind, through
      // (kind, created_at).
      {290, "one index fewer to write with each movement", R"sql(
      DROP INDEX stock_movements_sales;
    )sql"},
  };
}

}  // namespace zelko::stock
