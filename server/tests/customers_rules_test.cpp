// The customers' pure rules: names compared whatever their case, the e-mail form, the credit left
// under a ceiling, and the sign each kind of ledger entry may move the balance by.
#include "customers/rules.hpp"

#include <gtest/gtest.h>

using namespace zelko;
using namespace zelko::customers;

TEST(CustomersRules, NamesCompareWhateverTheirCaseAndSurroundingBlanks) {
  const std::pair<const char*, const char*> same[] = {
      {"  Chantier Étoile ", "chantier étoile"}, {"ÀÉÈÊÇÔÛ", "àéèêçôû"}, {"ŒUVRE", "œuvre"}, {"\tKipé", "kipé"}};
  for (const auto& [a, b] : same) EXPECT_EQ(name_key(a), name_key(b)) << a;
  // Only the case and the blanks around: inner blanks, accents and × stay.
  const std::pair<const char*, const char*> different[] = {
      {"Chantier  Étoile", "chantier étoile"}, {"Étoile", "etoile"}, {"2×4", "2÷4"}};
  for (const auto& [a, b] : different) EXPECT_NE(name_key(a), name_key(b)) << a;
}

TEST(CustomersRules, EmailFormAndCreditLeftUnderTheCeiling) {
  for (const char* ok : {"a@b.gn", "awa.barry@example.com"}) EXPECT_TRUE(looks_like_email(ok)) << ok;
  for (const char* bad : {"", "awa", "@b.gn", "a@b", "a@.gn", "a@b.", "a b@c.gn", "a@b@c.gn"})
    EXPECT_FALSE(looks_like_email(bad)) << bad;

  const struct {
    std::int64_t limit, balance, available;
  } cases[] = {{0, 50000, 0},       {0, -50000, 0},      {100000, 30000, 70000},
               {100000, 100000, 0}, {100000, 250000, 0}, {100000, -20000, 120000}};
  for (const auto& c : cases)
    EXPECT_EQ(credit_available(Money::from_units(c.limit), Money::from_units(c.balance)),
              Money::from_units(c.available))
        << c.limit << " " << c.balance;
  EXPECT_EQ(customer_code(7), "CL-00007");
  EXPECT_EQ(rate_text(1250), "12.5");
  EXPECT_EQ(rate_text(1000), "10");
}

TEST(CustomersRules, EachKindOfEntryMovesTheBalanceOneWayAndIsStatedPositive) {
  const Money up = Money::from_units(500);
  const Money down = Money::from_units(-500);
  const struct {
    EntryType type;
    bool up_fits, down_fits;
  } cases[] = {{EntryType::Charge, true, false},    {EntryType::Withdrawal, true, false},
               {EntryType::Repayment, false, true}, {EntryType::Deposit, false, true},
               {EntryType::Refund, false, true},    {EntryType::Adjustment, true, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(change_fits(c.type, up), c.up_fits) << code(c.type);
    EXPECT_EQ(change_fits(c.type, down), c.down_fits) << code(c.type);
    EXPECT_FALSE(change_fits(c.type, Money())) << code(c.type);
    EXPECT_EQ(entry_type_of(code(c.type)), c.type);
  }
  EXPECT_EQ(stated_amount(EntryType::Refund, down), up);
  EXPECT_EQ(stated_amount(EntryType::Adjustment, down), down);
  EXPECT_FALSE(entry_type_of("earn"));
}
