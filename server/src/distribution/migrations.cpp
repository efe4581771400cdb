#include "distribution/routes.hpp"

namespace zelko::distribution {

// Append only: a migration that has run is never edited.
std::vector<db::Migration> migrations() {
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
  };
}

}  // namespace zelko::distribution
