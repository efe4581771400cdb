/*
 * Creates the table of commission entries, with an index for listing by status and a partial one
 * that covers only entries owed to a third party.
 */
#include "commissions/routes.hpp"

namespace zelko::commissions {

// Append only: a migration that has run is never edited.
std::vector<db::Migration> migrations() {
  // Amounts are whole hundredths: 5,000 GNF is stored as 500000. The status words in the CHECK
  // must stay those that code() in records.cpp writes. ledger_entry_id and paid_at are empty until
  // mark_paid fills them.
  return {
      {82, "commission entries", R"sql(
      CREATE TABLE commission_entries (
        id               INTEGER PRIMARY KEY AUTOINCREMENT,
        employee_id      INTEGER REFERENCES employees(id),
        third_party_id   INTEGER REFERENCES third_parties(id),
        customer_id      INTEGER REFERENCES customers(id),
        reference        TEXT,
        base_amount      INTEGER NOT NULL,                 -- hundredths of GNF
        amount           INTEGER NOT NULL CHECK (amount >= 0),
        status           TEXT NOT NULL DEFAULT 'payable' CHECK (status IN ('payable', 'paid', 'cancelled')),
        ledger_entry_id  INTEGER REFERENCES ledger_entries(id),
        paid_at          TEXT,
        created_at       TEXT NOT NULL
      ) STRICT;
      CREATE INDEX commission_entries_status ON commission_entries(status, id);
      CREATE INDEX commission_entries_third_party ON commission_entries(third_party_id, id)
        WHERE third_party_id IS NOT NULL;
    )sql"},
  };
}

}  // namespace zelko::commissions
