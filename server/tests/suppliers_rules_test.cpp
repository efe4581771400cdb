// Purchasing's rules: rates and their GNF values, dates and terms, order lines per base unit, the
// usual price, receptions.
#include "suppliers/rules.hpp"

#include <gtest/gtest.h>

using namespace zelko;
using namespace zelko::suppliers;

namespace {

// Checks the purchasing calculations as plain functions: rates, dates, order lines, the usual
// price band and the limits of a reception. Text goes in through q, m or the parsers, and results
// are mostly read back as text, so rounding and format are checked at once. Order lines go through
// stored_line before merged_lines, which works on the stored form.
Quantity q(const char* text) { return *Quantity::parse(text); }
Money m(const char* text) { return *Money::parse(text); }

}  // namespace

TEST(SuppliersRules, RatesParseToTheMillionthAndGnfValuesRoundHalfUpToTheHundredth) {
  struct Case {
    const char *rate, *amount, *gnf;
  } cases[] = {
      {"8600", "100", "860000.00"},
      {"8600.5", "0.01", "86.01"},            // 86.005 half up
      {"0.000001", "0.01", "0.00"},           // 0.00000001
      {"9500.123456", "12.34", "117231.52"},  // 117231.5234...
  };
  // On the second row, 0.01 at 8600.5 is 86.005, which goes up to 86.01.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    const auto r = parse_rate(c.rate);
    ASSERT_TRUE(r);
    EXPECT_EQ(to_gnf(m(c.amount), *r)->to_string(), c.gnf);
  }
  // Zero is refused like a negative rate, a seventh decimal is refused rather than rounded, and a
  // comma is no decimal separator.
  for (const char* bad : {"", "0", "0.0", "-1", "1.2345678", "abc", "1,5", "1.2.3"})
    EXPECT_FALSE(parse_rate(bad)) << bad;
  EXPECT_EQ(rate_text(*parse_rate("8600.500")), "8600.5");
}

TEST(SuppliersRules, DatesAndTerms) {
  for (const char* ok : {"2026-12-31", "2024-02-29"}) EXPECT_TRUE(is_date(ok)) << ok;
  for (const char* bad : {"2026-02-29", "2026-13-01", "2026-1-01", "26-01-01", "2026-12-32", ""})
    EXPECT_FALSE(is_date(bad)) << bad;
  // 15 days reach 31 December and the other 15 end on 15 January.
  EXPECT_EQ(add_days("2026-12-16", 30), "2027-01-15");
  EXPECT_EQ(add_days("2024-02-28", 1), "2024-02-29");
  EXPECT_EQ(add_days("2026-03-01", 0), "2026-03-01");
  EXPECT_EQ(add_days("2026-01-31", 365), "2027-01-31");
}

TEST(SuppliersRules, LinesAreStoredPerBaseUnitWithTheTypedTotalAndOneVariantMerges) {
  // 3 cartons of 12 at 1 000: 36 units at 83.33, the total kept at 3 000 as typed.
  auto carton = stored_line({1, "Eau", q("3"), m("1000"), q("12"), std::nullopt});
  ASSERT_TRUE(carton);
  // 36 × 83.33 is only 2999.88, so the total cannot be rebuilt from the rounded unit cost and has
  // to be stored beside it.
  EXPECT_EQ(carton->quantity.to_string(), "36");
  EXPECT_EQ(carton->unit_cost.to_string(), "83.33");
  EXPECT_EQ(carton->line_total.to_string(), "3000.00");
  auto single = stored_line({1, "Eau", q("4"), m("90"), Quantity::from_units(1), std::nullopt});
  auto other = stored_line({2, "Savon", q("1"), m("500"), Quantity::from_units(1), std::nullopt});
  auto free = stored_line({std::nullopt, "Transport", q("1"), m("5000"), Quantity::from_units(1), std::nullopt});
  // The two lines of variant 1 join at the place of the first: 36 + 4 = 40 units, 3000 + 360 =
  // 3360, and the unit cost is worked out again as 3360 / 40 = 84. The free line has no variant
  // and stays apart.
  auto merged = merged_lines({*carton, *other, *single, *free});
  ASSERT_TRUE(merged);
  ASSERT_EQ(merged->size(), 3u);
  EXPECT_EQ((*merged)[0].quantity.to_string(), "40");
  EXPECT_EQ((*merged)[0].line_total.to_string(), "3360.00");
  EXPECT_EQ((*merged)[0].unit_cost.to_string(), "84.00");
  EXPECT_EQ(share(m("3000"), q("12"), q("36"))->to_string(), "1000.00");
  EXPECT_EQ(share(m("100"), q("1"), q("3"))->to_string(), "33.33");
}

TEST(SuppliersRules, TheUsualPriceBandIsAThirdToThreeTimes) {
  struct Case {
    const char *cost, *usual;
    bool far;
  } cases[] = {
      {"3000", "1000", false},  {"3000.01", "1000", true}, {"333.34", "1000", false},
      {"333.33", "1000", true}, {"1", "0", false},         {"0", "1000", true},
  };
  // Both limits are inside the band: 333.34 × 3 = 1000.02 still reaches 1000, 333.33 × 3 = 999.99
  // does not. A usual price of 0 gives nothing to compare with, so no cost is far from it.
  for (const auto& c : cases) EXPECT_EQ(far_from_usual(m(c.cost), m(c.usual)), c.far) << c.cost << " / " << c.usual;
  EXPECT_EQ(amount_text(m("1234567.5")), "1 234 567,50");
  EXPECT_EQ(amount_text(m("1500")), "1 500");
}

TEST(SuppliersRules, AReceptionStaysBetweenWhatCameAndWhatWasOrdered) {
  // The arguments after the label are the quantity ordered, the total already received and the new
  // total. An unchanged total passes here.
  EXPECT_TRUE(check_received("Eau", q("10"), q("4"), q("4")));
  EXPECT_TRUE(check_received("Eau", q("10"), q("4"), q("10")));
  const auto below = check_received("Eau", q("10"), q("4"), q("3"));
  ASSERT_FALSE(below);
  EXPECT_EQ(below.error().message.rfind("Eau : ", 0), 0u);
  EXPECT_FALSE(check_received("Eau", q("10"), q("4"), q("10.001")));
  // Four digits is a minimum width, so a longer number is not cut.
  EXPECT_EQ(supplier_code(7), "FRS-0007");
  EXPECT_EQ(supplier_code(12345), "FRS-12345");
}
