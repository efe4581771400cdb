// The customer ledger of the previous version, untyped and signed, taken over by the typed one: a
// credit sale becomes a charge, what a return or a refund gave back a refund, each with the balance
// after it; a customer whose balance is not the sum of its entries stops the migration untouched.
#include "db/migrations.hpp"
#include "routes.hpp"

#include <gtest/gtest.h>

#include <tuple>

using namespace zelko;

namespace {

// The version whose migration types the ledger. The fixture stops one version short of it, and the
// refusal test expects the recorded version to stay there, so this number must be that migration's
// own.
constexpr int kTypedLedger = 53;

// Keeps the migrations up to and including last, in the order schema_migrations() lists them.
std::vector<db::Migration> up_to(int last) {
  std::vector<db::Migration> out;
  for (const auto& m : schema_migrations())
    if (m.version <= last) out.push_back(m);
  return out;
}

// The id has to be read straight after the insert: a later insert on the same connection would
// replace it.
std::int64_t insert(db::Connection& db, const std::string& sql) {
  db.exec(sql);
  return db.last_insert_id();
}

// What the previous version wrote for a credit payment, a return credited to the account and a
// refund: the balance moved and one signed entry.
void entry(db::Connection& db, std::int64_t customer, std::int64_t cents, std::int64_t sale,
           std::optional<std::int64_t> payment, const std::string& at) {
  // Balance and entry move by the same cents, so the balance stays the sum of the entries, which
  // is what the migration checks before it types anything.
  db::Statement(db, "UPDATE customers SET credit_balance = credit_balance + ? WHERE id = ?")
      .bind_all(cents, customer)
      .run();
  db::Statement(db,
                "INSERT INTO customer_credit_entries (customer_id, amount, sale_id, payment_id, created_at)"
                " VALUES (?, ?, ?, ?, ?)")
      .bind_all(customer, cents, sale, payment, at)
      .run();
}

struct Shop {
  db::Connection db;
  std::int64_t awa = 0, binta = 0;

  Shop() {
    // The old rows have to be written against the old schema, so the database stops at version 52
    // here and each test runs the rest itself.
    db::migrate(db, up_to(kTypedLedger - 1));
    const auto store = insert(db, "INSERT INTO stores (name, created_at) VALUES ('Centre', 'x')");
    awa = insert(db, "INSERT INTO customers (full_name, phone, created_at) VALUES ('Awa Barry', '620', 'x')");
    binta = insert(db, "INSERT INTO customers (full_name, phone, created_at) VALUES ('Binta Sow', '621', 'x')");
    // A customer with no entries and a balance of zero: an empty sum must count as matching, or
    // the migration would stop on it.
    insert(
        db,
        "INSERT INTO customers (full_name, phone, credit_balance, created_at) VALUES ('Sans crédit', '622', 0, 'x')");
    auto sale = [&](std::int64_t customer, std::int64_t total, const char* key) {
      db::Statement(db,
                    "INSERT INTO sales (store_id, channel, status, customer_id, total_amount, created_at)"
                    " VALUES (?, 'pos_cashier', 'paid', ?, ?, 'x')")
          .bind_all(store, customer, total)
          .run();
      // Read before the payment is inserted, since last_insert_id() then gives the payment's id.
      const auto id = db.last_insert_id();
      db::Statement(db,
                    "INSERT INTO sale_payments (sale_id, method, amount, idempotency_key, created_at)"
                    " VALUES (?, 'credit', ?, ?, 'x')")
          .bind_all(id, total, std::string(key))
          .run();
      return std::pair{id, db.last_insert_id()};
    };
    const auto [s1, p1] = sale(awa, 1000000, "k1");
    const auto [s2, p2] = sale(awa, 400000, "k2");
    const auto [s3, p3] = sale(binta, 250000, "k3");
    // The two customers' entries alternate, so a running total over the whole table would be
    // wrong: Awa's second charge must give 1000000 + 400000 = 1400000, without Binta's 250000 in
    // between.
    entry(db, awa, 1000000, s1, p1, "2026-03-01T09:00:00Z");
    entry(db, binta, 250000, s3, p3, "2026-03-01T09:30:00Z");
    entry(db, awa, 400000, s2, p2, "2026-03-02T10:00:00Z");
    entry(db, awa, -150000, s1, std::nullopt, "2026-03-03T11:00:00Z");    // a return credited to the account
    entry(db, binta, -250000, s3, std::nullopt, "2026-03-04T12:00:00Z");  // the sale refunded
  }

  // Usable only after the migration, as entry_type does not exist at version 52.
  std::vector<std::tuple<std::string, std::int64_t, std::int64_t>> ledger(std::int64_t customer) {
    db::Statement q(db,
                    "SELECT entry_type, amount, balance_after FROM customer_credit_entries WHERE customer_id = ?"
                    " ORDER BY id");
    q.bind(1, customer);
    std::vector<std::tuple<std::string, std::int64_t, std::int64_t>> out;
    while (q.step()) out.emplace_back(q.get_text("entry_type"), q.get_int("amount"), q.get_int("balance_after"));
    return out;
  }
  std::int64_t balance(std::int64_t customer) {
    db::Statement q(db, "SELECT credit_balance FROM customers WHERE id = ?");
    q.bind(1, customer);
    q.step();
    return q.get_int("credit_balance");
  }
};

using Ledger = std::vector<std::tuple<std::string, std::int64_t, std::int64_t>>;

}  // namespace

TEST(CustomerLedgerMigration, OldEntriesAreTypedWithTheBalanceAfterEachAndStillSumToTheBalance) {
  Shop s;
  db::migrate(s.db, schema_migrations());
  EXPECT_EQ(s.ledger(s.awa),
            (Ledger{{"charge", 1000000, 1000000}, {"charge", 400000, 1400000}, {"refund", -150000, 1250000}}));
  EXPECT_EQ(s.ledger(s.binta), (Ledger{{"charge", 250000, 250000}, {"refund", -250000, 0}}));
  EXPECT_EQ(s.balance(s.awa), 1250000);
  EXPECT_EQ(s.balance(s.binta), 0);
  // The three charges and two refunds must all keep their sale and date, and the columns the old
  // ledger had no value for stay null.
  db::Statement kept(s.db,
                     "SELECT COUNT(*) AS n FROM customer_credit_entries WHERE sale_id IS NOT NULL"
                     " AND created_at LIKE '2026-03-%' AND project_id IS NULL AND note IS NULL");
  kept.step();
  EXPECT_EQ(kept.get_int("n"), 5);
}

TEST(CustomerLedgerMigration, ABalanceThatIsNotTheSumOfItsEntriesStopsItAndNothingChanges) {
  Shop s;
  // Binta's entries sum to 0, so one cent more is enough to break the match, while Awa's account
  // still agrees.
  db::Statement(s.db, "UPDATE customers SET credit_balance = credit_balance + 1 WHERE id = ?").bind(1, s.binta).run();
  EXPECT_THROW(db::migrate(s.db, schema_migrations()), db::DatabaseError);
  db::Statement version(s.db, "SELECT MAX(version) AS v FROM schema_migrations");
  version.step();
  EXPECT_EQ(version.get_int("v"), kTypedLedger - 1);
  // The version alone would not show a table altered halfway, so the column itself is looked for.
  db::Statement columns(s.db,
                        "SELECT COUNT(*) AS n FROM pragma_table_info('customer_credit_entries')"
                        " WHERE name = 'entry_type'");
  columns.step();
  EXPECT_EQ(columns.get_int("n"), 0);
}
