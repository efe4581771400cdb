/*
 * Checks the exact arithmetic under amounts and quantities. Money counts cents and Quantity counts
 * thousandths, both in 64-bit integers, and they are built from texts, JSON values or raw counts.
 * Parsing and checked operations return a result that may hold no value, so it must be tested
 * before it is read. Totals add in a wider range and are checked only when converted back to a
 * 64-bit value. Much of the data sits on the last value that fits and the first that does not.
 */
#include "core/money.hpp"
#include "core/json.hpp"

#include <gtest/gtest.h>

#include <vector>

using zelko::Money;
using zelko::Quantity;

TEST(Money, ParsesPlainDecimalTexts) {
  // Missing decimals are filled in, so "12.5" is 1250 cents, and leading zeros are accepted. The
  // last text is exactly INT64_MAX cents.
  const std::pair<const char*, std::int64_t> cases[] = {
      {"1500", 150000},
      {"12.5", 1250},
      {"0.05", 5},
      {"0", 0},
      {"-3.25", -325},
      {"007", 700},
      {"92233720368547758.07", 9223372036854775807},
  };
  for (const auto& [text, cents] : cases) {
    auto m = Money::parse(text);
    ASSERT_TRUE(m) << text;
    EXPECT_EQ(m->cents(), cents) << text;
  }
}

TEST(Money, RefusesAnythingElse) {
  // A third decimal is refused rather than rounded. "92233720368547758.08" is one cent more than
  // 64 bits hold.
  for (const char* text :
       {"", "1e3", "12.345", "1 500", "1,5", "+5", "12.", ".5", "-", "abc", "1.2.3", "92233720368547758.08",
        "99999999999999999999", "9223372036854775809", "9223372036854775808"}) {
    EXPECT_FALSE(Money::parse(text)) << text;
  }
  // Whole numbers up to the last digit that fits, and not one more.
  EXPECT_EQ(zelko::parse_fixed_point("9223372036854775807", 0), INT64_MAX);
  EXPECT_EQ(zelko::parse_fixed_point("-9223372036854775807", 0), -INT64_MAX);
  EXPECT_FALSE(zelko::parse_fixed_point("9223372036854775808", 0));
  // Overflow must be caught digit by digit: kept modulo 2^64, this number would come out as a
  // harmless-looking 10.
  EXPECT_FALSE(zelko::parse_fixed_point("92233720368547758090", 0));
}

TEST(Money, WritesTwoDecimals) {
  EXPECT_EQ(Money::from_cents(150000).to_string(), "1500.00");
  EXPECT_EQ(Money::from_cents(5).to_string(), "0.05");
  EXPECT_EQ(Money::from_cents(-1250).to_string(), "-12.50");
  // INT64_MIN has no positive counterpart in 64 bits, so it cannot be written by simply negating
  // it first.
  EXPECT_EQ(Money::from_cents(INT64_MIN).to_string(), "-92233720368547758.08");
}

TEST(Money, FromJsonTakesTextsAndExactNumbers) {
  EXPECT_EQ(Money::from_json("12.5")->cents(), 1250);
  // A JSON number is in GNF, not in cents.
  EXPECT_EQ(Money::from_json(1500)->cents(), 150000);
  EXPECT_EQ(Money::from_json(12.5)->cents(), 1250);
  // A JSON float follows the same rule as a text: a third decimal is refused, not rounded.
  EXPECT_FALSE(Money::from_json(12.345));
  EXPECT_FALSE(Money::from_json(nullptr));
  EXPECT_FALSE(Money::from_json(true));
}

// Unlike amounts, quantities lose their trailing zeros, and the point too when nothing follows it.
TEST(Quantity, ParsesThousandthsAndTrimsOnOutput) {
  EXPECT_EQ(Quantity::parse("1.5")->milli(), 1500);
  EXPECT_EQ(Quantity::parse("0.125")->milli(), 125);
  EXPECT_FALSE(Quantity::parse("0.1255"));
  EXPECT_EQ(Quantity::from_milli(1500).to_string(), "1.5");
  EXPECT_EQ(Quantity::from_milli(2000).to_string(), "2");
  EXPECT_EQ(Quantity::from_json(2.25)->milli(), 2250);
}

TEST(Money, LineAmountRoundsHalfAwayFromZero) {
  // 333.33 × 1.5 = 499.995 → 500.00; negative lines mirror it.
  EXPECT_EQ(zelko::line_amount(*Money::parse("333.33"), *Quantity::parse("1.5"))->to_string(), "500.00");
  EXPECT_EQ(zelko::line_amount(*Money::parse("-333.33"), *Quantity::parse("1.5"))->to_string(), "-500.00");
  EXPECT_EQ(zelko::line_amount(*Money::parse("1500"), *Quantity::parse("3"))->to_string(), "4500.00");
  // One cent times a thousandth is 0.001 cent, which rounds to 0 and is not an error.
  EXPECT_EQ(zelko::line_amount(*Money::parse("0.01"), *Quantity::parse("0.001"))->to_string(), "0.00");
}

// Every operation that could leave 64 bits is refused; the largest results that fit are exact.
TEST(Money, ArithmeticIsCheckedNeverWrapped) {
  const auto max = Money::from_cents(INT64_MAX);
  const auto min = Money::from_cents(INT64_MIN);
  const auto one = Money::from_cents(1);
  EXPECT_FALSE(max.plus(one));
  EXPECT_FALSE(min.minus(one));
  // The opposite of INT64_MIN is 2^63, one more than INT64_MAX.
  EXPECT_FALSE(min.negated());
  EXPECT_FALSE(one.minus(min));
  EXPECT_EQ(max.minus(one)->cents(), INT64_MAX - 1);
  EXPECT_EQ(min.plus(max)->cents(), -1);
  EXPECT_EQ(max.negated()->cents(), -INT64_MAX);
  // The soaps of a line that used to wrap to a negative total, and a free line at the largest price.
  EXPECT_FALSE(zelko::line_amount(*Money::parse("2375"), *Quantity::parse("38835250681494")));
  EXPECT_FALSE(zelko::line_amount(max, Quantity::from_units(2)));
  // The product is taken in thousandths, INT64_MAX × 1000, before the division brings it back. The
  // intermediate value therefore needs more than 64 bits, even though the result fits.
  EXPECT_EQ(zelko::line_amount(max, Quantity::from_units(1))->cents(), INT64_MAX);
  const auto refused = max.plus(one);
  // The refusal carries its own HTTP status and French message.
  EXPECT_EQ(zelko::http_status(refused.error().kind), 422);
  EXPECT_EQ(refused.error().message, "Montant hors limites : le calcul dépasse ce que la caisse peut enregistrer.");

  const auto qmax = Quantity::from_milli(INT64_MAX);
  EXPECT_FALSE(qmax.plus(Quantity::from_milli(1)));
  EXPECT_FALSE(Quantity::from_milli(INT64_MIN).minus(Quantity::from_milli(1)));
  EXPECT_EQ(qmax.minus(Quantity::from_milli(1))->milli(), INT64_MAX - 1);
  // Taking off more than there is gives 0, at any size.
  EXPECT_EQ(Money::from_cents(5).less_floor_zero(max), Money());
  // Returns a plain amount rather than a result that may be refused.
  EXPECT_EQ(max.less_floor_zero(one).cents(), INT64_MAX - 1);
}

TEST(MoneyTotal, SumsAnyRowsExactlyAndChecksOnTheWayBack) {
  zelko::MoneyTotal t;
  for (int i = 0; i < 4; ++i) t.add(Money::from_cents(INT64_MAX));
  // Four times INT64_MAX is too large for Money but is still written exactly, so the conversion on
  // the next line must fail.
  EXPECT_EQ(t.to_string(), "368934881474191032.28");
  EXPECT_FALSE(t.money());
  // Each call returns the total itself, so calls chain. Taking three away leaves one INT64_MAX,
  // which converts again.
  t.subtract(Money::from_cents(INT64_MAX))
      .subtract(Money::from_cents(INT64_MAX))
      .subtract(Money::from_cents(INT64_MAX));
  EXPECT_EQ(t.money()->cents(), INT64_MAX);

  zelko::MoneyTotal low;
  for (int i = 0; i < 3; ++i) low.add(Money::from_cents(INT64_MIN));
  EXPECT_EQ(low.to_string(), "-276701161105643274.24");
  EXPECT_EQ(low.divided_by(3).to_string(), "-92233720368547758.08");
  EXPECT_EQ(zelko::MoneyTotal(Money::from_cents(5)).to_string(), "0.05");
  // The sign must survive although the whole part is 0.
  EXPECT_EQ(zelko::MoneyTotal(Money::from_cents(-5)).to_string(), "-0.05");
  EXPECT_EQ(zelko::MoneyTotal().to_string(), "0.00");

  zelko::QuantityTotal q;
  q.add(Quantity::from_milli(INT64_MAX)).add(Quantity::from_milli(1500));
  // INT64_MAX + 1500 thousandths.
  EXPECT_EQ(q.to_string(), "9223372036854777.307");
  EXPECT_FALSE(q.quantity());
  EXPECT_EQ(zelko::QuantityTotal().add(Quantity::from_milli(2000)).to_string(), "2");
  EXPECT_EQ(zelko::format_wide_fixed_point(-1234, 0, 0), "-1234");
}

// A quantity goes out as a JSON number whose text is the quantity's exact decimal text, up to the
// largest a request may carry, never a float's approximation of it.
TEST(Quantity, WrittenToJsonAsItsExactDecimalText) {
  std::vector<std::int64_t> cases;
  // Every thousandth from −2 to 200 units, negatives and 0 included.
  for (std::int64_t m = -2000; m <= 200000; ++m) cases.push_back(m);
  // The fixed seed gives the same values on each run. It must not be 0, from which xorshift never
  // leaves.
  std::uint64_t x = 88172645463325252ULL;
  for (int i = 0; i < 200000; ++i) {  // xorshift: thousandths spread up to 10^12 (10^9 units)
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    // The remainder runs from 0 to 10^12 inclusive. It is cast to signed before the sign is
    // applied, negative on even turns.
    cases.push_back(static_cast<std::int64_t>(x % 1'000'000'000'001ULL) * (i % 2 ? 1 : -1));
  }
  cases.push_back(1'000'000'000'000);
  cases.push_back(999'999'999'999);
  for (const auto milli : cases) {
    const auto q = Quantity::from_milli(milli);
    // Stops at the first mismatch, since a formatting error could otherwise report thousands of
    // them.
    ASSERT_EQ(zelko::quantity_json(q).dump(), q.to_string()) << milli;
  }
}
