// The stock's arithmetic: the weighted average cost and the conversions of packagings.
#include "stock/rules.hpp"

#include <gtest/gtest.h>

using namespace zelko;
using namespace zelko::stock;

namespace {

// Checks the cost average, the packaging conversions and the loss reason codes on literal values,
// without a server or a database. q and m dereference the parse result unchecked, so each literal
// must be one that parses. Results are compared as text, which pins the rounding and the number of
// decimals together.
Quantity q(const char* text) { return *Quantity::parse(text); }
Money m(const char* text) { return *Money::parse(text); }

}  // namespace

TEST(StockRules, TheWeightedCostCountsNegativeStockAsNoneAndRoundsHalfUp) {
  struct Case {
    const char *on_hand, *cost, *incoming, *incoming_cost, *expected;
  } cases[] = {
      {"10", "1000", "10", "2000", "1500.00"}, {"0", "1000", "5", "1200", "1200.00"},
      {"-4", "1000", "2", "3000", "3000.00"},  // a level below 0 holds nothing to average
      {"1", "0.01", "2", "0.01", "0.01"},      {"2", "1", "1", "2", "1.33"},  // 4/3
      {"1", "1", "2", "2.5", "2.00"},                                         // 6/3
      {"1", "0", "1", "0.01", "0.01"},                                        // 0.005 rounds up
      {"0.5", "100", "0.25", "400", "200.00"},
  };
  // Traced on the fifth row: 2 at 1 and 1 at 2 give (2 + 2) / 3 = 1.333, kept as 1.33.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.on_hand) + " à " + c.cost + " + " + c.incoming + " à " + c.incoming_cost);
    const auto cost = weighted_cost(q(c.on_hand), m(c.cost), q(c.incoming), m(c.incoming_cost));
    ASSERT_TRUE(cost);
    EXPECT_EQ(cost->to_string(), c.expected);
  }
}

TEST(StockRules, PackagingsConvertToStockUnitsAndCostsPerStockUnit) {
  EXPECT_EQ(in_stock_units(q("2"), q("12"))->to_string(), "24");
  EXPECT_EQ(in_stock_units(q("1.5"), q("0.333"))->to_string(), "0.5");  // 0.4995 half away from zero
  // The product is 9e21 thousandths, beyond a 64-bit integer: the result must be empty, not a
  // wrapped number.
  EXPECT_FALSE(in_stock_units(q("1000000"), Quantity::from_milli(9'000'000'000'000'000)));
  EXPECT_EQ(cost_per_stock_unit(m("11000"), q("12"))->to_string(), "916.67");
  EXPECT_EQ(cost_per_stock_unit(m("1000"), q("1"))->to_string(), "1000.00");
}

TEST(StockRules, LossReasonsAreTheFixedCodesByteForByte) {
  for (const char* ok : {"casse", "perte", "démarque", "péremption", "vol", "autre"}) EXPECT_TRUE(is_loss_reason(ok));
  // No folding of case, accents or spaces is done before the comparison.
  for (const char* bad : {"Casse", "demarque", "peremption", "casse ", "", "théft"}) EXPECT_FALSE(is_loss_reason(bad));
}
