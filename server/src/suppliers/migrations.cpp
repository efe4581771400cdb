#include "suppliers/routes.hpp"

namespace zelko::suppliers {

// Append only: a migration that has run is never edited (see db/migrations.hpp).
std::vector<db::Migration> migrations() {
  return {
      // Amounts in hundredths of GNF unless `_fx` (hundredths of the currency); rates in millionths of GNF.
      {75, "suppliers, purchase orders, supplier invoices and ledger", R"sql(
      CREATE TABLE suppliers (
        id                  INTEGER PRIMARY KEY AUTOINCREMENT,
        code                TEXT UNIQUE,
        name                TEXT NOT NULL CHECK (name <> ''),
        phone               TEXT,
        email               TEXT,
        notes               TEXT,
        is_active           INTEGER NOT NULL DEFAULT 1,
        currency_code       TEXT NOT NULL DEFAULT 'GNF',
        payment_terms_days  INTEGER NOT NULL DEFAULT 0 CHECK (payment_terms_days BETWEEN 0 AND 365),
        balance             INTEGER NOT NULL DEFAULT 0,
        created_at          TEXT NOT NULL
      ) STRICT;
      CREATE TABLE purchase_orders (
        id                  INTEGER PRIMARY KEY AUTOINCREMENT,
        reference           TEXT NOT NULL UNIQUE,
        supplier_id         INTEGER NOT NULL REFERENCES suppliers(id),
        store_id            INTEGER NOT NULL REFERENCES stores(id),
        expected_date       TEXT,
        supplier_reference  TEXT,
        payment_terms_days  INTEGER,
        currency_code       TEXT NOT NULL DEFAULT 'GNF',
        fx_rate             INTEGER,
        total_amount        INTEGER NOT NULL DEFAULT 0,
        status              TEXT NOT NULL DEFAULT 'draft'
                            CHECK (status IN ('draft', 'sent', 'partially_received', 'received', 'cancelled')),
        note                TEXT,
        sent_at             TEXT,
        received_at         TEXT,
        delivery_note_ref   TEXT,
        created_by          INTEGER REFERENCES users(id),
        created_at          TEXT NOT NULL
      ) STRICT;
      CREATE INDEX purchase_orders_supplier ON purchase_orders(supplier_id);
      CREATE TABLE purchase_order_items (
        id             INTEGER PRIMARY KEY AUTOINCREMENT,
        order_id       INTEGER NOT NULL REFERENCES purchase_orders(id),
        variant_id     INTEGER REFERENCES variants(id),
        label          TEXT NOT NULL,
        quantity       INTEGER NOT NULL CHECK (quantity > 0),  -- thousandths of the base unit
        received_qty   INTEGER NOT NULL DEFAULT 0,
        unit_cost      INTEGER NOT NULL,                       -- per base unit, in the order's currency
        line_total     INTEGER NOT NULL,                       -- in the order's currency, as typed
        line_note      TEXT,
        billed         INTEGER NOT NULL DEFAULT 0,             -- a free line once invoiced
        CHECK (received_qty >= 0 AND received_qty <= quantity)
      ) STRICT;
      CREATE INDEX purchase_order_items_order ON purchase_order_items(order_id);
      CREATE INDEX purchase_order_items_variant ON purchase_order_items(variant_id);
      CREATE TABLE supplier_invoices (
        id             INTEGER PRIMARY KEY AUTOINCREMENT,
        supplier_id    INTEGER NOT NULL REFERENCES suppliers(id),
        number         TEXT,
        invoice_date   TEXT NOT NULL,
        due_date       TEXT,
        amount         INTEGER NOT NULL CHECK (amount > 0),
        paid_amount    INTEGER NOT NULL DEFAULT 0,
        status         TEXT NOT NULL DEFAULT 'open' CHECK (status IN ('open', 'partially_paid', 'paid', 'cancelled')),
        currency_code  TEXT NOT NULL DEFAULT 'GNF',
        fx_amount      INTEGER,
        fx_rate        INTEGER,
        paid_fx        INTEGER NOT NULL DEFAULT 0,
        order_id       INTEGER REFERENCES purchase_orders(id),
        note           TEXT,
        created_at     TEXT NOT NULL
      ) STRICT;
      CREATE UNIQUE INDEX supplier_invoices_number ON supplier_invoices(supplier_id, number) WHERE number IS NOT NULL;
      CREATE INDEX supplier_invoices_open ON supplier_invoices(supplier_id, status, invoice_date, id);
      CREATE TABLE supplier_ledger (
        id             INTEGER PRIMARY KEY AUTOINCREMENT,
        supplier_id    INTEGER NOT NULL REFERENCES suppliers(id),
        entry_date     TEXT NOT NULL,
        entry_type     TEXT NOT NULL CHECK (entry_type IN ('invoice', 'payment', 'adjustment')),
        amount         INTEGER NOT NULL CHECK (amount >= 0),
        balance_after  INTEGER NOT NULL,
        note           TEXT,
        invoice_id     INTEGER REFERENCES supplier_invoices(id),
        created_at     TEXT NOT NULL
      ) STRICT;
      CREATE INDEX supplier_ledger_supplier ON supplier_ledger(supplier_id, id);
    )sql"},
      // A payment settles open invoices oldest first; its key makes a replay answer the same payment.
      {77, "supplier payments", R"sql(
      CREATE TABLE supplier_payments (
        id               INTEGER PRIMARY KEY AUTOINCREMENT,
        supplier_id      INTEGER NOT NULL REFERENCES suppliers(id),
        reference        TEXT NOT NULL UNIQUE,
        idempotency_key  TEXT NOT NULL UNIQUE,
        request          TEXT NOT NULL,  -- the body as received, to tell a replay from another payment
        amount           INTEGER NOT NULL CHECK (amount > 0),  -- GNF
        method           TEXT CHECK (method IN ('bank', 'cash', 'emoney', 'cheque', 'other')),
        account_id       INTEGER REFERENCES treasury_accounts(id),
        payment_date     TEXT NOT NULL,
        note             TEXT,
        fx_currency      TEXT,
        fx_amount        INTEGER,
        fx_rate          INTEGER,
        exchange_result  INTEGER NOT NULL DEFAULT 0,  -- GNF paid above the book value settled: a loss
        created_by       INTEGER REFERENCES users(id),
        created_at       TEXT NOT NULL
      ) STRICT;
      CREATE INDEX supplier_payments_supplier ON supplier_payments(supplier_id);
      ALTER TABLE supplier_ledger ADD COLUMN payment_id INTEGER REFERENCES supplier_payments(id);
    )sql"},
      // The invoices and orders still open when the company started with the system, entered by the
      // history takeover: they carry on like the others, and the takeover lists them apart.
      {181, "supplier invoices and purchase orders open at go-live", R"sql(
      ALTER TABLE supplier_invoices ADD COLUMN is_opening INTEGER NOT NULL DEFAULT 0;
      ALTER TABLE purchase_orders ADD COLUMN is_opening INTEGER NOT NULL DEFAULT 0;
      CREATE INDEX supplier_invoices_opening ON supplier_invoices(id) WHERE is_opening = 1;
      CREATE INDEX purchase_orders_opening ON purchase_orders(id) WHERE is_opening = 1;
    )sql"},
      // The forecast starts from every level that has a threshold, low or not; the reports' index
      // holds only the low ones, so without this one the forecast reads every level.
      {220, "levels with a threshold, for the forecast", R"sql(
      CREATE INDEX stock_levels_with_threshold ON stock_levels(store_id, variant_id) WHERE threshold > 0;
    )sql"},
      // Each key sold in the window meets its level here alone: the table's pages are not read.
      {300, "levels with their amounts, for the forecast", R"sql(
      CREATE INDEX stock_levels_amounts ON stock_levels(store_id, variant_id, quantity, threshold);
    )sql"},
      // The forecast reads only the levels holding less than their threshold plus the window's
      // largest sale, by that room; the two indexes it read before go, one entry fewer a level's write.
      {325, "levels by their room, for the forecast", R"sql(
      CREATE INDEX stock_levels_room ON stock_levels(quantity - threshold, store_id, variant_id, quantity, threshold);
      DROP INDEX stock_levels_amounts;
      DROP INDEX stock_levels_with_threshold;
    )sql"},
  };
}

}  // namespace zelko::suppliers
