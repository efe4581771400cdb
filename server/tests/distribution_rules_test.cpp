#include "distribution/rules.hpp"

#include <gtest/gtest.h>

#include <numeric>

namespace zelko::distribution {
namespace {

Money gnf(std::int64_t units) { return Money::from_units(units); }
Money cents(std::int64_t c) { return Money::from_cents(c); }
Quantity units(std::int64_t u) { return Quantity::from_units(u); }
Quantity milli(std::int64_t m) { return Quantity::from_milli(m); }

TEST(DistributionRules, DiscountSpreadSumsExactly) {
  struct Case {
    std::vector<Money> lines;
    Money discount;
    std::vector<Money> expected;
  };
  const std::vector<Case> cases = {
      {{gnf(1000), gnf(3000)}, gnf(400), {gnf(900), gnf(2700)}},
      // Shares rounded down leave a hundredth: the largest line gives it.
      {{gnf(100), gnf(100), gnf(100)}, gnf(100), {cents(6666), cents(6667), cents(6667)}},
      {{gnf(1), gnf(2), gnf(7)}, cents(1), {gnf(1), gnf(2), cents(699)}},
      // The whole subtotal: every line falls to 0.
      {{gnf(500), gnf(1500)}, gnf(2000), {gnf(0), gnf(0)}},
      {{gnf(500), gnf(1500)}, gnf(0), {gnf(500), gnf(1500)}},
      // A free line takes no share.
      {{gnf(0), gnf(1000)}, gnf(10), {gnf(0), gnf(990)}},
  };
  for (const auto& c : cases) {
    const auto out = spread_discount(c.lines, c.discount);
    EXPECT_EQ(out, c.expected);
    auto sum = [](const std::vector<Money>& v) {
      return std::accumulate(v.begin(), v.end(), std::int64_t{0},
                             [](std::int64_t s, Money m) { return s + m.cents(); });
    };
    EXPECT_EQ(sum(out), sum(c.lines) - c.discount.cents());
  }
}

TEST(DistributionRules, PackagingAmounts) {
  struct Case {
    Quantity quantity, factor;
    Money price;
    Money total, per_unit;
  };
  const std::vector<Case> cases = {
      // 24 bottles in cartons of 12 at 11 000 the carton.
      {units(24), units(12), gnf(11000), gnf(22000), cents(91667)},
      // Half a carton.
      {units(6), units(12), gnf(11000), gnf(5500), cents(91667)},
      // No packaging: the factor is 1.
      {milli(2500), units(1), gnf(12500), cents(3125000), gnf(12500)},
      // A third of a pack of 3 at 1 000: 333.33.
      {units(1), units(3), gnf(1000), cents(33333), cents(33333)},
  };
  for (const auto& c : cases) {
    auto total = packaging_line_total(c.quantity, c.factor, c.price);
    ASSERT_TRUE(total) << total.error().message;
    EXPECT_EQ(total.value(), c.total);
    EXPECT_EQ(per_base_unit(c.price, c.factor), c.per_unit);
  }
  EXPECT_FALSE(packaging_line_total(units(1), Quantity(), gnf(1)));
  EXPECT_FALSE(packaging_line_total(units(1'000'000'000), milli(1), gnf(1'000'000'000'000)));
}

TEST(DistributionRules, DeliveredPartsAddUpToTheLine) {
  // 10 000 GNF for 3 units, delivered 1 then 1 then 1: 3 333.33 + 3 333.34 + 3 333.33.
  const Money line = gnf(10000);
  const Money a = cumulative_share(line, units(0), units(1), units(3));
  const Money b = cumulative_share(line, units(1), units(2), units(3));
  const Money c = cumulative_share(line, units(2), units(3), units(3));
  EXPECT_EQ(a, cents(333333));
  EXPECT_EQ(b, cents(333334));
  EXPECT_EQ(c, cents(333333));
  EXPECT_EQ(a.cents() + b.cents() + c.cents(), line.cents());
  EXPECT_EQ(cumulative_share(line, units(0), units(3), units(3)), line);
}

TEST(DistributionRules, Availability) {
  struct Case {
    std::vector<AvailabilityLine> lines;
    int pct;
  };
  const std::vector<Case> cases = {
      {{}, 100},
      // Nothing remains to deliver.
      {{{units(5), units(0), units(0), gnf(5000)}}, 100},
      {{{units(10), units(10), units(10), gnf(1000)}}, 100},
      {{{units(10), units(10), units(20), gnf(1000)}}, 100},
      {{{units(10), units(10), units(0), gnf(1000)}}, 0},
      // A level below 0 counts nothing.
      {{{units(10), units(10), units(-4), gnf(1000)}}, 0},
      // Weighted by value: the dear line is there, the cheap one is not: 900 of 1 000.
      {{{units(1), units(1), units(1), gnf(900)}, {units(1), units(1), units(0), gnf(100)}}, 90},
      // Rounded down: 2 of 3 units of one line.
      {{{units(3), units(3), units(2), gnf(300)}}, 66},
      // Lines of different sizes weigh by the value of what remains: 100 000 + 10 000 of 210 000.
      {{{units(200), units(200), units(100), gnf(200000)}, {units(10), units(10), units(50), gnf(10000)}}, 52},
      // Only what remains counts: 4 of 6 delivered, 1 of the 2 left on hand.
      {{{units(6), units(2), units(1), gnf(600)}}, 50},
  };
  for (const auto& c : cases) EXPECT_EQ(availability_pct(c.lines), c.pct);
}

TEST(DistributionRules, MoneyFigures) {
  struct Case {
    Money value, paid;
    Money to_pay, refund_due;
    PayState state;
    SettlementStatus status;
  };
  const std::vector<Case> cases = {
      {gnf(1000), gnf(0), gnf(1000), gnf(0), PayState::Unpaid, SettlementStatus::Unpaid},
      {gnf(1000), gnf(400), gnf(600), gnf(0), PayState::Partial, SettlementStatus::PartiallyPaid},
      {gnf(1000), gnf(1000), gnf(0), gnf(0), PayState::Paid, SettlementStatus::Paid},
      // Cancelled or adjusted below what was paid: the rest is to refund.
      {gnf(0), gnf(400), gnf(0), gnf(400), PayState::Paid, SettlementStatus::Paid},
      {gnf(600), gnf(1000), gnf(0), gnf(400), PayState::Paid, SettlementStatus::Paid},
  };
  for (const auto& c : cases) {
    const auto f = figures(c.value, c.paid);
    EXPECT_EQ(f.to_pay, c.to_pay);
    EXPECT_EQ(f.refund_due, c.refund_due);
    EXPECT_EQ(f.pay_state, c.state);
    EXPECT_EQ(f.status, c.status);
  }
  EXPECT_EQ(settle_oldest_first({gnf(500), gnf(300), gnf(200)}, gnf(600)),
            (std::vector<Money>{gnf(0), gnf(200), gnf(200)}));
  EXPECT_EQ(settle_oldest_first({gnf(500)}, gnf(0)), (std::vector<Money>{gnf(500)}));
  EXPECT_EQ(settle_oldest_first({gnf(500)}, gnf(900)), (std::vector<Money>{gnf(0)}));
}

TEST(DistributionRules, DaysAndShares) {
  EXPECT_EQ(days_between("2026-02-27T10:00:00Z", "2026-03-01"), 2);
  EXPECT_EQ(days_between("2026-03-01", "2026-03-01"), 0);
  EXPECT_EQ(days_between("2026-03-02", "2026-03-01"), 0);
  EXPECT_EQ(delivered_pct(units(2), units(3)), 66);
  EXPECT_EQ(delivered_pct(units(0), units(0)), 100);
  EXPECT_EQ(payment_status("credit_note", gnf(10), gnf(0)), "credit_note");
  EXPECT_EQ(payment_status("delivery", gnf(10), gnf(4)), "partially_paid");
}

}  // namespace
}  // namespace zelko::distribution
