/*
 * Builds the customers' tables step by step as numbered SQL scripts. The ledger,
 * customer_credit_entries, holds signed changes of the balance; customer_repayment_allocations
 * ties a repayment to the documents it settled; customer_open_documents sums both per document, so
 * that what is still owed can be read without going through the ledger. Later scripts convert or
 * fill in rows from what earlier ones left, so they depend on the version order. Triggers on the
 * customers and the ledger move a single revision counter, which tells whether a kept list is
 * still current.
 */
#include "customers/routes.hpp"

namespace zelko::customers {

// Append only: a migration that has run is never edited. Versions are shared by every family and
// applied in order (see db/migrations.hpp).
std::vector<db::Migration> migrations() {
  // In 53, a charge or withdrawal must be above 0 and a repayment, deposit or refund at most 0; an
  // adjustment takes either sign. Its ledger_check table accepts only NULL, so one mismatched
  // customer makes the insert fail. Old entries of 0 become adjustments there, which is why 60
  // skips amount 0 when it marks opening balances. In 235, an entry counts for its order invoice
  // first, then its order, then its sale; 500 charged, 300 allocated and 100 credited leave 100.
  // Times are brought to one format because the oldest-first index compares them as text.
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
      {52, "customer record: contact, e-mail, ceiling, terms, status, notes; sub-accounts", R"sql(
      ALTER TABLE customers ADD COLUMN contact_name TEXT;
      ALTER TABLE customers ADD COLUMN email TEXT;
      ALTER TABLE customers ADD COLUMN credit_limit INTEGER NOT NULL DEFAULT 0 CHECK (credit_limit >= 0);  -- 0: none
      ALTER TABLE customers ADD COLUMN payment_terms_days INTEGER NOT NULL DEFAULT 0
        CHECK (payment_terms_days BETWEEN 0 AND 365);
      ALTER TABLE customers ADD COLUMN is_active INTEGER NOT NULL DEFAULT 1;
      ALTER TABLE customers ADD COLUMN notes TEXT;
      CREATE INDEX customers_debtors ON customers(credit_balance) WHERE credit_balance > 0;
      -- A customer's sub-account (a building site, a job); its balance is the sum of its entries.
      CREATE TABLE customer_projects (
        id              INTEGER PRIMARY KEY,
        customer_id     INTEGER NOT NULL REFERENCES customers(id),
        name            TEXT NOT NULL,
        name_key        TEXT NOT NULL,  -- the name trimmed and lower-cased: one per customer
        reference       TEXT,
        credit_limit    INTEGER NOT NULL DEFAULT 0 CHECK (credit_limit >= 0),  -- 0: none
        credit_balance  INTEGER NOT NULL DEFAULT 0,
        created_at      TEXT NOT NULL,
        UNIQUE (customer_id, name_key)
      ) STRICT;
    )sql"},
      {53, "typed customer ledger with the balance after each entry", R"sql(
      CREATE TABLE customer_credit_entries_typed (
        id                      INTEGER PRIMARY KEY,
        customer_id             INTEGER NOT NULL REFERENCES customers(id),
        entry_type              TEXT NOT NULL
                                CHECK (entry_type IN ('charge', 'repayment', 'adjustment', 'deposit', 'withdrawal', 'refund')),
        amount                  INTEGER NOT NULL,  -- the signed change of the balance: above 0 the customer owes more
        balance_after           INTEGER NOT NULL,  -- the customer's whole balance after it, sub-accounts included
        note                    TEXT,
        project_id              INTEGER REFERENCES customer_projects(id),
        sale_id                 INTEGER REFERENCES sales(id),
        payment_id              INTEGER REFERENCES sale_payments(id),
        sales_order_id          INTEGER REFERENCES sales_orders(id),
        sales_order_invoice_id  INTEGER REFERENCES sales_order_invoices(id),
        user_id                 INTEGER REFERENCES users(id),
        created_at              TEXT NOT NULL,
        CHECK (entry_type = 'adjustment' OR (entry_type IN ('charge', 'withdrawal')) = (amount > 0))
      ) STRICT;
      -- Until now a credit payment added to the balance and a return or a refund took back from it.
      INSERT INTO customer_credit_entries_typed
        (id, customer_id, entry_type, amount, balance_after, sale_id, payment_id, created_at)
      SELECT id, customer_id,
             CASE WHEN amount > 0 THEN 'charge' WHEN amount < 0 THEN 'refund' ELSE 'adjustment' END,
             amount, SUM(amount) OVER (PARTITION BY customer_id ORDER BY id ROWS UNBOUNDED PRECEDING),
             sale_id, payment_id, created_at
      FROM customer_credit_entries;
      -- A customer whose balance is not the sum of its entries stops the migration: nothing is changed.
      CREATE TEMP TABLE ledger_check (
        customer_id INTEGER,
        CONSTRAINT balance_differs_from_the_sum_of_its_entries CHECK (customer_id IS NULL)
      );
      INSERT INTO ledger_check
      SELECT c.id FROM customers c
      LEFT JOIN (SELECT customer_id, SUM(amount) AS total FROM customer_credit_entries GROUP BY customer_id) e
        ON e.customer_id = c.id
      WHERE c.credit_balance <> COALESCE(e.total, 0);
      DROP TABLE temp.ledger_check;
      DROP TABLE customer_credit_entries;
      ALTER TABLE customer_credit_entries_typed RENAME TO customer_credit_entries;
      CREATE INDEX customer_credit_entries_customer ON customer_credit_entries(customer_id, created_at);
      CREATE INDEX customer_credit_entries_project ON customer_credit_entries(project_id) WHERE project_id IS NOT NULL;
    )sql"},
      {60, "repayment allocations; opening balances marked in the ledger", R"sql(
      -- What a repayment settled, document by document; the rest of it is the account's pool.
      CREATE TABLE customer_repayment_allocations (
        id                      INTEGER PRIMARY KEY AUTOINCREMENT,
        entry_id                INTEGER NOT NULL REFERENCES customer_credit_entries(id),
        customer_id             INTEGER NOT NULL REFERENCES customers(id),
        sale_id                 INTEGER REFERENCES sales(id),
        sales_order_id          INTEGER REFERENCES sales_orders(id),
        sales_order_invoice_id  INTEGER REFERENCES sales_order_invoices(id),
        amount                  INTEGER NOT NULL CHECK (amount > 0),
        CHECK ((sale_id IS NOT NULL) + (sales_order_id IS NOT NULL) + (sales_order_invoice_id IS NOT NULL) = 1)
      ) STRICT;
      CREATE INDEX customer_repayment_allocations_customer ON customer_repayment_allocations(customer_id);
      ALTER TABLE customer_credit_entries ADD COLUMN is_opening INTEGER NOT NULL DEFAULT 0;
      -- Until now only opening balances wrote adjustments.
      UPDATE customer_credit_entries SET is_opening = 1 WHERE entry_type = 'adjustment' AND amount <> 0;
    )sql"},
      {61, "treasury entries name the customer whose money they moved", R"sql(
      ALTER TABLE ledger_entries ADD COLUMN customer_id INTEGER REFERENCES customers(id);
    )sql"},
      {62, "a customer's charges and refunds read without the rest of the ledger", R"sql(
      CREATE INDEX customer_credit_entries_documents ON customer_credit_entries(customer_id, entry_type);
    )sql"},
      {235, "what each receivable document still owes, kept beside the ledger", R"sql(
      -- Written by the ledger's one writer with every charge, refund and allocation, so that a
      -- repayment spread over the oldest documents reads only those it reaches.
      CREATE TABLE customer_open_documents (
        customer_id  INTEGER NOT NULL REFERENCES customers(id),
        kind         TEXT NOT NULL CHECK (kind IN ('sale', 'order', 'oinv')),
        document_id  INTEGER NOT NULL,
        issued_at    TEXT NOT NULL,               -- YYYY-MM-DDTHH:MM:SSZ
        charged      INTEGER NOT NULL DEFAULT 0,  -- what its charges put on the account
        credited     INTEGER NOT NULL DEFAULT 0,  -- what returns and refunds of it gave back, 0 or more
        allocated    INTEGER NOT NULL DEFAULT 0,  -- what repayments allocated to it
        outstanding  INTEGER NOT NULL DEFAULT 0,  -- max(0, charged - allocated - credited)
        PRIMARY KEY (customer_id, kind, document_id)
      ) STRICT, WITHOUT ROWID;
      CREATE INDEX customer_open_documents_oldest ON customer_open_documents(customer_id, issued_at)
        WHERE outstanding > 0;
      INSERT INTO customer_open_documents
        (customer_id, kind, document_id, issued_at, charged, credited, allocated, outstanding)
      WITH docs AS (
        SELECT customer_id,
               CASE WHEN sales_order_invoice_id IS NOT NULL THEN 'oinv'
                    WHEN sales_order_id IS NOT NULL THEN 'order' ELSE 'sale' END AS kind,
               COALESCE(sales_order_invoice_id, sales_order_id, sale_id) AS doc_id,
               SUM(CASE WHEN entry_type = 'charge' THEN amount ELSE 0 END) AS charged,
               -SUM(CASE WHEN entry_type = 'refund' THEN amount ELSE 0 END) AS credited,
               MIN(created_at) AS first_at
        FROM customer_credit_entries
        WHERE entry_type IN ('charge', 'refund') AND COALESCE(sales_order_invoice_id, sales_order_id, sale_id) IS NOT NULL
        GROUP BY 1, 2, 3),
      allocated AS (
        SELECT customer_id,
               CASE WHEN sales_order_invoice_id IS NOT NULL THEN 'oinv'
                    WHEN sales_order_id IS NOT NULL THEN 'order' ELSE 'sale' END AS kind,
               COALESCE(sales_order_invoice_id, sales_order_id, sale_id) AS doc_id,
               SUM(amount) AS total
        FROM customer_repayment_allocations GROUP BY 1, 2, 3),
      dated AS (
        SELECT d.*, COALESCE(a.total, 0) AS allocated,
               COALESCE(s.created_at, oi.issued_at, so.created_at, d.first_at) AS stored_at
        FROM docs d
        LEFT JOIN allocated a ON a.customer_id = d.customer_id AND a.kind = d.kind AND a.doc_id = d.doc_id
        LEFT JOIN sales s ON d.kind = 'sale' AND s.id = d.doc_id
        LEFT JOIN sales_order_invoices oi ON d.kind = 'oinv' AND oi.id = d.doc_id
        LEFT JOIN sales_orders so ON d.kind = 'order' AND so.id = d.doc_id)
      SELECT customer_id, kind, doc_id,
             CASE WHEN length(stored_at) >= 19 THEN substr(stored_at, 1, 10) || 'T' || substr(stored_at, 12, 8) || 'Z'
                  WHEN length(stored_at) = 10 THEN stored_at || 'T00:00:00Z' ELSE stored_at END,
             charged, credited, allocated, MAX(0, charged - allocated - credited)
      FROM dated;
    )sql"},
      {270, "customers revision", R"sql(
      -- Bumped in the transaction of every write to the customers and to their ledger, by whoever
      -- writes them: a kept list of an older revision is never sent again.
      CREATE TABLE customers_revision (
        id        INTEGER PRIMARY KEY CHECK (id = 1),
        revision  INTEGER NOT NULL
      ) STRICT;
      INSERT INTO customers_revision (id, revision) VALUES (1, 0);
      CREATE TRIGGER customers_revision_insert AFTER INSERT ON customers BEGIN
        UPDATE customers_revision SET revision = revision + 1;
      END;
      CREATE TRIGGER customers_revision_update AFTER UPDATE ON customers BEGIN
        UPDATE customers_revision SET revision = revision + 1;
      END;
      CREATE TRIGGER customers_revision_delete AFTER DELETE ON customers BEGIN
        UPDATE customers_revision SET revision = revision + 1;
      END;
      CREATE TRIGGER customer_credit_entries_revision_insert AFTER INSERT ON customer_credit_entries BEGIN
        UPDATE customers_revision SET revision = revision + 1;
      END;
      CREATE TRIGGER customer_credit_entries_revision_update AFTER UPDATE ON customer_credit_entries BEGIN
        UPDATE customers_revision SET revision = revision + 1;
      END;
      CREATE TRIGGER customer_credit_entries_revision_delete AFTER DELETE ON customer_credit_entries BEGIN
        UPDATE customers_revision SET revision = revision + 1;
      END;
    )sql"},
      {340, "a customer's opening balances read without the rest of the ledger", R"sql(
      CREATE INDEX customer_credit_entries_opening ON customer_credit_entries(customer_id, created_at, id)
        WHERE is_opening = 1 AND amount > 0;
    )sql"},
  };
}

}  // namespace zelko::customers
