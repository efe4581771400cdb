/*
 * Returns the payroll schema as a list of numbered migrations, each a version, a name and a block
 * of SQL. Version 51 creates employees; version 90 adds everything that hangs off them, so it
 * relies on 51 having run. In 90 a run owns items, one per employee paid, and an item owns its
 * printed lines. Bonuses, attendance days and salary advances point back to the item that settled
 * them through payroll_item_id, which stays null until a run claims them. Amounts are whole
 * hundredths, and CHECK clauses refuse negative salaries, rates and net pay at the database
 * itself.
 */
#include "payroll/routes.hpp"

namespace zelko::payroll {

// Append only: a migration that has run is never edited.
std::vector<db::Migration> migrations() {
  // Scales differ by column: a salary of 1500.00 is stored as 150000, a rubric of 5 per cent as
  // 500 with is_percent set, and a day and a half of attendance as 1500. The kind, status and
  // method columns are plain text without a CHECK, so the codes in them are kept valid by the C++
  // code that writes them. The unique index on user_id cannot be created if two employees already
  // share an account. Items copy the employee's name, and lines copy label and amount, so later
  // edits to employees or rubrics leave them as they were.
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
      {90, "pay rubrics, bonuses, attendance, advances, pay runs and payslips", R"sql(
        -- A user account is linked to one employee at most.
        CREATE UNIQUE INDEX employees_user ON employees(user_id) WHERE user_id IS NOT NULL;
        CREATE TABLE pay_rubrics (
          id              INTEGER PRIMARY KEY AUTOINCREMENT,
          code            TEXT NOT NULL UNIQUE,
          label           TEXT NOT NULL,
          kind            TEXT NOT NULL,
          default_amount  INTEGER NOT NULL DEFAULT 0 CHECK (default_amount >= 0),  -- hundredths: GNF or per cent
          is_percent      INTEGER NOT NULL DEFAULT 0,
          is_active       INTEGER NOT NULL DEFAULT 1,
          created_at      TEXT NOT NULL
        ) STRICT;
        CREATE TABLE employee_rubrics (
          id           INTEGER PRIMARY KEY AUTOINCREMENT,
          employee_id  INTEGER NOT NULL REFERENCES employees(id),
          rubric_id    INTEGER NOT NULL REFERENCES pay_rubrics(id),
          amount       INTEGER CHECK (amount >= 0),  -- null: the rubric's default
          UNIQUE (employee_id, rubric_id)
        ) STRICT;
        CREATE TABLE payroll_runs (
          id          INTEGER PRIMARY KEY AUTOINCREMENT,
          period      TEXT NOT NULL,
          store_id    INTEGER REFERENCES stores(id),
          status      TEXT NOT NULL,
          total_net   INTEGER NOT NULL DEFAULT 0,
          total_paid  INTEGER NOT NULL DEFAULT 0,
          created_by  INTEGER REFERENCES users(id),
          created_at  TEXT NOT NULL
        ) STRICT;
        CREATE INDEX payroll_runs_period ON payroll_runs(period);
        CREATE TABLE payroll_items (
          id                 INTEGER PRIMARY KEY AUTOINCREMENT,
          run_id             INTEGER NOT NULL REFERENCES payroll_runs(id),
          employee_id        INTEGER NOT NULL REFERENCES employees(id),
          employee_name      TEXT NOT NULL,
          base               INTEGER NOT NULL,
          allowances_total   INTEGER NOT NULL,
          bonuses_total      INTEGER NOT NULL,
          deductions_total   INTEGER NOT NULL,
          advances_deducted  INTEGER NOT NULL,
          net_paid           INTEGER NOT NULL CHECK (net_paid >= 0),
          pay_method         TEXT NOT NULL,
          status             TEXT NOT NULL,
          account_id         INTEGER REFERENCES treasury_accounts(id),
          paid_at            TEXT
        ) STRICT;
        CREATE INDEX payroll_items_run ON payroll_items(run_id);
        CREATE INDEX payroll_items_employee ON payroll_items(employee_id);
        CREATE TABLE payslip_lines (
          id        INTEGER PRIMARY KEY AUTOINCREMENT,
          item_id   INTEGER NOT NULL REFERENCES payroll_items(id),
          position  INTEGER NOT NULL,
          kind      TEXT NOT NULL,
          label     TEXT NOT NULL,
          amount    INTEGER NOT NULL
        ) STRICT;
        CREATE INDEX payslip_lines_item ON payslip_lines(item_id, position);
        CREATE TABLE bonuses (
          id               INTEGER PRIMARY KEY AUTOINCREMENT,
          employee_id      INTEGER NOT NULL REFERENCES employees(id),
          bonus_date       TEXT NOT NULL,
          amount           INTEGER NOT NULL CHECK (amount > 0),
          reason           TEXT,
          source_type      TEXT,
          reference        TEXT,
          payroll_item_id  INTEGER REFERENCES payroll_items(id),
          created_at       TEXT NOT NULL
        ) STRICT;
        CREATE INDEX bonuses_employee ON bonuses(employee_id, payroll_item_id);
        CREATE TABLE attendance (
          id               INTEGER PRIMARY KEY AUTOINCREMENT,
          employee_id      INTEGER NOT NULL REFERENCES employees(id),
          work_date        TEXT NOT NULL,
          days             INTEGER NOT NULL CHECK (days > 0),  -- thousandths of a day
          rate             INTEGER NOT NULL CHECK (rate >= 0),
          note             TEXT,
          payroll_item_id  INTEGER REFERENCES payroll_items(id),
          created_at       TEXT NOT NULL
        ) STRICT;
        CREATE INDEX attendance_employee ON attendance(employee_id, payroll_item_id);
        CREATE TABLE salary_advances (
          id               INTEGER PRIMARY KEY AUTOINCREMENT,
          employee_id      INTEGER NOT NULL REFERENCES employees(id),
          advance_date     TEXT NOT NULL,
          amount           INTEGER NOT NULL CHECK (amount > 0),
          reason           TEXT,
          account_id       INTEGER REFERENCES treasury_accounts(id),
          status           TEXT NOT NULL,
          payroll_item_id  INTEGER REFERENCES payroll_items(id),
          created_at       TEXT NOT NULL
        ) STRICT;
        CREATE INDEX salary_advances_employee ON salary_advances(employee_id, status);
      )sql"},
  };
}

}  // namespace zelko::payroll
