#include "expenses/routes.hpp"

namespace zelko::expenses {

// Append only: a migration that has run is never edited (see db/migrations.hpp).
std::vector<db::Migration> migrations() {
  return {
      {11, "expense categories", R"sql(
      CREATE TABLE expense_categories (
        id                 INTEGER PRIMARY KEY,
        name               TEXT NOT NULL CHECK (name <> ''),
        syscohada_account  TEXT,
        is_active          INTEGER NOT NULL DEFAULT 1
      ) STRICT;
      CREATE UNIQUE INDEX expense_categories_name ON expense_categories(name COLLATE NOCASE);
        )sql"},
      {81, "expenses", R"sql(
      CREATE TABLE expenses (
        id               INTEGER PRIMARY KEY AUTOINCREMENT,
        expense_date     TEXT NOT NULL,  -- YYYY-MM-DD
        category_id      INTEGER NOT NULL REFERENCES expense_categories(id),
        description      TEXT,
        amount           INTEGER NOT NULL CHECK (amount > 0),  -- hundredths of GNF
        method           TEXT CHECK (method IN ('cash', 'bank', 'emoney', 'cheque', 'other')),
        reference        TEXT,
        account_id       INTEGER REFERENCES treasury_accounts(id),
        ledger_entry_id  INTEGER REFERENCES ledger_entries(id),
        user_id          INTEGER REFERENCES users(id),
        created_at       TEXT NOT NULL
      ) STRICT;
      CREATE INDEX expenses_date ON expenses(expense_date);
      CREATE INDEX expenses_category ON expenses(category_id, expense_date);
        )sql"},
  };
}

}  // namespace zelko::expenses
