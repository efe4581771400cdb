/*
 * Defines the treasury's tables as a list of numbered migrations, most of them plain SQL. Two call
 * a function instead, because SQLite cannot change a column's constraint in place: the function
 * takes the table's stored CREATE text, edits it by regular expression and rebuilds the table from
 * it. The steps lean on each other: 98 edits the check that 10 wrote, while 150, 151 and 210 work
 * on the ledger and receipt counters that 80 created. Changing the text of one can therefore stop
 * a later one from finding what it expects.
 */
#include "treasury/routes.hpp"

#include <regex>

namespace zelko::treasury {

namespace {

// An account may collect what the web shop takes for its orders.
void widen_collected_methods(db::Connection& db) {
  // Matches the whole check whatever methods it lists, since the inner part runs up to the first
  // closing parenthesis. The column name must come right after the opening parenthesis, so the
  // checks on name and kind in the same table are not touched. In migration 10's text the match
  // starts at CHECK and ends after 'card' and its two parentheses, leaving the column's name and
  // type in place.
  static const std::regex check(R"(CHECK\s*\(\s*payment_method_key\s+IN\s*\([^)]*\)\s*\))", std::regex::icase);
  const auto sql = db::table_sql(db, "treasury_accounts");
  // A replacement without a match returns the text unchanged, so the table would be rebuilt with
  // its old check and the migration would count as done. Throwing makes the failure visible here
  // rather than at the first account set to web_shop.
  if (!std::regex_search(sql, check)) throw db::DatabaseError("treasury_accounts : contrôle des moyens introuvable");
  // The four earlier methods stay in the new list, so rows that passed the old check also pass
  // this one when they are copied. NULL passes too, as a SQLite check fails only on a false
  // result, and an account that collects no method remains allowed.
  db::rebuild_table(
      db, "treasury_accounts",
      std::regex_replace(sql, check,
                         "CHECK (payment_method_key IN ('cash', 'orange_money', 'mtn_momo', 'card', 'web_shop'))",
                         std::regex_constants::format_first_only));
}

// Most entries carry no receipt: a unique index of the receipts alone spares them one index write.
// One account's page of entries is read from an index that holds its rows, newest posted last,
// instead of a row lookup each among the other accounts' rows.
void lighter_ledger_indexes(db::Connection& db) {
  // The group keeps the spacing between the column's name and its type, so that the replacement
  // can put it back and remove nothing but UNIQUE.
  static const std::regex unique_receipt(R"(receipt_number(\s+)TEXT\s+UNIQUE)", std::regex::icase);
  const auto sql = db::table_sql(db, "ledger_entries");
  // Without this test an unmatched text would leave the column's own unique index in place beside
  // the partial one created below, and each entry would be written to both.
  if (!std::regex_search(sql, unique_receipt)) throw db::DatabaseError("ledger_entries : numéro de reçu introuvable");
  // The table has to be rebuilt because the index behind a column's UNIQUE cannot be removed with
  // DROP INDEX. For instance "receipt_number   TEXT UNIQUE" becomes "receipt_number   TEXT". From
  // here until the next statement nothing in the schema keeps receipt numbers unique.
  db::rebuild_table(
      db, "ledger_entries",
      std::regex_replace(sql, unique_receipt, "receipt_number$1TEXT", std::regex_constants::format_first_only));
  // The partial index takes over uniqueness: two entries cannot share a number, and entries with
  // NULL are not in it. The new account index also starts with account_id, so it serves the
  // lookups of the one dropped, and with id second a page in id order needs no sort. It holds each
  // column ledger_json_text selects; a column added there but not here brings back a row lookup
  // per entry. The DROP has no IF EXISTS, so the rebuild above must leave that index standing.
  db.exec(R"sql(
    CREATE UNIQUE INDEX ledger_entries_receipt ON ledger_entries(receipt_number) WHERE receipt_number IS NOT NULL;
    DROP INDEX ledger_entries_account;
    CREATE INDEX ledger_entries_account_rows ON ledger_entries(account_id, id, entry_date, piece_type, amount,
      balance_after, currency_code, receipt_number, reference, note, created_at);
  )sql");
}

}  // namespace

// Append only: a migration that has run is never edited (see db/migrations.hpp).
std::vector<db::Migration> migrations() {
  // The list is not in numeric order: 98 stands before 80. In 80, a source absent from the CASE
  // gives NULL, which piece_type refuses, so no entry is converted without a type. Its balances
  // are running sums: opening 1000 with entries +500 and -200 gives 1500 then 1300, and
  // current_balance must equal 1300 or the check table refuses the account. In 151, "WHERE true"
  // lets SQLite read ON CONFLICT as an upsert rather than a join condition, and max keeps the
  // higher counter: 40 against 12 stays 40, so no number is given twice.
  return {
      {10, "treasury accounts", R"sql(
      CREATE TABLE treasury_accounts (
        id                  INTEGER PRIMARY KEY,
        name                TEXT NOT NULL CHECK (name <> ''),
        kind                TEXT NOT NULL CHECK (kind IN ('cash', 'mobile_money', 'bank', 'fx_vault', 'other')),
        currency_code       TEXT NOT NULL DEFAULT 'GNF',
        opening_balance     INTEGER NOT NULL DEFAULT 0,  -- hundredths of the account's currency
        current_balance     INTEGER NOT NULL DEFAULT 0,
        payment_method_key  TEXT CHECK (payment_method_key IN ('cash', 'orange_money', 'mtn_momo', 'card')),
        note                TEXT,
        is_active           INTEGER NOT NULL DEFAULT 1,
        created_at          TEXT NOT NULL
      ) STRICT;
      -- One account collects each payment method of the register.
      CREATE UNIQUE INDEX treasury_accounts_method ON treasury_accounts(payment_method_key)
        WHERE payment_method_key IS NOT NULL;
    )sql"},
      {98, "accounts collecting the web shop's payments", "", widen_collected_methods, true},
      {80, "one ledger: typed entries with their balance, receipts, third parties", R"sql(
      CREATE TABLE third_parties (
        id                    INTEGER PRIMARY KEY AUTOINCREMENT,
        kind                  TEXT NOT NULL CHECK (kind IN ('om_agent', 'money_changer', 'introducer', 'other')),
        name                  TEXT NOT NULL CHECK (name <> ''),
        phone                 TEXT,
        address               TEXT,
        mobile_money_account  TEXT,
        note                  TEXT,
        is_active             INTEGER NOT NULL DEFAULT 1,
        linked_user_id        INTEGER REFERENCES users(id),
        balance               INTEGER NOT NULL DEFAULT 0,  -- hundredths of GNF; above 0 the third party owes
        created_at            TEXT NOT NULL
      ) STRICT;
      CREATE INDEX third_parties_kind ON third_parties(kind, name COLLATE NOCASE);

      CREATE TABLE ledger_entries_typed (
        id               INTEGER PRIMARY KEY AUTOINCREMENT,
        account_id       INTEGER NOT NULL REFERENCES treasury_accounts(id),
        piece_type       TEXT NOT NULL CHECK (piece_type IN ('sale', 'expense', 'transfer', 'third_party_movement',
                           'manual', 'opening', 'third_party_settlement', 'agent_swap', 'supplier_payment',
                           'customer_deposit', 'customer_withdrawal', 'fx_deal', 'payroll', 'commission',
                           'credit_note')),
        entry_date       TEXT NOT NULL,               -- YYYY-MM-DD
        amount           INTEGER NOT NULL CHECK (amount <> 0),  -- signed hundredths: above 0 money in
        balance_after    INTEGER NOT NULL,            -- the account's balance after it, in posting order
        currency_code    TEXT NOT NULL,
        note             TEXT,
        reference        TEXT,
        receipt_number   TEXT UNIQUE,
        sale_id          INTEGER REFERENCES sales(id),
        payment_id       INTEGER REFERENCES sale_payments(id),
        cash_session_id  INTEGER REFERENCES cash_sessions(id),
        user_id          INTEGER REFERENCES users(id),
        third_party_id   INTEGER REFERENCES third_parties(id),
        customer_id      INTEGER REFERENCES customers(id),
        employee_id      INTEGER REFERENCES employees(id),
        expense_id       INTEGER,
        commission_id    INTEGER,
        created_at       TEXT NOT NULL
      ) STRICT;
      -- Each register source becomes its piece type; the balance after each entry is rebuilt in
      -- posting order from the account's opening balance.
      INSERT INTO ledger_entries_typed
        (id, account_id, piece_type, entry_date, amount, balance_after, currency_code, note, reference, sale_id,
         payment_id, cash_session_id, user_id, customer_id, created_at)
      SELECT l.id, l.account_id,
             CASE l.source WHEN 'sale_payment' THEN 'sale' WHEN 'sale_refund' THEN 'sale'
                           WHEN 'sale_expense' THEN 'expense' WHEN 'sale_return' THEN 'credit_note'
                           WHEN 'customer_repayment' THEN 'sale' WHEN 'customer_deposit' THEN 'customer_deposit'
                           WHEN 'customer_withdrawal' THEN 'customer_withdrawal' WHEN 'payroll' THEN 'payroll'
                           WHEN 'supplier_payment' THEN 'supplier_payment' END,
             substr(l.created_at, 1, 10), l.amount,
             a.opening_balance + SUM(l.amount) OVER (PARTITION BY l.account_id ORDER BY l.id ROWS UNBOUNDED PRECEDING),
             a.currency_code, l.label, s.receipt_number, l.sale_id, l.payment_id, l.cash_session_id, l.user_id,
             COALESCE(l.customer_id, s.customer_id), l.created_at
      FROM ledger_entries l
      JOIN treasury_accounts a ON a.id = l.account_id
      LEFT JOIN sales s ON s.id = l.sale_id;
      -- An account whose balance is not its opening balance plus its entries stops the migration.
      CREATE TEMP TABLE ledger_check (
        account_id INTEGER,
        CONSTRAINT balance_differs_from_the_sum_of_its_entries CHECK (account_id IS NULL)
      );
      INSERT INTO ledger_check
      SELECT a.id FROM treasury_accounts a
      WHERE a.current_balance <> COALESCE(
        (SELECT e.balance_after FROM ledger_entries_typed e WHERE e.account_id = a.id ORDER BY e.id DESC LIMIT 1),
        a.opening_balance);
      DROP TABLE temp.ledger_check;
      DROP TABLE ledger_entries;
      ALTER TABLE ledger_entries_typed RENAME TO ledger_entries;
      CREATE INDEX ledger_entries_account ON ledger_entries(account_id);
      CREATE INDEX ledger_entries_account_date ON ledger_entries(account_id, entry_date);
      CREATE INDEX ledger_entries_date ON ledger_entries(entry_date);
      CREATE INDEX ledger_entries_session ON ledger_entries(cash_session_id) WHERE cash_session_id IS NOT NULL;
      CREATE INDEX ledger_entries_third_party ON ledger_entries(third_party_id) WHERE third_party_id IS NOT NULL;

      CREATE TABLE treasury_receipt_counters (
        id    INTEGER PRIMARY KEY AUTOINCREMENT,
        year  INTEGER NOT NULL UNIQUE,
        last  INTEGER NOT NULL
      ) STRICT;

      CREATE TABLE third_party_entries (
        id               INTEGER PRIMARY KEY AUTOINCREMENT,
        third_party_id   INTEGER NOT NULL REFERENCES third_parties(id),
        entry_type       TEXT NOT NULL CHECK (entry_type IN ('charge', 'settlement', 'adjustment')),
        amount           INTEGER NOT NULL CHECK (amount >= 0),  -- GNF, without sign
        balance_change   INTEGER NOT NULL,                      -- what it did to the balance, signed
        balance_after    INTEGER NOT NULL,
        cash_direction   TEXT CHECK (cash_direction IN ('in', 'out')),
        settled_in       TEXT CHECK (settled_in IN ('cash', 'bank', 'emoney', 'goods', 'other')),
        fx_currency      TEXT,
        fx_amount        INTEGER,
        fx_rate          INTEGER,                               -- millionths of GNF for one unit
        note             TEXT,
        entry_date       TEXT NOT NULL,
        ledger_entry_id  INTEGER REFERENCES ledger_entries(id),
        user_id          INTEGER REFERENCES users(id),
        created_at       TEXT NOT NULL
      ) STRICT;
      CREATE INDEX third_party_entries_party ON third_party_entries(third_party_id, id);
    )sql",
       nullptr, true},
      {150, "supplier of a ledger entry", R"sql(
      ALTER TABLE ledger_entries ADD COLUMN supplier_id INTEGER REFERENCES suppliers(id);
      -- A supplier payment's entries carry the payment's reference.
      UPDATE ledger_entries SET supplier_id =
        (SELECT p.supplier_id FROM supplier_payments p WHERE p.reference = ledger_entries.reference)
      WHERE piece_type = 'supplier_payment' AND reference IS NOT NULL;
      CREATE INDEX ledger_entries_supplier ON ledger_entries(supplier_id) WHERE supplier_id IS NOT NULL;
    )sql"},
      {151, "receipt numbers from the company's document counters", R"sql(
      INSERT INTO document_counters (prefix, year, last_value)
      SELECT 'RC', year, last FROM treasury_receipt_counters WHERE true
      ON CONFLICT (prefix, year) DO UPDATE SET last_value = max(last_value, excluded.last_value);
      DROP TABLE treasury_receipt_counters;
    )sql"},
      {210, "ledger indexes lighter to write and to page through", "", lighter_ledger_indexes, true},
  };
}

}  // namespace zelko::treasury
