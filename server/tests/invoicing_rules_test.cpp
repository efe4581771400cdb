#include "invoicing/rules.hpp"

#include <gtest/gtest.h>

namespace zelko::invoicing {
namespace {

Money gnf(const char* text) { return *Money::parse(text); }

TEST(InvoicingRules, TotalsFollowTheEditorsRule) {
  struct Case {
    const char* name;
    std::vector<const char*> lines;
    std::optional<DiscountType> type;
    const char* value;
    std::optional<std::int64_t> vat_rate;  // hundredths of a per cent
    const char *discount, *net, *vat, *total;
  };
  const Case cases[] = {
      {"12.5 % of 1 001 rounds 125.125 down", {"1001"}, DiscountType::Percent, "12.5", {}, "125", "876", "0", "876"},
      {"0.05 % of 1 000 rounds its half up", {"1000"}, DiscountType::Percent, "0.05", {}, "1", "999", "0", "999"},
      {"a rate above 100 % stops at the base", {"600", "400"}, DiscountType::Percent, "150", {}, "1000", "0", "0", "0"},
      {"an amount above the base stops at it", {"1000"}, DiscountType::Amount, "5000", {}, "1000", "0", "0", "0"},
      {"an amount is not rounded", {"1000"}, DiscountType::Amount, "10.50", {}, "10.50", "989.50", "0", "989.50"},
      {"no discount", {"300", "700"}, std::nullopt, "0", {}, "0", "1000", "0", "1000"},
      {"VAT 18 % on the net", {"1000"}, std::nullopt, "0", 1800, "0", "1000", "180", "1180"},
      {"VAT rounded half up to the hundredth",
       {"1000.03"},
       std::nullopt,
       "0",
       1800,
       "0",
       "1000.03",
       "180.01",
       "1180.04"},
      {"VAT after the discount", {"2000"}, DiscountType::Percent, "10", 1800, "200", "1800", "324", "2124"},
  };
  for (const auto& c : cases) {
    std::vector<Money> lines;
    for (const auto* l : c.lines) lines.push_back(gnf(l));
    auto t = document_totals(lines, c.type, gnf(c.value).cents(), c.vat_rate);
    ASSERT_TRUE(t) << c.name;
    EXPECT_EQ(t->discount, gnf(c.discount)) << c.name;
    EXPECT_EQ(t->net, gnf(c.net)) << c.name;
    EXPECT_EQ(t->vat, gnf(c.vat)) << c.name;
    EXPECT_EQ(t->total, gnf(c.total)) << c.name;
  }
}

TEST(InvoicingRules, NumbersAndSituation) {
  EXPECT_EQ(document_number("PF", 2026, 7), "PF-2026-0007");
  EXPECT_EQ(document_number("FA", 2027, 12345), "FA-2027-12345");
  EXPECT_EQ(payment_state(gnf("1000"), gnf("0")), PaymentState::Paid);
  EXPECT_EQ(payment_state(gnf("1000"), gnf("400")), PaymentState::Partial);
  EXPECT_EQ(payment_state(gnf("1000"), gnf("1000")), PaymentState::Unpaid);
  EXPECT_EQ(state_label(PaymentState::Paid, 100), "Payée · Livrée");
  EXPECT_EQ(state_label(PaymentState::Partial, 40), "Partiellement payée · Livraison partielle");
  EXPECT_EQ(state_label(PaymentState::Unpaid, 0), "Non payée · À livrer");
  EXPECT_EQ(rate_text(1800), "18");
  EXPECT_EQ(rate_text(750), "7.5");
}

}  // namespace
}  // namespace zelko::invoicing
