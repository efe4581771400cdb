/*
 * Gives the schema for offline terminals and the sales they upload, as one migration that creates
 * two tables and two indexes.
 */
#include "offline/routes.hpp"

namespace zelko::offline {

// Append only: a migration that has run is never edited.
std::vector<db::Migration> migrations() {
  // The UNIQUE client_reference is what stops a repeated upload from getting a second row. SQLite
  // lets several rows hold NULL in a UNIQUE column, so uploads without an invoice number do not
  // clash. The index on sales covers only rows that have a number, and creating it fails if two
  // existing sales share one.
  return {
      {21, "offline terminals and the sales they uploaded", R"sql(
        CREATE TABLE offline_terminals (
          id            INTEGER PRIMARY KEY,
          device_key    TEXT NOT NULL UNIQUE,
          code          TEXT NOT NULL UNIQUE,
          name          TEXT NOT NULL,
          platform      TEXT NOT NULL,
          store_id      INTEGER NOT NULL REFERENCES stores(id),
          is_active     INTEGER NOT NULL DEFAULT 1,
          created_at    TEXT NOT NULL,
          last_seen_at  TEXT NOT NULL
        ) STRICT;
        -- One row per queued sale received: a second upload of the same reference changes nothing.
        CREATE TABLE offline_uploads (
          id                INTEGER PRIMARY KEY,
          client_reference  TEXT NOT NULL UNIQUE,
          sale_id           INTEGER NOT NULL REFERENCES sales(id),
          terminal_id       INTEGER REFERENCES offline_terminals(id),
          invoice_number    TEXT UNIQUE,
          invoice_year      TEXT,
          invoice_sequence  INTEGER,
          received_at       TEXT NOT NULL
        ) STRICT;
        CREATE INDEX offline_uploads_terminal ON offline_uploads(terminal_id, invoice_year);
        CREATE UNIQUE INDEX sales_invoice_number ON sales(invoice_number) WHERE invoice_number IS NOT NULL;
      )sql"},
  };
}

}  // namespace zelko::offline
