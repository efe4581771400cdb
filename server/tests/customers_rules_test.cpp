// The customers' pure rules: names compared whatever their case, the e-mail form, the credit left
// under a ceiling, and the sign each kind of ledger entry may move the balance by.
#include "customers/rules.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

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

namespace {

OpenDocument doc(std::int64_t id, const char* at, std::optional<std::string> number, std::int64_t due_units,
                 DocumentKind kind = DocumentKind::Sale) {
  return {kind, id, std::move(number), at, Money::from_units(due_units)};
}

}  // namespace

TEST(CustomersRules, ARepaymentWithoutAllocationsSettlesTheOldestDocumentsFirst) {
  // Given in any order: sorted by issue time, then number at the same second.
  std::vector<OpenDocument> docs = {
      doc(3, "2026-03-01T10:00:00Z", "V-0003", 50000),
      doc(2, "2026-02-01T09:00:00Z", "V-0010", 30000),
      doc(1, "2026-02-01T09:00:00Z", "V-0002", 20000),
      doc(9, "2026-01-01T00:00:00Z", "Solde d'ouverture", 99000, DocumentKind::Other),
      doc(4, "2026-01-15T00:00:00Z", "V-0001", 0),
  };
  std::sort(docs.begin(), docs.end(), issued_before);
  ASSERT_EQ(docs[0].kind, DocumentKind::Other);
  ASSERT_EQ(docs[2].number, "V-0002");

  struct Case {
    std::int64_t amount;
    std::vector<std::pair<std::int64_t, std::int64_t>> want;  // document id → amount
  } cases[] = {
      {50000, {{1, 20000}, {2, 30000}}},               // settles two exactly
      {35000, {{1, 20000}, {2, 15000}}},               // stops inside the second
      {250000, {{1, 20000}, {2, 30000}, {3, 50000}}},  // above the debt: the rest is the pool
      {1, {{1, 1}}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::int64_t, std::int64_t>> got;
    for (const auto& a : spread(docs, Money::from_units(c.amount))) got.emplace_back(a.id, a.amount.cents() / 100);
    EXPECT_EQ(got, c.want) << c.amount;
  }
  // A missing number comes after the numbered ones of the same second.
  EXPECT_TRUE(issued_before(doc(5, "2026-02-01T09:00:00Z", "Z", 1), doc(1, "2026-02-01T09:00:00Z", std::nullopt, 1)));
}

TEST(CustomersRules, ADocumentOwesWhatItChargedLessAllocationsAndCreditsNeverBelowZero) {
  struct Case {
    std::int64_t charged, allocated, credited, want;
  } cases[] = {
      {100000, 0, 0, 100000},
      {100000, 30000, 0, 70000},      // a repayment allocated to it
      {100000, 30000, 25000, 45000},  // and a return credited to the account
      {100000, 60000, 100000, 0},     // a refund of the whole sale after a repayment
  };
  for (const auto& c : cases)
    EXPECT_EQ(
        outstanding_of(Money::from_units(c.charged), Money::from_units(c.allocated), Money::from_units(c.credited)),
        Money::from_units(c.want))
        << c.charged << " " << c.allocated << " " << c.credited;
  EXPECT_EQ(add_days("2026-12-16T16:41:40Z", 30), "2027-01-15");
  EXPECT_EQ(add_days("2028-02-28", 1), "2028-02-29");
  EXPECT_EQ(add_days("n/a", 1), "");
}

TEST(CustomersRules, TheSpreadOverDocumentsInAnyOrderMatchesTheSpreadOverTheSortedOnes) {
  // Ids running against the issue order, ties on the second broken by number (a missing one last),
  // a settled document and an opening balance among them.
  const std::vector<OpenDocument> docs = {
      doc(1, "2026-05-01T08:00:00Z", "V-0040", 7000),
      doc(2, "2026-04-01T08:00:00Z", std::nullopt, 3000),
      doc(3, "2026-04-01T08:00:00Z", "V-0031", 4000),
      doc(4, "2026-04-01T08:00:00Z", "V-0030", 2000),
      doc(5, "2026-03-01T08:00:00Z", "V-0020", 0),
      doc(6, "2026-02-01T08:00:00Z", "Solde d'ouverture", 50000, DocumentKind::Other),
      doc(7, "2026-03-15T08:00:00Z", "BL-0001", 6000, DocumentKind::Order),
      doc(8, "2026-01-10T08:00:00Z", "V-0001", 1000),
  };
  auto sorted = docs;
  std::sort(sorted.begin(), sorted.end(), issued_before);
  const auto pairs = [](const std::vector<Allocation>& list) {
    std::vector<std::tuple<DocumentKind, std::int64_t, std::int64_t>> out;
    for (const auto& a : list) out.emplace_back(a.kind, a.id, a.amount.cents() / 100);
    return out;
  };
  for (const std::int64_t amount : {1, 1000, 1001, 6500, 9000, 12999, 23000, 100000})
    EXPECT_EQ(pairs(spread_oldest_first(docs, Money::from_units(amount))),
              pairs(spread(sorted, Money::from_units(amount))))
        << amount;
  // A partial one, stated: the oldest, the order, then V-0030 and part of V-0031.
  EXPECT_EQ(pairs(spread_oldest_first(docs, Money::from_units(10500))),
            (std::vector<std::tuple<DocumentKind, std::int64_t, std::int64_t>>{{DocumentKind::Sale, 8, 1000},
                                                                               {DocumentKind::Order, 7, 6000},
                                                                               {DocumentKind::Sale, 4, 2000},
                                                                               {DocumentKind::Sale, 3, 1500}}));
}
