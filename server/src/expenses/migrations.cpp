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
  };
}

}  // namespace zelko::expenses
