/*
 * Builds the list of schema migrations that create and extend the tables of customer orders:
 * lines, invoices, delivery notes, payments, refunds and repayment keys. The step numbered 50
 * creates orders and invoices, and the one numbered 130 alters both, so their order matters. Step
 * 130 carries SQL text as well as a function that rebuilds delivery_notes, because SQLite cannot
 * add a table-wide CHECK with ALTER TABLE. Many rules that the row functions rely on live here as
 * constraints: unique numbers and keys, amounts that are not negative, and bounds on delivered and
 * outstanding figures.
 */
#include "distribution/routes.hpp"

namespace zelko::distribution {

namespace {

// A delivery note of a sale or of a customer order: one table, one "BL-" sequence.
void delivery_notes_of_orders(db::Connection& db) {
  // The last CHECK makes a note belong to a sale or to an order, not both and not neither. With
  // sale_id 7 and no order it compares 0 <> 1 and passes; with both empty it compares 1 <> 1, and
  // with both set 0 <> 0, and the row is refused. The UNIQUE number covers both sorts of note, so
  // they must draw from the same sequence. Deleting a bonus clears bonus_id and keeps the note.
  // The columns from sales_order_id on repeat those step 130 adds with ALTER TABLE, so a change to
  // one list must match the other.
  db::rebuild_table(db, "delivery_notes", R"sql(
    CREATE TABLE delivery_notes (
      id                INTEGER PRIMARY KEY AUTOINCREMENT,
      number            TEXT NOT NULL UNIQUE,
      sale_id           INTEGER REFERENCES sales(id),
      store_id          INTEGER NOT NULL REFERENCES stores(id),
      user_id           INTEGER REFERENCES users(id),
      created_at        TEXT NOT NULL,
      sales_order_id    INTEGER REFERENCES sales_orders(id),
      invoice_id        INTEGER REFERENCES sales_order_invoices(id),
      total_amount      INTEGER NOT NULL DEFAULT 0 CHECK (total_amount >= 0),
      employee_id       INTEGER REFERENCES employees(id),
      bonus_id          INTEGER REFERENCES bonuses(id) ON DELETE SET NULL,
      legacy_accounted  INTEGER NOT NULL DEFAULT 0,
      CHECK ((sale_id IS NULL) <> (sales_order_id IS NULL))
    ) STRICT)sql");
}

}  // namespace

// Append only: a migration that has run is never edited.
std::vector<db::Migration> migrations() {
  // Columns added to a filled table need a default when they are NOT NULL, as SQLite refuses them
  // otherwise; the added columns with REFERENCES are nullable for a like reason. Figures are
  // scaled integers: a vat_rate of 1800 is 18 per cent, a quantity of 2500 is 2.5 base units, and
  // the default packaging_factor of 1000 is one base unit per packaging. The bounds tie columns
  // together: outstanding stays within 0 and total_amount, delivered_qty within 0 and quantity.
  // Each idempotency_key is UNIQUE in its own table, so a repeated request cannot add a second row
  // there.
  return {
      {50, "customer orders and their invoices", R"sql(
        -- Money columns hold integer hundredths of GNF.
        CREATE TABLE sales_orders (
          id            INTEGER PRIMARY KEY,
          reference     TEXT UNIQUE,
          customer_id   INTEGER NOT NULL REFERENCES customers(id),
          store_id      INTEGER NOT NULL REFERENCES stores(id),
          status        TEXT NOT NULL DEFAULT 'quote'
                        CHECK (status IN ('quote', 'confirmed', 'partially_delivered', 'delivered', 'cancelled')),
          on_credit     INTEGER NOT NULL DEFAULT 0,
          total_amount  INTEGER NOT NULL DEFAULT 0 CHECK (total_amount >= 0),
          due_date      TEXT,
          created_at    TEXT NOT NULL
        ) STRICT;
        CREATE INDEX sales_orders_customer ON sales_orders(customer_id);
        -- An invoice or a credit note of an order; a credit note's total is positive too.
        CREATE TABLE sales_order_invoices (
          id            INTEGER PRIMARY KEY,
          number        TEXT NOT NULL UNIQUE,
          kind          TEXT NOT NULL CHECK (kind IN ('upfront', 'delivery', 'credit_note')),
          order_id      INTEGER NOT NULL REFERENCES sales_orders(id),
          issued_at     TEXT NOT NULL,
          due_date      TEXT,
          total_amount  INTEGER NOT NULL CHECK (total_amount >= 0),
          outstanding   INTEGER NOT NULL CHECK (outstanding >= 0 AND outstanding <= total_amount)
        ) STRICT;
        CREATE INDEX sales_order_invoices_order ON sales_order_invoices(order_id);
      )sql"},
      {130, "order lines, delivery notes of orders, order payments and refunds",
       R"sql(
        -- `total_amount` is the order's net (discount spread into the lines), VAT apart.
        ALTER TABLE sales_orders ADD COLUMN subtotal INTEGER NOT NULL DEFAULT 0;
        ALTER TABLE sales_orders ADD COLUMN discount_type TEXT;
        ALTER TABLE sales_orders ADD COLUMN discount_value INTEGER NOT NULL DEFAULT 0;  -- hundredths
        ALTER TABLE sales_orders ADD COLUMN discount_amount INTEGER NOT NULL DEFAULT 0;
        ALTER TABLE sales_orders ADD COLUMN vat_rate INTEGER;  -- hundredths of a per cent, none: no VAT
        ALTER TABLE sales_orders ADD COLUMN vat_amount INTEGER NOT NULL DEFAULT 0;
        ALTER TABLE sales_orders ADD COLUMN legacy_invoice_number TEXT;
        ALTER TABLE sales_orders ADD COLUMN created_by INTEGER REFERENCES users(id);
        ALTER TABLE sales_orders ADD COLUMN proforma_id INTEGER REFERENCES sales(id);
        ALTER TABLE sales_orders ADD COLUMN confirmed_at TEXT;
        CREATE INDEX sales_orders_created ON sales_orders(created_at, id);
        CREATE TABLE sales_order_items (
          id                INTEGER PRIMARY KEY AUTOINCREMENT,
          order_id          INTEGER NOT NULL REFERENCES sales_orders(id),
          position          INTEGER NOT NULL,
          variant_id        INTEGER NOT NULL REFERENCES variants(id),
          label             TEXT NOT NULL,
          quantity          INTEGER NOT NULL CHECK (quantity > 0),  -- thousandths of the base unit
          delivered_qty     INTEGER NOT NULL DEFAULT 0 CHECK (delivered_qty >= 0 AND delivered_qty <= quantity),
          packaging_id      INTEGER REFERENCES packagings(id) ON DELETE SET NULL,
          packaging_name    TEXT,
          packaging_factor  INTEGER NOT NULL DEFAULT 1000 CHECK (packaging_factor > 0),
          base_unit         TEXT,
          list_price        INTEGER NOT NULL CHECK (list_price >= 0),  -- per packaging, before the discount
          unit_price        INTEGER NOT NULL CHECK (unit_price >= 0),  -- per base unit, discount spread
          line_total        INTEGER NOT NULL CHECK (line_total >= 0)
        ) STRICT;
        CREATE INDEX sales_order_items_order ON sales_order_items(order_id, position);
        ALTER TABLE sales_order_invoices ADD COLUMN vat_amount INTEGER NOT NULL DEFAULT 0;
        -- A credit note names the invoice it cancels, and the register's credit note it numbers.
        ALTER TABLE sales_order_invoices ADD COLUMN credited_invoice_id INTEGER REFERENCES sales_order_invoices(id);
        ALTER TABLE sales_order_invoices ADD COLUMN credit_note_id INTEGER REFERENCES credit_notes(id);
        ALTER TABLE delivery_notes ADD COLUMN sales_order_id INTEGER REFERENCES sales_orders(id);
        ALTER TABLE delivery_notes ADD COLUMN invoice_id INTEGER REFERENCES sales_order_invoices(id);
        ALTER TABLE delivery_notes ADD COLUMN total_amount INTEGER NOT NULL DEFAULT 0 CHECK (total_amount >= 0);
        ALTER TABLE delivery_notes ADD COLUMN employee_id INTEGER REFERENCES employees(id);
        ALTER TABLE delivery_notes ADD COLUMN bonus_id INTEGER REFERENCES bonuses(id) ON DELETE SET NULL;
        ALTER TABLE delivery_notes ADD COLUMN legacy_accounted INTEGER NOT NULL DEFAULT 0;
        CREATE TABLE sales_order_delivery_lines (
          id                INTEGER PRIMARY KEY AUTOINCREMENT,
          delivery_note_id  INTEGER NOT NULL REFERENCES delivery_notes(id),
          item_id           INTEGER NOT NULL REFERENCES sales_order_items(id),
          quantity          INTEGER NOT NULL CHECK (quantity > 0),  -- thousandths of the base unit
          amount            INTEGER NOT NULL CHECK (amount >= 0)
        ) STRICT;
        CREATE INDEX sales_order_delivery_lines_note ON sales_order_delivery_lines(delivery_note_id);
        CREATE TABLE sales_order_payments (
          id               INTEGER PRIMARY KEY AUTOINCREMENT,
          order_id         INTEGER NOT NULL REFERENCES sales_orders(id),
          amount           INTEGER NOT NULL CHECK (amount > 0),
          account_id       INTEGER REFERENCES treasury_accounts(id),
          note             TEXT,
          payment_date     TEXT NOT NULL,
          idempotency_key  TEXT NOT NULL UNIQUE,
          request          TEXT NOT NULL,
          user_id          INTEGER REFERENCES users(id),
          created_at       TEXT NOT NULL
        ) STRICT;
        CREATE INDEX sales_order_payments_order ON sales_order_payments(order_id);
        CREATE TABLE sales_order_refunds (
          id               INTEGER PRIMARY KEY AUTOINCREMENT,
          order_id         INTEGER NOT NULL REFERENCES sales_orders(id),
          amount           INTEGER NOT NULL CHECK (amount > 0),
          mode             TEXT NOT NULL CHECK (mode IN ('credit', 'cash')),
          account_id       INTEGER REFERENCES treasury_accounts(id),
          note             TEXT,
          idempotency_key  TEXT NOT NULL UNIQUE,
          request          TEXT NOT NULL,
          user_id          INTEGER REFERENCES users(id),
          created_at       TEXT NOT NULL
        ) STRICT;
        CREATE INDEX sales_order_refunds_order ON sales_order_refunds(order_id);
        -- The keys of the repayments recorded through the orders, with the body each came with.
        CREATE TABLE sales_order_repayment_keys (
          id               INTEGER PRIMARY KEY AUTOINCREMENT,
          idempotency_key  TEXT NOT NULL UNIQUE,
          customer_id      INTEGER NOT NULL REFERENCES customers(id),
          request          TEXT NOT NULL,
          created_at       TEXT NOT NULL
        ) STRICT;
      )sql",
       delivery_notes_of_orders, true},
  };
}

}  // namespace zelko::distribution
