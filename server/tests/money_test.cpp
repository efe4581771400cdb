#include "core/money.hpp"

#include <gtest/gtest.h>

using zelko::Money;
using zelko::Quantity;

TEST(Money, ParsesPlainDecimalTexts) {
  const std::pair<const char*, std::int64_t> cases[] = {
      {"1500", 150000}, {"12.5", 1250}, {"0.05", 5}, {"0", 0}, {"-3.25", -325}, {"007", 700},
      {"92233720368547758.07", 9223372036854775807},
  };
  for (const auto& [text, cents] : cases) {
    auto m = Money::parse(text);
    ASSERT_TRUE(m) << text;
    EXPECT_EQ(m->cents(), cents) << text;
  }
}

TEST(Money, RefusesAnythingElse) {
  for (const char* text : {"", "1e3", "12.345", "1 500", "1,5", "+5", "12.", ".5", "-", "abc", "1.2.3",
                           "92233720368547758.08", "99999999999999999999"}) {
    EXPECT_FALSE(Money::parse(text)) << text;
  }
}

TEST(Money, WritesTwoDecimals) {
  EXPECT_EQ(Money::from_cents(150000).to_string(), "1500.00");
  EXPECT_EQ(Money::from_cents(5).to_string(), "0.05");
  EXPECT_EQ(Money::from_cents(-1250).to_string(), "-12.50");
  EXPECT_EQ(Money::from_cents(INT64_MIN).to_string(), "-92233720368547758.08");
}

TEST(Money, FromJsonTakesTextsAndExactNumbers) {
  EXPECT_EQ(Money::from_json("12.5")->cents(), 1250);
  EXPECT_EQ(Money::from_json(1500)->cents(), 150000);
  EXPECT_EQ(Money::from_json(12.5)->cents(), 1250);
  EXPECT_FALSE(Money::from_json(12.345));
  EXPECT_FALSE(Money::from_json(nullptr));
  EXPECT_FALSE(Money::from_json(true));
}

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
  EXPECT_EQ(zelko::line_amount(*Money::parse("333.33"), *Quantity::parse("1.5")).to_string(), "500.00");
  EXPECT_EQ(zelko::line_amount(*Money::parse("-333.33"), *Quantity::parse("1.5")).to_string(), "-500.00");
  EXPECT_EQ(zelko::line_amount(*Money::parse("1500"), *Quantity::parse("3")).to_string(), "4500.00");
  EXPECT_EQ(zelko::line_amount(*Money::parse("0.01"), *Quantity::parse("0.001")).to_string(), "0.00");
}
