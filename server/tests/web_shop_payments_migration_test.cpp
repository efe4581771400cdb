// The payments and the treasury accounts of the previous version, rebuilt so that the web shop's
// payments fit: every row, index, trigger and reference survives, and no id is given again.
#include "db/migrations.hpp"
#include "routes.hpp"

#include <gtest/gtest.h>

using namespace zelko;

namespace {

// Seeds a database one version before this migration, applies it, then runs the later ones and
// checks that the old data and rules came through. The rows must be written before the migration,
// because they stand for an existing shop whose payments are referenced from the ledger and from
// customer credit. Everything runs on one connection, and the ids returned by the inserts link the
// rows together.
constexpr int kWebShopPayments = 97;

// The bound is inclusive: passing 96 gives the schema just before the rebuild, and 97 stops right
// after it.
std::vector<db::Migration> up_to(int last) {
  std::vector<db::Migration> out;
  for (const auto& m : schema_migrations())
    if (m.version <= last) out.push_back(m);
  return out;
}

// A refused statement throws out of exec, so an id is returned only for a row that went in.
std::int64_t insert(db::Connection& db, const std::string& sql) {
  db.exec(sql);
  return db.last_insert_id();
}

// The query must name its single value n. It need not be a count: the last check of the test reads
// a balance through it.
std::int64_t count(db::Connection& db, const std::string& sql) {
  db::Statement q(db, sql);
  EXPECT_TRUE(q.step());
  return q.get_int("n");
}

// An empty result means that no object has this name, which is how the index check detects a loss.
std::string schema_of(db::Connection& db, const std::string& name) {
  db::Statement q(db, "SELECT sql FROM sqlite_schema WHERE name = ?");
  q.bind(1, name);
  return q.step() ? q.get_text("sql") : "";
}

TEST(WebShopPaymentsMigration, KeepsRowsIndexesReferencesAndCounters) {
  db::Connection db;
  db::migrate(db, up_to(kWebShopPayments - 1));
  const auto store = insert(db, "INSERT INTO stores (name, created_at) VALUES ('Centre', 'x')");
  const auto account =
      insert(db,
             "INSERT INTO treasury_accounts (name, kind, payment_method_key, current_balance, created_at)"
             " VALUES ('Caisse', 'cash', 'cash', 300000, 'x')");
  const auto customer = insert(db, "INSERT INTO customers (full_name, phone, created_at) VALUES ('Awa', '620', 'x')");
  const auto sale = insert(db, "INSERT INTO sales (store_id, channel, status, total_amount, created_at) VALUES (" +
                                   std::to_string(store) + ", 'pos_cashier', 'paid', 500000, 'x')");
  // Used on both sides of the migration, so the same insert meets the old rules and then the new
  // ones. Only the method and the key vary.
  auto pay = [&](const std::string& method, const std::string& key) {
    return insert(db,
                  "INSERT INTO sale_payments (sale_id, method, amount, idempotency_key, treasury_account_id,"
                  " created_at) VALUES (" +
                      std::to_string(sale) + ", '" + method + "', 300000, '" + key + "', " + std::to_string(account) +
                      ", 'x')");
  };
  const auto cash = pay("cash", "k1");
  const auto credit = pay("credit", "k2");
  const auto dropped = pay("card", "k3");
  // The deleted payment had the highest id. With ids 1, 2 and 3, a rebuild that copied only the
  // rows would leave 2 as the maximum and hand out 3 again, unless the counter is carried over
  // too.
  db.exec("DELETE FROM sale_payments WHERE id = " + std::to_string(dropped));
  db.exec(
      "INSERT INTO ledger_entries (account_id, piece_type, entry_date, amount, balance_after, currency_code, note,"
      " sale_id, payment_id, created_at) VALUES (" +
      std::to_string(account) + ", 'sale', '2026-12-16', 300000, 600000, 'GNF', 'Encaissement', " +
      std::to_string(sale) + ", " + std::to_string(cash) + ", 'x')");
  db.exec(
      "INSERT INTO customer_credit_entries (customer_id, amount, sale_id, payment_id, created_at, entry_type,"
      " balance_after) VALUES (" +
      std::to_string(customer) + ", 300000, " + std::to_string(sale) + ", " + std::to_string(credit) +
      ", 'x', 'charge', 300000)");
  // SQLite drops a table's triggers with the table, so this one survives a rebuild only if it is
  // created again.
  db.exec(
      "CREATE TRIGGER payments_seen AFTER INSERT ON sale_payments BEGIN UPDATE settings SET value = 'vu'"
      " WHERE key = 'probe'; END");
  // The trigger only updates, so the row has to exist before the payment that is meant to change
  // it.
  db.exec("INSERT INTO settings (key, value) VALUES ('probe', 'rien')");
  // Proves that the old schema refuses the method, so its acceptance later is due to the
  // migrations.
  EXPECT_THROW(pay("web_shop", "k4"), db::DatabaseError);

  // The rebuilt table keeps its indexes (later migrations drop some of them).
  db::migrate(db, up_to(kWebShopPayments));
  // Dropping a table in SQLite drops its indexes as well, hence the look at both rebuilt tables.
  for (const char* index : {"sale_payments_sale", "sale_payments_session", "treasury_accounts_method"})
    EXPECT_FALSE(schema_of(db, index).empty()) << index;
  db::migrate(db, schema_migrations());

  // Three payments went in and one was deleted; the refused one left nothing behind.
  EXPECT_EQ(count(db, "SELECT COUNT(*) AS n FROM sale_payments"), 2);
  // The join finds its row only if the ledger entry is still there and the cash payment kept its
  // id.
  EXPECT_EQ(count(db,
                  "SELECT COUNT(*) AS n FROM ledger_entries l JOIN sale_payments p ON p.id = l.payment_id"
                  " WHERE p.method = 'cash'"),
            1);
  EXPECT_EQ(count(db,
                  "SELECT COUNT(*) AS n FROM customer_credit_entries e JOIN sale_payments p ON p.id = e.payment_id"
                  " WHERE p.method = 'credit'"),
            1);
  // Without this keyword SQLite picks the highest existing id plus one, which can reuse a deleted
  // one.
  for (const char* table : {"sale_payments", "treasury_accounts"})
    EXPECT_NE(schema_of(db, table).find("AUTOINCREMENT"), std::string::npos) << table;

  // The new method fits, the others' checks still hold, and the id of the deleted payment is not given again.
  const auto web = pay("web_shop", "k5");
  EXPECT_GT(web, dropped);
  EXPECT_EQ(count(db, "SELECT COUNT(*) AS n FROM settings WHERE key = 'probe' AND value = 'vu'"), 1);
  EXPECT_THROW(pay("cheque", "k6"), db::DatabaseError);
  EXPECT_THROW(pay("cash", "k1"), db::DatabaseError);  // the key is still unique
  // Foreign key enforcement is a setting of the connection in SQLite, so this must run on the
  // connection that migrated.
  EXPECT_THROW(db.exec("INSERT INTO sale_payments (sale_id, method, amount, idempotency_key, created_at)"
                       " VALUES (999, 'cash', 100, 'k7', 'x')"),
               db::DatabaseError);  // the references are checked again
  insert(db,
         "INSERT INTO treasury_accounts (name, kind, payment_method_key, created_at)"
         " VALUES ('Boutique', 'bank', 'web_shop', 'x')");
  EXPECT_THROW(insert(db,
                      "INSERT INTO treasury_accounts (name, kind, payment_method_key, created_at)"
                      " VALUES ('Autre', 'bank', 'web_shop', 'x')"),
               db::DatabaseError);  // one account per method, still
  // Refused although no account inserted here uses this key: credit is accepted as a payment
  // method, but not as the method of an account.
  EXPECT_THROW(insert(db,
                      "INSERT INTO treasury_accounts (name, kind, payment_method_key, created_at)"
                      " VALUES ('Crédit', 'bank', 'credit', 'x')"),
               db::DatabaseError);
  // The balance is still the one inserted at the start; neither the ledger entry, with its 600000,
  // nor the later payment changed it.
  EXPECT_EQ(count(db, "SELECT current_balance AS n FROM treasury_accounts WHERE id = " + std::to_string(account)),
            300000);
}

}  // namespace
