#include "customers/routes.hpp"

namespace zelko::customers {

// Append only: a migration that has run is never edited. Versions are shared by every family and
// applied in order (see db/migrations.hpp).
std::vector<db::Migration> migrations() {
  return {
      {5, "customers", R"sql(
      CREATE TABLE customers (
        id                        INTEGER PRIMARY KEY,
        code                      TEXT UNIQUE,
        full_name                 TEXT NOT NULL,
        phone                     TEXT NOT NULL DEFAULT '',
        customer_type             TEXT NOT NULL DEFAULT 'retail' CHECK (customer_type IN ('retail', 'b2b')),
        discount_rate             INTEGER NOT NULL DEFAULT 0,  -- hundredths of a per cent
        loyalty_points            INTEGER NOT NULL DEFAULT 0,
        address                   TEXT,
        credit_balance            INTEGER NOT NULL DEFAULT 0,  -- hundredths of GNF; above 0 the customer owes
        recruited_by_employee_id  TEXT,
        whatsapp_opt_in           INTEGER NOT NULL DEFAULT 0,
        created_at                TEXT NOT NULL
      ) STRICT;
      CREATE INDEX customers_name ON customers(full_name COLLATE NOCASE);
      CREATE INDEX customers_phone ON customers(phone);
    )sql"},
  };
}

}  // namespace zelko::customers
