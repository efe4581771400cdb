/*
 * Supplies the schema change that creates home deliveries and their lines, as a list for the
 * database's migration runner. A delivery points to a sale and each of its lines to one line of
 * that sale, so quantities can be compared with what was sold.
 */
#include "delivery/routes.hpp"

namespace zelko::delivery {

// Append only: a migration that has run is never edited.
std::vector<db::Migration> migrations() {
  // The tables it references belong to other families, and delivery_notes must already exist when
  // its index is created, so this version has to come after theirs. AUTOINCREMENT is written out
  // because the rebuild that adds it to older tables runs earlier, in version 59. Deleting a bonus
  // only empties bonus_id and keeps the delivery.
  return {
      {132, "home deliveries of sales", R"sql(
        CREATE TABLE home_deliveries (
          id               INTEGER PRIMARY KEY AUTOINCREMENT,
          sale_id          INTEGER NOT NULL REFERENCES sales(id),
          status           TEXT NOT NULL DEFAULT 'pending'
                           CHECK (status IN ('pending', 'assigned', 'out_for_delivery', 'delivered', 'failed', 'cancelled')),
          employee_id      INTEGER REFERENCES employees(id),
          recipient_name   TEXT NOT NULL,
          recipient_phone  TEXT NOT NULL,
          address          TEXT NOT NULL,
          city             TEXT,
          failure_reason   TEXT,
          delivery_fee     INTEGER NOT NULL DEFAULT 0 CHECK (delivery_fee >= 0),
          bonus_id         INTEGER REFERENCES bonuses(id) ON DELETE SET NULL,
          user_id          INTEGER REFERENCES users(id),
          created_at       TEXT NOT NULL,
          dispatched_at    TEXT,
          closed_at        TEXT
        ) STRICT;
        CREATE INDEX home_deliveries_sale ON home_deliveries(sale_id);
        CREATE INDEX home_deliveries_created ON home_deliveries(created_at, id);
        -- Quantities in the unit of the sale's line.
        CREATE TABLE home_delivery_lines (
          id            INTEGER PRIMARY KEY AUTOINCREMENT,
          delivery_id   INTEGER NOT NULL REFERENCES home_deliveries(id),
          sale_item_id  INTEGER NOT NULL REFERENCES sale_items(id),
          quantity      INTEGER NOT NULL CHECK (quantity > 0)
        ) STRICT;
        CREATE INDEX home_delivery_lines_delivery ON home_delivery_lines(delivery_id);
        CREATE INDEX delivery_notes_created ON delivery_notes(created_at, id);
      )sql"},
  };
}

}  // namespace zelko::delivery
