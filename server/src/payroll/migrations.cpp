#include "payroll/routes.hpp"

namespace zelko::payroll {

// Append only: a migration that has run is never edited.
std::vector<db::Migration> migrations() {
  return {
      {51, "employees", R"sql(
        -- Money columns hold integer hundredths of GNF.
        CREATE TABLE employees (
          id             INTEGER PRIMARY KEY,
          name           TEXT NOT NULL,
          matricule      TEXT UNIQUE,
          role_label     TEXT,
          phone          TEXT,
          contract_type  TEXT NOT NULL DEFAULT 'cdi',
          cnss_number    TEXT,
          base_salary    INTEGER NOT NULL DEFAULT 0 CHECK (base_salary >= 0),
          daily_rate     INTEGER NOT NULL DEFAULT 0 CHECK (daily_rate >= 0),
          pay_method     TEXT NOT NULL DEFAULT 'cash',
          pay_details    TEXT,
          store_id       INTEGER REFERENCES stores(id),
          user_id        INTEGER REFERENCES users(id),
          is_active      INTEGER NOT NULL DEFAULT 1,
          hire_date      TEXT,
          created_at     TEXT NOT NULL
        ) STRICT;
        CREATE INDEX employees_name ON employees(name COLLATE NOCASE);
      )sql"},
  };
}

}  // namespace zelko::payroll
