// The exchange rules: the position and margin deals leave, what settling a foreign balance releases
// and gains on each side, the rounding of a difference to the franc, and the cap.
#include "fx/rules.hpp"

#include <gtest/gtest.h>

using namespace zelko;
using namespace zelko::fx;

namespace {

Money m(const char* text) { return *Money::parse(text); }
Rate r(const char* text) { return *suppliers::parse_rate(text); }

}  // namespace

TEST(FxRules, MovingAverageAndMarginOverBuysAndSales) {
  struct Step {
    Direction direction;
    const char* amount;
    const char* rate;
    const char* position;
    const char* average;
    const char* margin;
  };
  // 1 000 at 8 500, then 500 at 8 800: (1 000 × 8 500 + 500 × 8 800) ÷ 1 500 = 8 600. A sale of 600 at
  // 8 700 keeps the average and earns 100 × 600; selling the 900 left at 8 550 loses 50 × 900 and
  // empties the position, whose average starts again with the next purchase.
  const std::vector<Step> steps = {
      {Direction::Buy, "1000", "8500", "1000.00", "8500", "0.00"},
      {Direction::Buy, "500", "8800", "1500.00", "8600", "0.00"},
      {Direction::Sell, "600", "8700", "900.00", "8600", "60000.00"},
      {Direction::Sell, "900", "8550", "0.00", "0", "15000.00"},
      {Direction::Buy, "10.50", "8612.25", "10.50", "8612.25", "15000.00"},
      // Sold beyond the position (currency held from elsewhere): only the position is costed.
      {Direction::Sell, "20", "8700", "0.00", "0", "15921.38"},
  };
  Position p;
  for (const auto& s : steps) {
    const auto gnf = gnf_value(m(s.amount), r(s.rate));
    ASSERT_TRUE(gnf);
    auto next = s.direction == Direction::Buy ? after_buy(p, m(s.amount), r(s.rate), gnf.value())
                                              : after_sell(p, m(s.amount), r(s.rate), gnf.value());
    ASSERT_TRUE(next) << s.amount;
    p = next.value();
    EXPECT_EQ(p.position.to_string(), s.position) << s.amount;
    EXPECT_EQ(suppliers::rate_text(p.avg_buy_rate), s.average) << s.amount;
    EXPECT_EQ(p.realized_margin.to_string(), s.margin) << s.amount;
  }
  // The margin's averages: every unit bought and sold, at what it cost and fetched.
  EXPECT_EQ(suppliers::rate_text(average_rate(p.bought_gnf, p.bought_fx)), "8600.085157");
  EXPECT_EQ(suppliers::rate_text(average_rate(p.sold_gnf, p.sold_fx)), "8611.184211");
  EXPECT_EQ(average_rate(Money(), Money()).micro, 0);
}

TEST(FxRules, SettlementReleasesBookAndRealisesTheDifferenceOnEachSide) {
  struct Case {
    const char* name;
    Side side;
    const char* amount;
    const char* rate;
    const char* released;
    const char* value;
    const char* gain;
  };
  // 1 000 USD booked at 8 500 000 GNF.
  const std::vector<Case> cases = {
      {"payable, whole, dearer", Side::Payable, "1000", "8600", "8500000.00", "8600000.00", "-100000.00"},
      {"payable, whole, cheaper", Side::Payable, "1000", "8400", "8500000.00", "8400000.00", "100000.00"},
      {"receivable, whole, dearer", Side::Receivable, "1000", "8600", "8500000.00", "8600000.00", "100000.00"},
      {"receivable, whole, cheaper", Side::Receivable, "1000", "8400", "8500000.00", "8400000.00", "-100000.00"},
      {"payable, part, dearer", Side::Payable, "400", "8600", "3400000.00", "3440000.00", "-40000.00"},
      {"payable, part, cheaper", Side::Payable, "400", "8450", "3400000.00", "3380000.00", "20000.00"},
      {"receivable, part, dearer", Side::Receivable, "400", "8600", "3400000.00", "3440000.00", "40000.00"},
      {"receivable, part, cheaper", Side::Receivable, "400", "8450", "3400000.00", "3380000.00", "-20000.00"},
  };
  for (const auto& c : cases) {
    const auto s = settle(c.side, m(c.amount), m("1000"), m("8500000"), r(c.rate));
    ASSERT_TRUE(s) << c.name;
    EXPECT_EQ(s->released.to_string(), c.released) << c.name;
    EXPECT_EQ(s->value.to_string(), c.value) << c.name;
    EXPECT_EQ(s->gain_loss.to_string(), c.gain) << c.name;
  }
  // A part of a book that does not divide evenly: 1 of 3 units of 100.00 releases 33.33; the whole
  // balance releases what is left, never a cent more or less.
  const auto third = settle(Side::Payable, m("1"), m("3"), m("100"), r("30"));
  ASSERT_TRUE(third);
  EXPECT_EQ(third->released.to_string(), "33.33");
  EXPECT_EQ(settle(Side::Payable, m("2"), m("2"), m("66.67"), r("30"))->released.to_string(), "66.67");
}

TEST(FxRules, DifferencesEndingInHalfAFrancRoundUpwards) {
  // Book 1 000.50 released whole at values of 1 000.00 and 1 001.00: +0.50 and −0.50.
  EXPECT_EQ(settle(Side::Payable, m("1"), m("1"), m("1000.50"), r("1000"))->gain_loss.to_string(), "1.00");
  EXPECT_EQ(settle(Side::Payable, m("1"), m("1"), m("1000.50"), r("1001"))->gain_loss.to_string(), "0.00");
  EXPECT_EQ(settle(Side::Receivable, m("1"), m("1"), m("1000.50"), r("1000"))->gain_loss.to_string(), "0.00");
  EXPECT_EQ(settle(Side::Receivable, m("1"), m("1"), m("1000.50"), r("1001"))->gain_loss.to_string(), "1.00");
  for (const auto& [cents, francs] : std::vector<std::pair<std::int64_t, std::int64_t>>{
           {150, 2}, {149, 1}, {50, 1}, {49, 0}, {-49, 0}, {-50, 0}, {-51, -1}, {-150, -1}, {-151, -2}})
    EXPECT_EQ(round_to_franc(Money::from_cents(cents)).cents(), francs * 100) << cents;
}

TEST(FxRules, RefusalsAndTheCap) {
  struct Case {
    const char* name;
    const char* amount;
    const char* balance;
    const char* rate;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"nothing to settle", "0", "100", "8600", "Le montant du règlement doit être supérieur à 0."},
      {"beyond the balance", "100.01", "100", "8600", "Le montant dépasse le solde ouvert."},
      {"no balance", "1", "0", "8600", "Aucun solde ouvert à régler."},
  };
  for (const auto& c : cases) {
    const auto s = settle(Side::Payable, m(c.amount), m(c.balance), m("850000"), r(c.rate));
    ASSERT_FALSE(s) << c.name;
    EXPECT_EQ(s.error().message, c.message) << c.name;
  }
  EXPECT_FALSE(settle(Side::Payable, m("1"), m("1"), m("1"), Rate{0}));
  // 1 000 000 000 000 GNF is the cap of an amount: 100 000 000 units at 10 000 reach it, a cent more does not.
  EXPECT_TRUE(gnf_value(m("100000000"), r("10000")));
  const auto over = gnf_value(m("100000000.01"), r("10000"));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message, "Montant trop élevé : 1 000 000 000 000 GNF au plus.");
  // Past 64 bits a product is refused too, never wrapped.
  EXPECT_FALSE(gnf_value(Money::from_cents(INT64_MAX), r("999999999")));
  Position full;
  full.position = Money::from_cents(INT64_MAX - 5);
  EXPECT_FALSE(after_buy(full, m("1"), r("1"), m("1")));
}
