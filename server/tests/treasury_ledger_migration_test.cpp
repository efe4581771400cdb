// The register's ledger of the previous version, signed and keyed by source, taken over by the typed
// one: every source gets its piece type, every entry the balance after it in posting order, from the
// account's opening balance; an account whose balance disagrees stops the migration untouched. Its
// indexes made lighter later keep every entry, every id and the receipts' uniqueness.
#include "db/migrations.hpp"
#include "routes.hpp"
#include "treasury/records.hpp"
#include "treasury/service.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

using namespace zelko;

namespace {

// Each test migrates a database partway, fills it as that schema stores things, runs the remaining
// migrations and reads the ledger back. up_to picks the stopping version: 79 for the typed ledger,
// 149 for supplier links and receipt counters, 209 for the lighter indexes. Shop supplies the old
// signed ledger for the first two tests, while the other two build their own rows. Rows have to be
// written before the second migrate call, since that step is what converts them. This constant is
// the version that brings the typed ledger, so tests of it start from the one below.
constexpr int kOneLedger = 80;

// Keeps the order of schema_migrations and includes last itself: up_to(79) drops version 80 and
// everything above it.
std::vector<db::Migration> up_to(int last) {
  std::vector<db::Migration> out;
  for (const auto& m : schema_migrations())
    if (m.version <= last) out.push_back(m);
  return out;
}

// Takes one INSERT with its values written in the text; the id returned is that of the last row
// inserted, so a second statement in sql would hide the first one's id.
std::int64_t insert(db::Connection& db, const std::string& sql) {
  db.exec(sql);
  return db.last_insert_id();
}

// Amounts are signed cents. The constructor and entry keep one invariant, which the migration
// checks: an account's current balance is its opening balance plus its entries.
struct Shop {
  db::Connection db;
  std::int64_t drawer = 0, momo = 0, idle = 0, sale = 0;

  Shop() {
    db::migrate(db, up_to(kOneLedger - 1));
    const auto store = insert(db, "INSERT INTO stores (name, created_at) VALUES ('Centre', 'x')");
    const auto customer =
        insert(db, "INSERT INTO customers (full_name, phone, created_at) VALUES ('Awa Barry', '620', 'x')");
    drawer = insert(db,
                    "INSERT INTO treasury_accounts (name, kind, opening_balance, current_balance, payment_method_key,"
                    " created_at) VALUES ('Tiroir', 'cash', 50000, 50000, 'cash', 'x')");
    // No balances are given here, so the defaults apply and the first entry's balance after it
    // must equal its own amount.
    momo = insert(db,
                  "INSERT INTO treasury_accounts (name, kind, currency_code, created_at)"
                  " VALUES ('Orange', 'mobile_money', 'GNF', 'x')");
    // An account with an opening balance and no entry: its balance must still agree with the
    // opening one.
    idle = insert(db,
                  "INSERT INTO treasury_accounts (name, kind, opening_balance, current_balance, created_at)"
                  " VALUES ('Coffre', 'cash', 7000, 7000, 'x')");
    db::Statement(db,
                  "INSERT INTO sales (store_id, channel, status, customer_id, total_amount, receipt_number,"
                  " created_at) VALUES (?, 'pos_cashier', 'refunded', ?, 1200000, '1-000001', 'x')")
        .bind_all(store, customer)
        .run();
    // Read before the first entry call, because entry ties its row to this sale.
    sale = db.last_insert_id();
    // A sale paid in cash and by Orange Money, a free line's expense, a return paid back, a refund.
    entry(drawer, 1000000, "sale_payment", "2026-03-01T09:00:00Z");
    entry(momo, 200000, "sale_payment", "2026-03-01T09:00:01Z");
    entry(drawer, -30000, "sale_expense", "2026-03-01T09:00:02Z");
    entry(drawer, -250000, "sale_return", "2026-03-02T10:00:00Z");
    // The drawer ends at 50000 + 1000000 - 30000 - 250000 - 750000 = 20000 cents, and the mobile
    // money account returns to 0 with the next line.
    entry(drawer, -750000, "sale_refund", "2026-03-03T11:00:00Z");
    entry(momo, -200000, "sale_refund", "2026-03-03T11:00:01Z");
  }

  // Moves the account's balance and writes the entry together; doing one without the other would
  // make the migration stop.
  void entry(std::int64_t account, std::int64_t cents, const char* source, const char* at) {
    db::Statement(db, "UPDATE treasury_accounts SET current_balance = current_balance + ? WHERE id = ?")
        .bind_all(cents, account)
        .run();
    db::Statement(db,
                  "INSERT INTO ledger_entries (account_id, amount, label, source, sale_id, created_at)"
                  " VALUES (?, ?, 'Vente', ?, ?, ?)")
        .bind_all(account, cents, std::string(source), sale, std::string(at))
        .run();
  }

  using Rows = std::vector<std::tuple<std::string, std::int64_t, std::int64_t, std::string>>;
  // Reads columns of the typed ledger, so it works only once the migration has run. Id order is
  // posting order, which the expected balances depend on.
  Rows ledger(std::int64_t account) {
    db::Statement q(db,
                    "SELECT piece_type, amount, balance_after, entry_date FROM ledger_entries WHERE account_id = ?"
                    " ORDER BY id");
    q.bind(1, account);
    Rows out;
    while (q.step())
      out.emplace_back(q.get_text("piece_type"), q.get_int("amount"), q.get_int("balance_after"),
                       q.get_text("entry_date"));
    return out;
  }
};

}  // namespace

TEST(TreasuryLedgerMigration, SourcesBecomePieceTypesWithTheBalanceAfterEach) {
  Shop s;
  db::migrate(s.db, schema_migrations());
  // From the opening 50000: 1050000, then 1020000, 770000 and 20000. A refund keeps the type of
  // the sale with a negative amount, while a return becomes a credit note.
  EXPECT_EQ(s.ledger(s.drawer), (Shop::Rows{{"sale", 1000000, 1050000, "2026-03-01"},
                                            {"expense", -30000, 1020000, "2026-03-01"},
                                            {"credit_note", -250000, 770000, "2026-03-02"},
                                            {"sale", -750000, 20000, "2026-03-03"}}));
  EXPECT_EQ(s.ledger(s.momo), (Shop::Rows{{"sale", 200000, 200000, "2026-03-01"}, {"sale", -200000, 0, "2026-03-03"}}));
  EXPECT_TRUE(s.ledger(s.idle).empty());
  // Four drawer entries and two mobile money ones make six. The sale's receipt number becomes
  // their reference and the old label their note; receipt_number stays null because it is kept for
  // the treasury's own receipts.
  db::Statement links(s.db,
                      "SELECT COUNT(*) AS n FROM ledger_entries WHERE currency_code = 'GNF' AND reference = '1-000001'"
                      " AND customer_id IS NOT NULL AND note = 'Vente' AND receipt_number IS NULL");
  links.step();
  EXPECT_EQ(links.get_int("n"), 6);
}

TEST(TreasuryLedgerMigration, ABalanceThatDisagreesWithItsEntriesStopsItAndNothingChanges) {
  Shop s;
  // One cent off, on the account without entries, so the check can't be limited to accounts that
  // have some.
  db::Statement(s.db, "UPDATE treasury_accounts SET current_balance = current_balance - 1 WHERE id = ?")
      .bind(1, s.idle)
      .run();
  EXPECT_THROW(db::migrate(s.db, schema_migrations()), db::DatabaseError);
  db::Statement version(s.db, "SELECT MAX(version) AS v FROM schema_migrations");
  version.step();
  // The highest version below 80 is looked up rather than assumed to be 79, so a gap in the
  // numbering does no harm.
  int before = 0;
  for (const auto& m : up_to(kOneLedger - 1)) before = std::max(before, m.version);
  EXPECT_EQ(version.get_int("v"), before);
  // The old source column is still there, so the change of table was rolled back along with the
  // version.
  db::Statement columns(s.db, "SELECT COUNT(*) AS n FROM pragma_table_info('ledger_entries') WHERE name = 'source'");
  columns.step();
  EXPECT_EQ(columns.get_int("n"), 1);
}

TEST(TreasuryLedgerMigration, SupplierPaymentsGetTheirSupplierAndReceiptNumbersGoOn) {
  db::Connection db;
  db::migrate(db, up_to(149));
  const auto supplier = insert(db, "INSERT INTO suppliers (name, created_at) VALUES ('Batimat', 'x')");
  db.exec(
      "INSERT INTO supplier_payments (supplier_id, reference, idempotency_key, request, amount, payment_date,"
      " created_at) VALUES (" +
      std::to_string(supplier) + ", 'REG-2026-0001', 'k', '{}', 500000, '2026-10-02', 'x')");
  const auto bank = insert(db,
                           "INSERT INTO treasury_accounts (name, kind, current_balance, created_at)"
                           " VALUES ('Banque', 'bank', -500000, 'x')");
  // The first reference matches the supplier payment above and must get its supplier; the second
  // matches none and must stay without one, even though its piece type is the same.
  for (const char* reference : {"'REG-2026-0001'", "'VIR-7'"})
    db.exec(
        "INSERT INTO ledger_entries (account_id, piece_type, entry_date, amount, balance_after, currency_code,"
        " reference, created_at) VALUES (" +
        std::to_string(bank) + ", 'supplier_payment', '2026-10-02', -250000, -250000, 'GNF', " + reference + ", 'x')");
  db.exec("INSERT INTO treasury_receipt_counters (year, last) VALUES (2026, 41)");

  db::migrate(db, schema_migrations());
  db::Statement linked(db, "SELECT reference, supplier_id FROM ledger_entries ORDER BY id");
  std::vector<std::pair<std::string, std::optional<std::int64_t>>> rows;
  while (linked.step()) rows.emplace_back(linked.get_text("reference"), linked.get_optional_int("supplier_id"));
  EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::optional<std::int64_t>>>{{"REG-2026-0001", supplier},
                                                                                    {"VIR-7", std::nullopt}}));
  // Receipt numbers go on after the last one given, from the company's document counters.
  EXPECT_EQ(treasury::take_receipt_sequence(db, 2026), 42);
  // A year without a counter starts at 1.
  EXPECT_EQ(treasury::take_receipt_sequence(db, 2027), 1);
  db::Statement gone(db, "SELECT COUNT(*) AS n FROM sqlite_master WHERE name = 'treasury_receipt_counters'");
  gone.step();
  EXPECT_EQ(gone.get_int("n"), 0);
}

TEST(TreasuryLedgerMigration, LighterIndexesKeepEveryEntryItsIdsAndUniqueReceipts) {
  constexpr int kLighterIndexes = 210;
  db::Connection db;
  db::migrate(db, up_to(kLighterIndexes - 1));
  const auto open = [&](const char* name) {
    return treasury::open_account(
               db, {name, treasury::AccountKind::Cash, "GNF", Money::from_units(1000), std::nullopt, std::nullopt})
        .value();
  };
  const auto cash = open("Caisse"), bank = open("Banque");
  std::int64_t last = 0;
  // Seven entries alternate between the accounts, cash first. Those at 0, 3 and 6 go out, and
  // those at 1 and 4 take a receipt, so the rebuilt table has both directions, null receipts and
  // two numbered ones to keep.
  for (int i = 0; i < 7; ++i) {
    treasury::Posting p;
    p.account_id = i % 2 == 0 ? cash : bank;
    p.direction = i % 3 == 0 ? treasury::Direction::Out : treasury::Direction::In;
    p.amount = Money::from_units(100 + i);
    p.piece = treasury::PieceType::Manual;
    p.receipt = i % 3 == 1;
    last = **treasury::post(db, p);
  }
  // The newest entry gone: its id must not come back after the table is made again.
  db::Statement(db, "DELETE FROM ledger_entries WHERE id = ?").bind(1, last).run();
  // Flattens the ledger into one string to compare before and after. quote() writes a null as NULL
  // instead of making the whole concatenation null, and the inner query fixes the order.
  const auto rows = [&] {
    db::Statement q(db,
                    "SELECT group_concat(quote(id) || quote(account_id) || quote(amount) || quote(balance_after) ||"
                    " quote(receipt_number) || quote(created_at), '|') AS t FROM (SELECT * FROM ledger_entries"
                    " ORDER BY id)");
    q.step();
    return q.get_text("t");
  };
  const auto before = rows();

  db::migrate(db, schema_migrations());
  EXPECT_EQ(rows(), before);
  db::Statement orphans(db, "SELECT COUNT(*) AS n FROM pragma_foreign_key_check");
  orphans.step();
  EXPECT_EQ(orphans.get_int("n"), 0);
  treasury::Posting p;
  p.account_id = cash;
  p.amount = Money::from_units(5);
  p.piece = treasury::PieceType::Manual;
  // With the newest row deleted, an id taken from the highest one left would equal last again; a
  // greater id shows that the sequence survived the rebuild.
  EXPECT_GT(**treasury::post(db, p), last);
  EXPECT_GT(**treasury::post(db, p), last);  // entries without a receipt side by side
  db::Statement given(db, "SELECT receipt_number FROM ledger_entries WHERE receipt_number IS NOT NULL LIMIT 1");
  ASSERT_TRUE(given.step());
  const auto receipt = given.get_text("receipt_number");
  // Ends the read before the insert below writes to the same table.
  given.reset();
  EXPECT_THROW(db::Statement(db,
                             "INSERT INTO ledger_entries (account_id, piece_type, entry_date, amount, balance_after,"
                             " currency_code, receipt_number, created_at)"
                             " VALUES (?, 'manual', '2026-01-01', 1, 1, 'GNF', ?, 'x')")
                   .bind_all(bank, receipt)
                   .run(),
               db::DatabaseError);
}
