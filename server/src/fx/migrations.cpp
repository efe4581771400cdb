/*
 * Gives the schema of foreign exchange as one migration: deals, a running position per currency,
 * the open balance of each party, side and currency, and the entries behind those balances. Once
 * the tables exist, it carries over the open foreign invoices, summed by supplier and currency,
 * first into fx_party_balances and then, from those rows, into one opening charge each. That order
 * is needed, because the charges are built from whatever the balance table holds. A last query
 * compares both tables with the invoices, and a difference breaks a constraint, so the step fails
 * instead of leaving the books apart.
 */
#include "fx/routes.hpp"

namespace zelko::fx {

// Append only: a migration that has run is never edited (see db/migrations.hpp).
std::vector<db::Migration> migrations() {
  // The opening rate is the book value over the foreign balance, rounded to the nearest millionth:
  // 100.00 open at a book value of 900000.00 GNF gives (90000000 * 1000000 + 5000) / 10000 =
  // 9000000000, which is 9000 GNF a unit. HAVING keeps groups with nothing open out of the
  // balances, so this division never meets a zero. In fx_check a row with a supplier id violates
  // the CHECK by being there at all, and that is what stops the step. COALESCE counts a missing
  // ledger row as 0, so a group with no foreign amount left but some book value still open is
  // caught too.
  return {
      // Foreign amounts in hundredths of their currency, GNF in hundredths, rates in millionths of GNF.
      {152, "foreign exchange: deals, positions, and one ledger of the balances held in a currency", R"sql(
      CREATE TABLE fx_deals (
        id              INTEGER PRIMARY KEY AUTOINCREMENT,
        reference       TEXT NOT NULL UNIQUE,
        deal_date       TEXT NOT NULL,
        direction       TEXT NOT NULL CHECK (direction IN ('buy', 'sell')),
        currency_code   TEXT NOT NULL,
        fx_amount       INTEGER NOT NULL CHECK (fx_amount > 0),
        rate            INTEGER NOT NULL CHECK (rate > 0),
        gnf_amount      INTEGER NOT NULL CHECK (gnf_amount > 0),
        gnf_account_id  INTEGER NOT NULL REFERENCES treasury_accounts(id),
        fx_account_id   INTEGER NOT NULL REFERENCES treasury_accounts(id),
        third_party_id  INTEGER REFERENCES third_parties(id),
        note            TEXT,
        user_id         INTEGER REFERENCES users(id),
        created_at      TEXT NOT NULL
      ) STRICT;
      -- Kept by each deal, so that a position is never summed again from every deal.
      CREATE TABLE fx_positions (
        id               INTEGER PRIMARY KEY AUTOINCREMENT,
        currency_code    TEXT NOT NULL UNIQUE,
        position         INTEGER NOT NULL,
        avg_buy_rate     INTEGER NOT NULL,
        realized_margin  INTEGER NOT NULL,
        bought_fx        INTEGER NOT NULL,
        bought_gnf       INTEGER NOT NULL,
        sold_fx          INTEGER NOT NULL,
        sold_gnf         INTEGER NOT NULL
      ) STRICT;
      -- What each party owes or is owed in a currency, and its book value in GNF.
      CREATE TABLE fx_party_balances (
        id             INTEGER PRIMARY KEY AUTOINCREMENT,
        party_type     TEXT NOT NULL CHECK (party_type IN ('supplier', 'customer', 'third_party')),
        party_id       INTEGER NOT NULL,
        side           TEXT NOT NULL CHECK (side IN ('payable', 'receivable')),
        currency_code  TEXT NOT NULL,
        fx_balance     INTEGER NOT NULL CHECK (fx_balance >= 0),
        book_gnf       INTEGER NOT NULL,
        UNIQUE (party_type, party_id, side, currency_code)
      ) STRICT;
      CREATE TABLE fx_party_entries (
        id               INTEGER PRIMARY KEY AUTOINCREMENT,
        party_type       TEXT NOT NULL CHECK (party_type IN ('supplier', 'customer', 'third_party')),
        party_id         INTEGER NOT NULL,
        side             TEXT NOT NULL CHECK (side IN ('payable', 'receivable')),
        currency_code    TEXT NOT NULL,
        kind             TEXT NOT NULL CHECK (kind IN ('charge', 'settlement')),
        entry_date       TEXT NOT NULL,
        fx_amount        INTEGER NOT NULL,  -- below 0 for a charge taken back
        rate             INTEGER NOT NULL,
        gnf_value        INTEGER NOT NULL,
        book_released    INTEGER,
        gain_loss        INTEGER,           -- settlements: whole francs, above 0 a gain
        balance_fx       INTEGER NOT NULL,
        book_after       INTEGER NOT NULL,
        account_id       INTEGER REFERENCES treasury_accounts(id),
        ledger_entry_id  INTEGER REFERENCES ledger_entries(id),
        note             TEXT,
        user_id          INTEGER REFERENCES users(id),
        created_at       TEXT NOT NULL
      ) STRICT;
      CREATE INDEX fx_party_entries_party ON fx_party_entries(party_type, party_id, currency_code, id);
      CREATE INDEX fx_party_entries_kind ON fx_party_entries(kind, id);

      -- Purchasing kept its suppliers' foreign debts in their invoices: what is still open of each
      -- supplier's invoices in a currency moves onto the ledger as one charge at its book value.
      INSERT INTO fx_party_balances (party_type, party_id, side, currency_code, fx_balance, book_gnf)
      SELECT 'supplier', supplier_id, 'payable', currency_code, SUM(fx_amount - paid_fx), SUM(amount - paid_amount)
      FROM supplier_invoices
      WHERE fx_amount IS NOT NULL AND currency_code <> 'GNF' AND status IN ('open', 'partially_paid')
      GROUP BY supplier_id, currency_code
      HAVING SUM(fx_amount - paid_fx) > 0;
      INSERT INTO fx_party_entries (party_type, party_id, side, currency_code, kind, entry_date, fx_amount, rate,
                                    gnf_value, balance_fx, book_after, note, created_at)
      SELECT party_type, party_id, side, currency_code, 'charge', strftime('%Y-%m-%d', 'now'), fx_balance,
             (book_gnf * 1000000 + fx_balance / 2) / fx_balance, book_gnf, fx_balance, book_gnf,
             'Reprise des factures en devise', strftime('%Y-%m-%dT%H:%M:%SZ', 'now')
      FROM fx_party_balances ORDER BY id;
      -- A supplier whose open invoices do not add up to what the ledger now holds stops the migration.
      CREATE TEMP TABLE fx_check (
        supplier_id INTEGER,
        CONSTRAINT open_invoices_differ_from_the_ledger CHECK (supplier_id IS NULL)
      );
      INSERT INTO fx_check
      SELECT i.supplier_id FROM supplier_invoices i
      WHERE i.fx_amount IS NOT NULL AND i.currency_code <> 'GNF' AND i.status IN ('open', 'partially_paid')
      GROUP BY i.supplier_id, i.currency_code
      HAVING SUM(i.fx_amount - i.paid_fx) <> COALESCE((SELECT b.fx_balance FROM fx_party_balances b
                 WHERE b.party_type = 'supplier' AND b.party_id = i.supplier_id AND b.side = 'payable'
                   AND b.currency_code = i.currency_code), 0)
          OR SUM(i.amount - i.paid_amount) <> COALESCE((SELECT SUM(e.gnf_value) FROM fx_party_entries e
                 WHERE e.party_type = 'supplier' AND e.party_id = i.supplier_id AND e.side = 'payable'
                   AND e.currency_code = i.currency_code), 0);
      DROP TABLE temp.fx_check;
    )sql"},
  };
}

}  // namespace zelko::fx
