/*
 * Gives the database steps that invoicing adds, as numbered SQL scripts. The first widens the
 * sales table, so that a document is a sale row with invoicing = 1 instead of a row of its own
 * table, and creates the counters and delivery notes. The second only adds indexes that find
 * credit entries and repayment allocations by sale. The queries of the records code rely on these
 * column names, on the invoicing flag and on the unique key of the counters.
 */
#include "invoicing/routes.hpp"

namespace zelko::invoicing {

// Append only: a migration that has run is never edited.
std::vector<db::Migration> migrations() {
  // SQLite adds a NOT NULL column to a filled table only with a default, and cannot add a UNIQUE
  // column at all; hence the zeros and ones here and the separate unique index on proforma_number.
  // That index skips nulls and so holds numbered proformas only. UNIQUE (prefix, year) is the
  // conflict target of next_sequence, which fails without it. Deleting a delivery note takes its
  // lines along where foreign keys are enforced, while a line of zero or less is refused by its
  // CHECK. The indexes of step 100 leave out entries tied to no sale.
  return {
      {68, "invoicing documents on sales, document numbers, delivery notes", R"sql(
        -- A proforma or an invoice of the back office is a sale; these columns are null for the register's.
        ALTER TABLE sales ADD COLUMN proforma_number TEXT;
        ALTER TABLE sales ADD COLUMN vat_applicable INTEGER NOT NULL DEFAULT 1;
        ALTER TABLE sales ADD COLUMN vat_rate INTEGER NOT NULL DEFAULT 0;    -- hundredths of a per cent
        ALTER TABLE sales ADD COLUMN vat_amount INTEGER NOT NULL DEFAULT 0;  -- counted in total_amount
        ALTER TABLE sales ADD COLUMN payer_customer_id INTEGER REFERENCES customers(id);
        ALTER TABLE sales ADD COLUMN project_id INTEGER REFERENCES customer_projects(id);
        ALTER TABLE sales ADD COLUMN introducer_employee_id INTEGER;
        ALTER TABLE sales ADD COLUMN introducer_third_party_id INTEGER;
        ALTER TABLE sales ADD COLUMN commission_rate_pct INTEGER;  -- hundredths of a per cent
        ALTER TABLE sales ADD COLUMN commission_fixed INTEGER;
        ALTER TABLE sales ADD COLUMN discount_type TEXT CHECK (discount_type IN ('percent', 'amount'));
        ALTER TABLE sales ADD COLUMN discount_value INTEGER;  -- hundredths, as typed
        ALTER TABLE sales ADD COLUMN settlement TEXT CHECK (settlement IN ('cash', 'credit', 'mixed'));
        ALTER TABLE sales ADD COLUMN converted_to_order_id INTEGER REFERENCES sales_orders(id);
        ALTER TABLE sales ADD COLUMN proforma_token TEXT;
        ALTER TABLE sales ADD COLUMN invoice_token TEXT;
        ALTER TABLE sales ADD COLUMN invoicing INTEGER NOT NULL DEFAULT 0;
        CREATE UNIQUE INDEX sales_proforma_number ON sales(proforma_number) WHERE proforma_number IS NOT NULL;
        CREATE INDEX sales_invoicing ON sales(invoicing, created_at) WHERE invoicing = 1;
        -- One counter per prefix and UTC year for every numbered document.
        CREATE TABLE document_counters (
          id          INTEGER PRIMARY KEY AUTOINCREMENT,
          prefix      TEXT NOT NULL,
          year        INTEGER NOT NULL,
          last_value  INTEGER NOT NULL,
          UNIQUE (prefix, year)
        ) STRICT;
        CREATE TABLE delivery_notes (
          id          INTEGER PRIMARY KEY AUTOINCREMENT,
          number      TEXT NOT NULL UNIQUE,
          sale_id     INTEGER NOT NULL REFERENCES sales(id),
          store_id    INTEGER NOT NULL REFERENCES stores(id),
          user_id     INTEGER REFERENCES users(id),
          created_at  TEXT NOT NULL
        ) STRICT;
        CREATE INDEX delivery_notes_sale ON delivery_notes(sale_id);
        CREATE TABLE delivery_note_lines (
          id                INTEGER PRIMARY KEY AUTOINCREMENT,
          delivery_note_id  INTEGER NOT NULL REFERENCES delivery_notes(id) ON DELETE CASCADE,
          sale_item_id      INTEGER NOT NULL REFERENCES sale_items(id),
          quantity          INTEGER NOT NULL CHECK (quantity > 0)  -- thousandths
        ) STRICT;
        CREATE INDEX delivery_note_lines_note ON delivery_note_lines(delivery_note_id);
      )sql"},
      {100, "what each sale still owes on credit, read by sale", R"sql(
        CREATE INDEX customer_credit_entries_sale ON customer_credit_entries(sale_id) WHERE sale_id IS NOT NULL;
        CREATE INDEX customer_repayment_allocations_sale ON customer_repayment_allocations(sale_id)
          WHERE sale_id IS NOT NULL;
      )sql"},
  };
}

}  // namespace zelko::invoicing
