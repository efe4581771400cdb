// The texts the A4 documents print: amounts grouped the French way, dates as people read them.
#include "core/pdf.hpp"

#include <gtest/gtest.h>

using zelko::Money;
using zelko::MoneyTotal;

TEST(PdfText, AmountsAndDates) {
  struct Case {
    MoneyTotal amount;
    const char* text;
  };
  const std::vector<Case> cases = {
      {Money::from_units(1'500'000), "1 500 000 GNF"},
      {Money::from_cents(12345), "123,45 GNF"},
      {Money::from_cents(-50), "-0,50 GNF"},
      {Money(), "0 GNF"},
      {MoneyTotal::from_wide(static_cast<zelko::WideInt>(INT64_MAX) * 10), "922 337 203 685 477 580,70 GNF"},
  };
  for (const auto& c : cases) EXPECT_EQ(zelko::pdf::gnf(c.amount), c.text);
  EXPECT_EQ(zelko::pdf::date_text("2026-12-15T08:30:05Z"), "15/12/2026 08:30");
  EXPECT_EQ(zelko::pdf::date_text("2026-12"), "2026-12");
}
