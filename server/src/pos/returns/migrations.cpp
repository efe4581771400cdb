/*
 * Builds the schema for returned goods: a refund reason on sales, one row per return tied to its
 * sale and credit note, and one row per returned line. The tables are STRICT, so SQLite refuses a
 * value of the wrong type.
 */
#include "pos/returns/routes.hpp"

namespace zelko::pos::returns {

// Append only: a migration that has run is never edited.
std::vector<db::Migration> migrations() {
  // A return may be worth 0, but a returned line needs a quantity above 0. The CHECK on
  // refund_mode must list the same codes the service writes, or insert_return fails.
  return {
      {20, "returns of goods and their credit notes, refund reason", R"sql(
        ALTER TABLE sales ADD COLUMN refund_reason TEXT;
        CREATE TABLE sale_returns (
          id              INTEGER PRIMARY KEY,
          sale_id         INTEGER NOT NULL REFERENCES sales(id),
          credit_note_id  INTEGER NOT NULL REFERENCES credit_notes(id),
          refund_mode     TEXT NOT NULL CHECK (refund_mode IN ('none', 'cash', 'account_credit')),
          account_id      INTEGER REFERENCES treasury_accounts(id),
          total_amount    INTEGER NOT NULL CHECK (total_amount >= 0),
          reason          TEXT,
          user_id         INTEGER REFERENCES users(id),
          created_at      TEXT NOT NULL
        ) STRICT;
        CREATE INDEX sale_returns_sale ON sale_returns(sale_id);
        CREATE TABLE sale_return_lines (
          id            INTEGER PRIMARY KEY,
          return_id     INTEGER NOT NULL REFERENCES sale_returns(id),
          sale_item_id  INTEGER NOT NULL REFERENCES sale_items(id),
          quantity      INTEGER NOT NULL CHECK (quantity > 0),
          restocked     INTEGER NOT NULL DEFAULT 0  -- the part that had left the shop and came back
        ) STRICT;
      )sql"},
  };
}

}  // namespace zelko::pos::returns
