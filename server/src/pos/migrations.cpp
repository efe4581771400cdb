/*
 * Supplies the sales schema as a list of numbered steps, from the tables of step 12 to the index
 * changes of step 346. Sales own their lines, and payments, ledger entries, customer credit and
 * loyalty entries point back to the sale. Most steps are plain SQL; step 97 has an empty script
 * and hands its work to a function, because it must edit a table definition that earlier steps
 * produced. The order matters: step 44 extends tables from step 12, and steps 345 and 346 drop
 * indexes that step 12 created.
 */
#include "pos/routes.hpp"

#include <regex>

namespace zelko::pos {

namespace {

// The web shop's payments join the methods a payment may have.
void widen_payment_methods(db::Connection& db) {
  // Finds the CHECK on the method column whatever its spacing or letter case, since the text
  // searched is the table's stored definition and not the script above. The part [^)]* runs up to
  // the first closing parenthesis, which works because no payment code contains one. The table's
  // other CHECKs, on amount and change_given, do not start with "method IN" and are left alone.
  // Being static, the expression is compiled on the first call and kept.
  static const std::regex check(R"(CHECK\s*\(\s*method\s+IN\s*\([^)]*\)\s*\))", std::regex::icase);
  // Starts from the definition the database holds now, not from a copy of the one in step 12. By
  // this step the table also has the cash_session_id column added by step 44, and a rebuild from
  // the old text would lose it. Other columns and constraints come through unchanged for the same
  // reason.
  const auto sql = db::table_sql(db, "sale_payments");
  // Stops the migration when the constraint is not found. Without this test regex_replace would
  // hand back the text unchanged, the table would be rebuilt for nothing and the step would count
  // as done, while every later insert of a web_shop payment would be refused by the old list.
  // Failing here shows the mismatch at migration time and not at the first web order.
  if (!std::regex_search(sql, check)) throw db::DatabaseError("sale_payments : contrôle des moyens introuvable");
  // SQLite cannot alter a CHECK in place, so the table is rebuilt from the edited definition. The
  // old list has six codes and the new one seven: the same six, so existing rows still satisfy it,
  // plus web_shop. These texts must equal those of kMethods in kinds.cpp, because insert_payment
  // writes what code() returns. The replacement contains no dollar sign, which regex_replace would
  // read as a reference to the match, and format_first_only limits the edit to the first match.
  db::rebuild_table(db, "sale_payments",
                    std::regex_replace(sql, check,
                                       "CHECK (method IN ('cash', 'orange_money', 'mtn_momo', 'credit', 'card',"
                                       " 'credit_note', 'web_shop'))",
                                       std::regex_constants::format_first_only));
}

}  // namespace

// Append only: a migration that has run is never edited (see db/migrations.hpp).
std::vector<db::Migration> migrations() {
  // Integers carry fixed scales: 1500.50 GNF is stored as 150050, and a quantity of 2.5 as 2500.
  // Partial indexes state rules as well as save space: a user may have many closed sessions but
  // one open, and receipt numbers are unique per store once given, so drafts may all lack one. The
  // popularity fill nets movements per store, product and sale reference: -3000 out and +1000 back
  // sums to -2000 and counts as one sale, while -3000 and +3000 sums to 0 and does not count.
  return {
      {12, "sales, payments, receipts, cash sessions, treasury ledger, credit notes, loyalty", R"sql(
        -- Money columns hold integer hundredths of GNF, quantities integer thousandths.
        CREATE TABLE cash_sessions (
          id             INTEGER PRIMARY KEY,
          store_id       INTEGER NOT NULL REFERENCES stores(id),
          user_id        INTEGER NOT NULL REFERENCES users(id),
          opened_at      TEXT NOT NULL,
          opening_float  INTEGER NOT NULL CHECK (opening_float >= 0),
          closed_at      TEXT,
          counted_cash   INTEGER,
          notes          TEXT,
          final_report   TEXT  -- the Z report frozen at closing, as JSON
        ) STRICT;
        -- One open session per user: the register works for the session's store.
        CREATE UNIQUE INDEX cash_sessions_open ON cash_sessions(user_id) WHERE closed_at IS NULL;
        CREATE TABLE receipt_counters (
          store_id     INTEGER PRIMARY KEY REFERENCES stores(id),
          last_number  INTEGER NOT NULL
        ) STRICT;
        CREATE TABLE sales (
          id                     INTEGER PRIMARY KEY,
          store_id               INTEGER NOT NULL REFERENCES stores(id),
          channel                TEXT NOT NULL CHECK (channel IN ('pos_agent', 'pos_cashier', 'self_scan', 'online')),
          status                 TEXT NOT NULL DEFAULT 'draft'
                                 CHECK (status IN ('draft', 'awaiting_payment', 'paid', 'cancelled', 'refunded')),
          receipt_number         TEXT,
          invoice_number         TEXT,
          customer_id            INTEGER REFERENCES customers(id),
          pricing_mode           TEXT NOT NULL DEFAULT 'retail' CHECK (pricing_mode IN ('retail', 'wholesale')),
          customer_rate          INTEGER NOT NULL DEFAULT 0,  -- hundredths of a per cent, from a B2B customer
          manual_discount        INTEGER,                     -- the cashier's discount; null: the customer's rate
          subtotal               INTEGER NOT NULL DEFAULT 0,
          discount_amount        INTEGER NOT NULL DEFAULT 0,
          total_amount           INTEGER NOT NULL DEFAULT 0,
          paid_amount            INTEGER NOT NULL DEFAULT 0,
          stock_mode             TEXT NOT NULL DEFAULT 'at_checkout' CHECK (stock_mode IN ('at_checkout', 'on_delivery')),
          loyalty_points_earned  INTEGER NOT NULL DEFAULT 0,
          cash_session_id        INTEGER REFERENCES cash_sessions(id),
          user_id                INTEGER REFERENCES users(id),
          origin_sale_id         INTEGER REFERENCES sales(id),  -- the sale an exchange started from
          created_at             TEXT NOT NULL,
          paid_at                TEXT,
          closed_at              TEXT   -- cancelled or refunded
        ) STRICT;
        CREATE UNIQUE INDEX sales_receipt ON sales(store_id, receipt_number) WHERE receipt_number IS NOT NULL;
        CREATE INDEX sales_created ON sales(created_at);
        CREATE INDEX sales_store_created ON sales(store_id, created_at);
        CREATE INDEX sales_session ON sales(cash_session_id);
        CREATE TABLE sale_items (
          id                   INTEGER PRIMARY KEY,
          sale_id              INTEGER NOT NULL REFERENCES sales(id) ON DELETE CASCADE,
          variant_id           INTEGER REFERENCES variants(id),
          packaging_id         INTEGER REFERENCES packagings(id),
          packaging_factor     INTEGER NOT NULL DEFAULT 1000,  -- stock units in one line unit, thousandths
          label                TEXT NOT NULL,
          quantity             INTEGER NOT NULL CHECK (quantity > 0),
          unit_price           INTEGER NOT NULL CHECK (unit_price >= 0),
          unit_display_price   INTEGER NOT NULL,
          floor_price          INTEGER NOT NULL DEFAULT 0,
          line_total           INTEGER NOT NULL,
          is_misc              INTEGER NOT NULL DEFAULT 0,
          negotiated           INTEGER NOT NULL DEFAULT 0,
          negotiation_reason   TEXT,
          approved_by          INTEGER REFERENCES users(id),
          promotion_id         INTEGER,
          delivered_qty        INTEGER NOT NULL DEFAULT 0,
          returned_qty         INTEGER NOT NULL DEFAULT 0,
          expense_category_id  INTEGER REFERENCES expense_categories(id),
          expense_amount       INTEGER,
          expense_account_id   INTEGER REFERENCES treasury_accounts(id),
          expense_note         TEXT,
          CHECK (delivered_qty >= 0 AND delivered_qty <= quantity),
          CHECK (is_misc = 1 OR variant_id IS NOT NULL)
        ) STRICT;
        CREATE INDEX sale_items_sale ON sale_items(sale_id);
        CREATE TABLE credit_notes (
          id                  INTEGER PRIMARY KEY,
          credit_note_number  TEXT NOT NULL UNIQUE,
          customer_id         INTEGER REFERENCES customers(id),
          sale_id             INTEGER REFERENCES sales(id),
          total_amount        INTEGER NOT NULL CHECK (total_amount >= 0),
          balance             INTEGER NOT NULL CHECK (balance >= 0 AND balance <= total_amount),
          created_at          TEXT NOT NULL
        ) STRICT;
        CREATE INDEX credit_notes_customer ON credit_notes(customer_id);
        CREATE TABLE sale_payments (
          id                   INTEGER PRIMARY KEY,
          sale_id              INTEGER NOT NULL REFERENCES sales(id),
          method               TEXT NOT NULL
                               CHECK (method IN ('cash', 'orange_money', 'mtn_momo', 'credit', 'card', 'credit_note')),
          amount               INTEGER NOT NULL CHECK (amount > 0),
          change_given         INTEGER NOT NULL DEFAULT 0 CHECK (change_given >= 0 AND change_given < amount),
          status               TEXT NOT NULL DEFAULT 'confirmed',
          external_reference   TEXT,
          credit_note_id       INTEGER REFERENCES credit_notes(id),
          idempotency_key      TEXT NOT NULL UNIQUE,
          treasury_account_id  INTEGER REFERENCES treasury_accounts(id),
          user_id              INTEGER REFERENCES users(id),
          created_at           TEXT NOT NULL
        ) STRICT;
        CREATE INDEX sale_payments_sale ON sale_payments(sale_id);
        -- Every movement of a treasury account; the account's current_balance is their running sum.
        CREATE TABLE ledger_entries (
          id               INTEGER PRIMARY KEY,
          account_id       INTEGER NOT NULL REFERENCES treasury_accounts(id),
          amount           INTEGER NOT NULL,  -- signed: above 0 money in
          label            TEXT NOT NULL,
          source           TEXT NOT NULL,     -- sale_payment, sale_expense, ...
          sale_id          INTEGER REFERENCES sales(id),
          payment_id       INTEGER REFERENCES sale_payments(id),
          cash_session_id  INTEGER REFERENCES cash_sessions(id),
          user_id          INTEGER REFERENCES users(id),
          created_at       TEXT NOT NULL
        ) STRICT;
        CREATE INDEX ledger_entries_account ON ledger_entries(account_id, created_at);
        CREATE INDEX ledger_entries_session ON ledger_entries(cash_session_id);
        -- What a customer's credit account owes, line by line; customers.credit_balance is their sum.
        CREATE TABLE customer_credit_entries (
          id           INTEGER PRIMARY KEY,
          customer_id  INTEGER NOT NULL REFERENCES customers(id),
          amount       INTEGER NOT NULL,  -- above 0: the customer owes more
          sale_id      INTEGER REFERENCES sales(id),
          payment_id   INTEGER REFERENCES sale_payments(id),
          created_at   TEXT NOT NULL
        ) STRICT;
        CREATE TABLE loyalty_entries (
          id           INTEGER PRIMARY KEY,
          customer_id  INTEGER NOT NULL REFERENCES customers(id),
          sale_id      INTEGER REFERENCES sales(id),
          points       INTEGER NOT NULL,  -- earned above 0, cancelled or spent below
          created_at   TEXT NOT NULL
        ) STRICT;
      )sql"},
      {44, "the cash session of each payment; sales booked into a session after its closing", R"sql(
        ALTER TABLE sale_payments ADD COLUMN cash_session_id INTEGER REFERENCES cash_sessions(id);
        CREATE INDEX sale_payments_session ON sale_payments(cash_session_id);
        ALTER TABLE sales ADD COLUMN booked_after_close INTEGER NOT NULL DEFAULT 0;
      )sql"},
      // The register's order: sales per store and product, kept by the calls that move a sale's goods,
      // so reading it never scans the history. Filled once from the movements: a product counts for a
      // sale while more of it left for that sale than came back.
      {54, "sales popularity per store and product", R"sql(
        CREATE INDEX stock_movements_reference ON stock_movements(reference) WHERE reference IS NOT NULL;
        CREATE TABLE product_popularity (
          store_id     INTEGER NOT NULL,
          product_id   INTEGER NOT NULL,
          sales_count  INTEGER NOT NULL,
          PRIMARY KEY (store_id, product_id)
        ) STRICT, WITHOUT ROWID;
        INSERT INTO product_popularity (store_id, product_id, sales_count)
          SELECT store_id, product_id, COUNT(*) FROM (
            SELECT m.store_id, v.product_id FROM stock_movements m JOIN variants v ON v.id = m.variant_id
            WHERE m.kind IN ('sale', 'return') AND m.reference IS NOT NULL
            GROUP BY m.store_id, v.product_id, m.reference HAVING SUM(m.quantity) < 0)
          GROUP BY store_id, product_id;
      )sql"},
      // The history's filters: a status alone or with a store, newest first.
      {55, "sales history by status", R"sql(
        CREATE INDEX sales_status_created ON sales(status, created_at);
        CREATE INDEX sales_store_status_created ON sales(store_id, status, created_at);
      )sql"},
      {97, "payments collected by the web shop", "", widen_payment_methods, true},
      // Counter sales made before the company started with the system, entered by the history takeover
      // for the record: paid, handed over, without payment, movement or session.
      {183, "counter sales before go-live", R"sql(
        ALTER TABLE sales ADD COLUMN is_opening INTEGER NOT NULL DEFAULT 0;
        CREATE INDEX sales_opening ON sales(id) WHERE is_opening = 1;
      )sql"},
      // A sale's lines and payments are found through the figures' indexes, which start with the sale:
      // the indexes on the sale alone only cost a page written for each line and payment.
      {345, "lines and payments found through the figures' indexes", R"sql(
        DROP INDEX sale_items_sale;
        DROP INDEX sale_payments_sale;
      )sql"},
      // A sale gets its cash session only at checkout: the sales not yet checked out were all indexed
      // under NULL, a page written when the sale is made and another when the checkout moves it. Every
      // read by session names one (cash_session_id = ?), which the partial index still serves.
      {346, "sales indexed by session only once they have one", R"sql(
        DROP INDEX sales_session;
        CREATE INDEX sales_session ON sales(cash_session_id) WHERE cash_session_id IS NOT NULL;
      )sql"},
  };
}

}  // namespace zelko::pos
