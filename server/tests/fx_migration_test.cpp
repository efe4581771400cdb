// A database of the version before foreign exchange: what suppliers' open invoices in a currency still
// owe becomes their payable on the exchange ledger, paid and cancelled invoices and GNF ones staying
// out.
#include "db/migrations.hpp"
#include "routes.hpp"

#include <gtest/gtest.h>

#include <tuple>

using namespace zelko;

namespace {

std::vector<db::Migration> before_exchange() {
  std::vector<db::Migration> out;
  for (const auto& m : schema_migrations())
    if (m.version < 152) out.push_back(m);
  return out;
}

std::int64_t insert(db::Connection& db, const std::string& sql) {
  db.exec(sql);
  return db.last_insert_id();
}

}  // namespace

TEST(FxMigration, OpenForeignInvoicesBecomePayablesAtTheirBookValue) {
  db::Connection db;
  db::migrate(db, before_exchange());
  const auto a = insert(db, "INSERT INTO suppliers (name, created_at) VALUES ('Shenzhen Tools', 'x')");
  const auto b = insert(db, "INSERT INTO suppliers (name, created_at) VALUES ('Batimat', 'x')");
  const auto invoice = [&](std::int64_t supplier, const char* currency, std::int64_t amount, std::int64_t fx,
                           std::int64_t paid, std::int64_t paid_fx, const char* status) {
    db::Statement(
        db,
        "INSERT INTO supplier_invoices (supplier_id, invoice_date, amount, paid_amount, status, currency_code,"
        " fx_amount, fx_rate, paid_fx, created_at) VALUES (?, '2026-10-01', ?, ?, ?, ?, ?, ?, ?, 'x')")
        .bind_all(supplier, amount, paid, std::string(status), std::string(currency),
                  fx ? std::optional<std::int64_t>(fx) : std::nullopt,
                  fx ? std::optional<std::int64_t>(amount / fx * 1'000'000) : std::nullopt, paid_fx)
        .run();
  };
  // 100 EUR booked 900 000, 60 of them paid for 540 000; 50 EUR booked 460 000 open; one paid, one
  // cancelled, and a GNF invoice: only the first two remain owed in euros, 90 EUR for 820 000.
  invoice(a, "EUR", 90000000, 10000, 54000000, 6000, "partially_paid");
  invoice(a, "EUR", 46000000, 5000, 0, 0, "open");
  invoice(a, "EUR", 9000000, 1000, 9000000, 1000, "paid");
  invoice(a, "EUR", 1800000, 200, 0, 0, "cancelled");
  invoice(a, "GNF", 5000000, 0, 0, 0, "open");
  invoice(b, "USD", 86000000, 10000, 0, 0, "open");
  db::migrate(db, schema_migrations());

  using Balance = std::tuple<std::int64_t, std::string, std::string, std::int64_t, std::int64_t>;
  std::vector<Balance> balances;
  db::Statement q(db,
                  "SELECT party_id, side, currency_code, fx_balance, book_gnf FROM fx_party_balances"
                  " WHERE party_type = 'supplier' ORDER BY party_id, currency_code");
  while (q.step())
    balances.emplace_back(q.get_int("party_id"), q.get_text("side"), q.get_text("currency_code"),
                          q.get_int("fx_balance"), q.get_int("book_gnf"));
  EXPECT_EQ(balances,
            (std::vector<Balance>{{a, "payable", "EUR", 9000, 82000000}, {b, "payable", "USD", 10000, 86000000}}));
  // One charge each, at the average book rate: 820 000 ÷ 90 = 9 111.111111.
  db::Statement charge(db,
                       "SELECT kind, fx_amount, rate, gnf_value, balance_fx, book_after FROM fx_party_entries"
                       " WHERE party_id = ? AND currency_code = 'EUR'");
  charge.bind(1, a);
  ASSERT_TRUE(charge.step());
  EXPECT_EQ(charge.get_text("kind"), "charge");
  EXPECT_EQ(charge.get_int("rate"), 9'111'111'111);
  EXPECT_EQ(charge.get_int("gnf_value"), 82000000);
  EXPECT_EQ(charge.get_int("book_after"), 82000000);
  EXPECT_FALSE(charge.step());
}
