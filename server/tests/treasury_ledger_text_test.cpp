// The ledger's list written as text straight from its rows gives the bytes of the entries' JSON
// records, texts to escape and pages included.
#include "db/migrations.hpp"
#include "routes.hpp"
#include "treasury/service.hpp"

#include <gtest/gtest.h>

using namespace zelko;

// Posts ten entries on two accounts, then compares ledger_json_text byte for byte with the dump of
// the same entries loaded one by one.
TEST(TreasuryLedgerText, SameBytesAsTheEntriesRecords) {
  db::Connection db;
  db::migrate(db, schema_migrations());
  const auto open = [&](const char* name, const char* currency) {
    return treasury::open_account(
               db, {name, treasury::AccountKind::Cash, currency, Money::from_units(1000), std::nullopt, std::nullopt})
        .value();
  };
  const auto cash = open("Caisse", "GNF"), vault = open("Coffre", "USD");
  // One note per escaping case: none, multi-byte UTF-8, quotes and a backslash, a newline, and a
  // lone 0xff byte, which is not valid UTF-8.
  const std::vector<std::optional<std::string>> notes = {std::nullopt, "Dépôt « gérant »", "Guillemets \" et barre \\",
                                                         "Retour à la ligne\nici", "Fin \xff octet"};
  std::vector<std::int64_t> ids;
  for (std::size_t i = 0; i < 10; ++i) {
    treasury::Posting p;
    p.account_id = i % 3 == 0 ? vault : cash;
    p.direction = i % 2 == 0 ? treasury::Direction::In : treasury::Direction::Out;
    p.amount = Money::from_cents(12345 + static_cast<std::int64_t>(i));
    p.piece = i % 4 == 0 ? treasury::PieceType::Expense : treasury::PieceType::Manual;
    p.note = notes[i % notes.size()];
    if (i % 3 == 1) p.reference = "VIR-" + std::to_string(i);
    // Dates run from the 1st to the 5th twice: i = 5 goes back to the 1st, so posting order and
    // date order differ.
    p.date = "2026-03-0" + std::to_string(1 + i % 5);
    p.receipt = i % 2 == 1;
    ids.push_back(**treasury::post(db, p));
  }
  const auto expected = [&](const std::vector<std::int64_t>& newest_first) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto id : newest_first) out.push_back(treasury::entry_json(*treasury::load_entry(db, id)));
    // By default dump throws on invalid UTF-8; replace writes U+FFFD, and the ledger's text must
    // match that.
    return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  };
  std::vector<std::int64_t> all(ids.rbegin(), ids.rend());
  EXPECT_EQ(treasury::ledger_json_text(db, {}), expected(all));
  // One account over two days, then a page of it.
  treasury::LedgerFilter filter;
  filter.account_id = cash;
  filter.date_from = "2026-03-02";
  filter.date_to = "2026-03-03";
  std::vector<std::int64_t> some;
  for (const auto id : all) {
    const auto e = *treasury::load_entry(db, id);
    // ISO dates compare correctly as text. This keeps i = 7, 2 and 1; i = 6 has a matching date
    // but is on the vault.
    if (e.account_id == cash && e.entry_date >= "2026-03-02" && e.entry_date <= "2026-03-03") some.push_back(id);
  }
  // The page below reads some[2], so fewer than three entries must stop the test here.
  ASSERT_GE(some.size(), 3u);
  EXPECT_EQ(treasury::ledger_json_text(db, filter), expected(some));
  filter.limit = 2;
  filter.offset = 1;
  EXPECT_EQ(treasury::ledger_json_text(db, filter), expected({some[1], some[2]}));
}
