// The pay of one employee: what each part adds or takes, advances taken only while the net stays
// at 0 or more, and deductions above the gross refused.
#include "payroll/rules.hpp"

#include <gtest/gtest.h>

using namespace zelko;
using namespace zelko::payroll;

namespace {

// Whole francs, where from_cents below counts hundredths.
Money gnf(std::int64_t units) { return Money::from_units(units); }
// A percentage travels as Money in hundredths: pct(500) is 5 % and pct(1800) is 18 %.
Money pct(std::int64_t hundredths) { return Money::from_cents(hundredths); }
// Days are in thousandths, so 1500 is a day and a half.
Quantity days(std::int64_t milli) { return Quantity::from_milli(milli); }

}  // namespace

// Each row is computed on its own, then its columns are added up again to check that they give the
// net.
TEST(PayrollRules, NetsOfATableOfEmployees) {
  struct Expected {
    std::int64_t base, allowances, bonuses, deductions, advances, net, charges;
    // How many advances were taken, counted from the front of the list.
    std::size_t taken;
  };
  struct Case {
    const char* name;
    PayInput in;
    Expected out;
  };
  // The last field tells a percentage from a fixed amount: 200 000 francs here, 5 % and 18 % in
  // the two below.
  const RubricInput transport{RubricKind::Allowance, "Transport", gnf(200000), false};
  const RubricInput cnss{RubricKind::Deduction, "CNSS", pct(500), true};
  const RubricInput employer{RubricKind::EmployerCharge, "CNSS patronale", pct(1800), true};
  // In the first row 5 % applies to the base of 2 000 000 alone, giving 100 000; allowance and
  // bonus do not raise it. The net is 2 000 000 + 200 000 + 50 000 − 100 000 − 300 000 = 1 850
  // 000, and the 360 000 of employer charge stays out of it. In the second, A1 leaves 100 000, A2
  // does not fit, and A3 waits although its 50 000 would. The day worker earns 1.5 × 60 000 + 3 ×
  // 50 000 = 240 000.
  const std::vector<Case> cases = {
      {"monthly, allowance, percentage deduction, employer charge, bonus, advance that fits",
       {"Awa", false, gnf(2000000), {}, {transport, cnss, employer}, {{gnf(50000), "Prime"}}, {{gnf(300000), "A"}}},
       {2000000, 200000, 50000, 100000, 300000, 1850000, 360000, 1}},
      {"an advance that does not fit stays, and so does the one after it",
       {"Binta", false, gnf(500000), {}, {}, {}, {{gnf(400000), "A1"}, {gnf(200000), "A2"}, {gnf(50000), "A3"}}},
       {500000, 0, 0, 0, 400000, 100000, 0, 1}},
      {"an advance larger than the pay is not taken",
       {"Cheick", false, gnf(100000), {}, {}, {}, {{gnf(150000), "A"}}},
       {100000, 0, 0, 0, 0, 100000, 0, 0}},
      {"day worker: 1.5 and 3 days at two rates, the percentage on the attendance",
       {"Diallo", true, Money(), {{days(1500), gnf(60000)}, {days(3000), gnf(50000)}}, {cnss}, {}, {}},
       {240000, 0, 0, 12000, 0, 228000, 0, 0}},
      {"an advance exactly the net leaves 0",
       {"Fanta", false, gnf(300000), {}, {}, {}, {{gnf(300000), "A"}}},
       {300000, 0, 0, 0, 300000, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    auto pay = compute_pay(c.in);
    ASSERT_TRUE(pay.ok()) << c.name << ": " << pay.error().message;
    EXPECT_EQ(pay->base, gnf(c.out.base)) << c.name;
    EXPECT_EQ(pay->allowances_total, gnf(c.out.allowances)) << c.name;
    EXPECT_EQ(pay->bonuses_total, gnf(c.out.bonuses)) << c.name;
    EXPECT_EQ(pay->deductions_total, gnf(c.out.deductions)) << c.name;
    EXPECT_EQ(pay->advances_deducted, gnf(c.out.advances)) << c.name;
    EXPECT_EQ(pay->net, gnf(c.out.net)) << c.name;
    EXPECT_EQ(pay->employer_charges, gnf(c.out.charges)) << c.name;
    EXPECT_EQ(pay->advances_taken, c.out.taken) << c.name;
    // The columns of a run add up to the net.
    auto sum = MoneyTotal(pay->base);
    // Employer charges are left out: the employer pays them on top, and they never lower the net.
    sum.add(pay->allowances_total).add(pay->bonuses_total).subtract(pay->deductions_total);
    sum.subtract(pay->advances_deducted);
    EXPECT_EQ(sum, MoneyTotal(pay->net)) << c.name;
  }
}

// A day worker may also have a fixed salary. Each source gets its own payslip line, 100 000 and
// 1.5 × 60 000 = 90 000, while base holds their sum.
TEST(PayrollRules, PayslipLinesKeepBaseAndDaysApart) {
  PayInput in{"Diallo", true, gnf(100000), {{days(1500), gnf(60000)}}, {}, {}, {}};
  auto pay = compute_pay(in);
  ASSERT_TRUE(pay.ok());
  ASSERT_EQ(pay->lines.size(), 2u);
  EXPECT_EQ(pay->lines[0].kind, LineKind::Base);
  EXPECT_EQ(pay->lines[0].amount, gnf(100000));
  EXPECT_EQ(pay->lines[1].kind, LineKind::Daily);
  EXPECT_EQ(pay->lines[1].label, "1,5 j × 60 000 GNF");
  EXPECT_EQ(pay->lines[1].amount, gnf(90000));
  EXPECT_EQ(pay->base, gnf(190000));
}

TEST(PayrollRules, RefusalsNameTheEmployeeOrTheCap) {
  // 600 000 withheld from a gross of 500 000 would make the net negative, so the pay is refused
  // and not cut to 0.
  const RubricInput loan{RubricKind::Deduction, "Prêt", gnf(600000), false};
  auto over = compute_pay({"Mamadou Bah", false, gnf(500000), {}, {loan}, {}, {}});
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().kind, ErrorKind::Invalid);
  EXPECT_NE(over.error().message.find("Mamadou Bah"), std::string::npos);

  // Salary and allowance add up to 1 800 000 000 000 francs, refused with a different error kind
  // from the deduction above.
  const RubricInput huge{RubricKind::Allowance, "X", gnf(900'000'000'000), false};
  auto cap = compute_pay({"Y", false, gnf(900'000'000'000), {}, {huge}, {}, {}});
  ASSERT_FALSE(cap.ok());
  EXPECT_EQ(cap.error().kind, ErrorKind::BadInput);

  // A deduction alone gives nothing to pay; a bonus of a single franc does, even with no salary.
  EXPECT_FALSE(has_pay({"Z", false, Money(), {}, {{RubricKind::Deduction, "D", gnf(10), false}}, {}, {}}));
  EXPECT_TRUE(has_pay({"Z", false, Money(), {}, {}, {{gnf(1), "B"}}, {}}));
}

// The second figure is 1 833 331.5 cents, which must go up to 1 833 332; cutting it off would lose
// a cent.
TEST(PayrollRules, PercentagesRoundHalfAwayFromZero) {
  EXPECT_EQ(percent_of(Money::from_cents(1), pct(5000)).value(), Money::from_cents(1));  // 0.5 → 1
  EXPECT_EQ(percent_of(gnf(333333), pct(550)).value(), Money::from_cents(1833332));      // 18333.315
}
