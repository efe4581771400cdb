/*
 * Runs a shared table of documents through the pricing rules, then pins how numbers, payment
 * states and rates are written. Each table case turns its lines into line totals, adds an optional
 * discount and tax rate, and compares the four resulting amounts. A failure prints the name of its
 * case.
 */
#include "http/body.hpp"
#include "invoicing/rules.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace zelko::invoicing {
namespace {

Money gnf(const char* text) { return *Money::parse(text); }
Money gnf(const nlohmann::json& text) { return *Money::parse(text.get<std::string>()); }

// The same table as the editor's test: one rule on both sides.
TEST(InvoicingRules, TotalsFollowTheEditorsRule) {
  std::ifstream file(std::string(ZELKO_SOURCE_DIR) + "/../tests/data/document_totals.json");
  ASSERT_TRUE(file) << "document_totals.json";
  const auto table = nlohmann::json::parse(file);
  // An empty table would let the loop below pass without checking anything.
  ASSERT_FALSE(table["cases"].empty());
  for (const auto& c : table["cases"]) {
    const std::string name = c["name"];
    std::vector<Money> lines;
    for (const auto& l : c["lines"]) {
      auto total = http::line_total(gnf(l[1]), *Quantity::parse(l[0].get<std::string>()));
      ASSERT_TRUE(total) << name;
      lines.push_back(total.value());
    }
    std::optional<DiscountType> type;
    std::int64_t value = 0;
    if (!c["discount"].is_null()) {
      type = discount_type_of(c["discount"][0].get<std::string>());
      // Percentages go through the money parser too, so a percent of "10" becomes 1000, in
      // hundredths like the rate 1800 for 18 %.
      value = gnf(c["discount"][1]).cents();
    }
    std::optional<std::int64_t> rate;
    if (!c["vat_rate"].is_null()) rate = gnf(c["vat_rate"]).cents();
    auto t = document_totals(lines, type, value, rate);
    ASSERT_TRUE(t) << name;
    const auto& e = c["expected"];
    EXPECT_EQ(t->discount, gnf(e["discount"])) << name;
    EXPECT_EQ(t->net, gnf(e["net"])) << name;
    EXPECT_EQ(t->vat, gnf(e["vat"])) << name;
    EXPECT_EQ(t->total, gnf(e["total"])) << name;
  }
}

TEST(InvoicingRules, NumbersAndSituation) {
  EXPECT_EQ(document_number("PF", 2026, 7), "PF-2026-0007");
  EXPECT_EQ(document_number("FA", 2027, 12345), "FA-2027-12345");
  // The second amount is what is still owed, not what was paid: 0 left is paid, 400 left of 1000
  // is partial.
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
