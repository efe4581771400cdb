// The treasury's pure rules: what a third-party movement does, the GNF value of a foreign amount,
// balances at the edge of what an amount holds, receipt numbers, dates and commissions.
#include "treasury/rules.hpp"

#include <gtest/gtest.h>

using namespace zelko;
using namespace zelko::treasury;

namespace {

Money gnf(std::int64_t cents) { return Money::from_cents(cents); }

}  // namespace

TEST(TreasuryRules, EffectTable) {
  struct Case {
    Effect chosen;
    bool counterpart;
    std::int64_t change;  // of a value of 1000.00
    EntryType type;
  };
  const std::vector<Case> cases = {
      {Effect::Settlement, false, -100000, EntryType::Settlement},
      {Effect::Charge, false, 100000, EntryType::Charge},
      {Effect::Adjustment, false, 100000, EntryType::Adjustment},
      // A counterpart account forces no effect, whatever was chosen.
      {Effect::Settlement, true, 0, EntryType::Adjustment},
      {Effect::Charge, true, 0, EntryType::Adjustment},
      {Effect::Adjustment, true, 0, EntryType::Adjustment},
      {Effect::None, true, 0, EntryType::Adjustment},
  };
  // The value is the same on a GNF account and on a foreign one once converted: the table sees only V.
  for (const auto direction : {Direction::In, Direction::Out}) {
    for (const auto& c : cases) {
      const auto out = third_party_outcome(c.chosen, gnf(100000), direction, c.counterpart);
      ASSERT_TRUE(out) << code(c.chosen) << " " << c.counterpart;
      EXPECT_EQ(out->balance_change, gnf(c.change)) << code(c.chosen) << " " << c.counterpart;
      EXPECT_EQ(out->entry_type, c.type) << code(c.chosen);
      EXPECT_EQ(out->cash_direction, direction);
      EXPECT_EQ(out->effect, c.counterpart ? Effect::None : c.chosen);
    }
    const auto alone = third_party_outcome(Effect::None, gnf(100000), direction, false);
    ASSERT_FALSE(alone);
    EXPECT_EQ(alone.error().message, "Sans contrepartie, choisissez l'effet sur le solde du tiers.");
  }
}

TEST(TreasuryRules, ForeignValueRoundsHalfAwayFromZero) {
  struct Case {
    const char* amount;
    const char* rate;
    const char* value;
  };
  const std::vector<Case> cases = {
      {"100", "8650", "865000.00"},      // a GNF-like whole rate
      {"12.35", "8650.5", "106833.68"},  // .675 goes up
      {"0.01", "0.5", "0.01"},           // .005 goes up
      {"0.01", "0.499999", "0.00"},      // just under the half goes down
      {"3", "0.333333", "1.00"},         // 0.999999
      {"1000000000", "10000", "10000000000000.00"},
  };
  for (const auto& c : cases) {
    const auto rate = parse_rate(c.rate);
    ASSERT_TRUE(rate) << c.rate;
    const auto v = gnf_value(*Money::parse(c.amount), *rate);
    ASSERT_TRUE(v) << c.amount;
    EXPECT_EQ(v->to_string(), c.value) << c.amount << " × " << c.rate;
  }
  for (const char* bad : {"0", "-1", "abc", "1e3", "1.0000001"}) EXPECT_FALSE(parse_rate(bad)) << bad;
  EXPECT_EQ(rate_text(*parse_rate("8650.50")), "8650.5");
  EXPECT_FALSE(gnf_value(Money::from_cents(INT64_MAX / 2), *parse_rate("1000")));
}

TEST(TreasuryRules, BalancesRefusedAtTheEdgeOfWhatAnAmountHolds) {
  const auto top = Money::from_cents(INT64_MAX);
  const auto bottom = Money::from_cents(INT64_MIN);
  EXPECT_EQ(moved_balance(gnf(-500), Direction::In, gnf(200)).value(), gnf(-300));
  EXPECT_EQ(moved_balance(gnf(100), Direction::Out, gnf(300)).value(), gnf(-200));  // balances may be negative
  EXPECT_EQ(moved_balance(top.minus(gnf(1)).value(), Direction::In, gnf(1)).value(), top);
  const auto over = moved_balance(top, Direction::In, gnf(1));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().kind, ErrorKind::BadInput);
  EXPECT_FALSE(moved_balance(bottom, Direction::Out, gnf(1)));
}

TEST(TreasuryRules, ReceiptNumbersDatesAndCommissions) {
  EXPECT_EQ(receipt_number(2026, 1), "RC-2026-000001");
  EXPECT_EQ(receipt_number(2027, 123456), "RC-2027-123456");
  EXPECT_EQ(year_of("2026-03-01T10:00:00Z"), 2026);
  for (const char* ok : {"2026-01-31", "2024-02-29", "2000-02-29"}) EXPECT_TRUE(is_iso_date(ok)) << ok;
  for (const char* bad : {"2026-02-29", "1900-02-29", "2026-13-01", "2026-04-31", "2026-1-01", "26-01-01",
                          "2026-01-01T00:00", "2026/01/01", ""})
    EXPECT_FALSE(is_iso_date(bad)) << bad;

  struct Case {
    std::int64_t base;
    std::optional<std::int64_t> rate;
    std::optional<Money> fixed;
    std::int64_t amount;
  };
  const std::vector<Case> cases = {
      {100000000, 50000, std::nullopt, 5000000},         // 5 % of 1 000 000
      {1000100, 50000, std::nullopt, 50000},             // 500.05 rounds down to 500
      {1010000, 50000, std::nullopt, 50500},             // exactly 505
      {1001000, 50000, std::nullopt, 50100},             // 500.50 goes up to 501
      {100000000, std::nullopt, gnf(2500000), 2500000},  // a fixed amount, whatever the base
      {100000000, std::nullopt, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    const auto a = commission_amount(gnf(c.base), c.rate, c.fixed);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->cents(), c.amount) << c.base;
  }
  EXPECT_FALSE(commission_amount(Money::from_cents(INT64_MAX), 2000000, std::nullopt));
}
