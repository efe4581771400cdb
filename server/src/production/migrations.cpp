/*
 * Builds the production schema as a list of numbered SQL steps. A recipe in `boms` owns its
 * `bom_lines`, an order names a recipe and a store, a completed order's output is held in a batch,
 * and shares divide a batch among employees. Recipes and orders can also point to their own kind,
 * through `next_bom_id` and `parent_order_id`, which is how one recipe leads to another. The
 * unique `order_id` allows at most one batch per order, and the code reading orders joined to
 * their batch counts on that to get one row per order.
 */
#include "production/routes.hpp"

namespace zelko::production {

// Append only: a migration that has run is never edited.
std::vector<db::Migration> migrations() {
  // Each entry is a number, a description and its SQL. The status and role texts in the CHECKs
  // must match those written by records.cpp, so a new status needs a new migration too. A CHECK
  // lets NULL through: `produced_quantity` may stay empty until completion, but 0 is refused. The
  // unique key on `bom_lines` allows a variant once per role, so it may be both component and
  // by-product of one recipe. Step 200 can drop the index made in 160 because the new one also
  // starts with `variant_id` and serves the same lookups.
  return {
      {160, "recipes, production orders, batches and their shares", R"sql(
        -- Quantities in thousandths, money in hundredths of GNF.
        CREATE TABLE boms (
          id                 INTEGER PRIMARY KEY AUTOINCREMENT,
          name               TEXT NOT NULL,
          output_variant_id  INTEGER NOT NULL REFERENCES variants(id),
          output_quantity    INTEGER NOT NULL CHECK (output_quantity > 0),
          labor_cost         INTEGER NOT NULL DEFAULT 0 CHECK (labor_cost >= 0),
          overhead_cost      INTEGER NOT NULL DEFAULT 0 CHECK (overhead_cost >= 0),
          shelf_life_days    INTEGER CHECK (shelf_life_days >= 1),
          next_bom_id        INTEGER REFERENCES boms(id),
          -- A deleted recipe stays for the orders that name it, out of every list.
          archived_at        TEXT,
          created_at         TEXT NOT NULL
        ) STRICT;
        CREATE TABLE bom_lines (
          id          INTEGER PRIMARY KEY AUTOINCREMENT,
          bom_id      INTEGER NOT NULL REFERENCES boms(id),
          role        TEXT NOT NULL CHECK (role IN ('component', 'by_product')),
          position    INTEGER NOT NULL,
          variant_id  INTEGER NOT NULL REFERENCES variants(id),
          quantity    INTEGER NOT NULL CHECK (quantity > 0),
          note        TEXT,
          UNIQUE (bom_id, role, variant_id)
        ) STRICT;
        CREATE INDEX bom_lines_bom ON bom_lines(bom_id, position);
        CREATE TABLE production_orders (
          id                 INTEGER PRIMARY KEY AUTOINCREMENT,
          reference          TEXT NOT NULL UNIQUE,
          bom_id             INTEGER NOT NULL REFERENCES boms(id),
          store_id           INTEGER NOT NULL REFERENCES stores(id),
          planned_quantity   INTEGER NOT NULL CHECK (planned_quantity > 0),
          produced_quantity  INTEGER CHECK (produced_quantity > 0),
          unit_cost          INTEGER,
          total_cost         INTEGER,
          parent_order_id    INTEGER REFERENCES production_orders(id),
          status             TEXT NOT NULL CHECK (status IN ('draft', 'in_progress', 'completed', 'cancelled')),
          created_by         INTEGER REFERENCES users(id),
          created_at         TEXT NOT NULL,
          updated_at         TEXT
        ) STRICT;
        CREATE INDEX production_orders_bom ON production_orders(bom_id, status);
        CREATE TABLE production_batches (
          id                  INTEGER PRIMARY KEY AUTOINCREMENT,
          order_id            INTEGER NOT NULL UNIQUE REFERENCES production_orders(id),
          batch_code          TEXT NOT NULL UNIQUE,
          variant_id          INTEGER NOT NULL REFERENCES variants(id),
          store_id            INTEGER NOT NULL REFERENCES stores(id),
          quantity            INTEGER NOT NULL,
          secondary_quantity  INTEGER NOT NULL DEFAULT 0,
          expiry_date         TEXT,
          created_at          TEXT NOT NULL
        ) STRICT;
        CREATE INDEX production_batches_variant ON production_batches(variant_id);
        -- One employee's share of a batch and the production bonus it gave (none when the rate
        -- gave 0). The bonus is payroll's row; payroll may delete an unpaid one on its own.
        CREATE TABLE batch_shares (
          id           INTEGER PRIMARY KEY AUTOINCREMENT,
          batch_id     INTEGER NOT NULL REFERENCES production_batches(id),
          employee_id  INTEGER NOT NULL REFERENCES employees(id),
          quantity     INTEGER NOT NULL CHECK (quantity > 0),
          bonus_id     INTEGER,
          created_at   TEXT NOT NULL
        ) STRICT;
        CREATE INDEX batch_shares_batch ON batch_shares(batch_id);
      )sql"},
      // What was sold of a variant, wholesale and retail, read from the index alone: the readers' small
      // page cache would otherwise decrypt a table page for nearly every sale.
      {161, "a variant's sales and returns in one index", R"sql(
        CREATE INDEX stock_movements_variant_sales ON stock_movements(variant_id, kind, source_type, quantity);
      )sql"},
      // The consolidated view sums what each variant's batches made from the index alone.
      {200, "a variant's batches and their quantities in one index", R"sql(
        CREATE INDEX production_batches_variant_quantity ON production_batches(variant_id, quantity);
        DROP INDEX production_batches_variant;
      )sql"},
  };
}

}  // namespace zelko::production
