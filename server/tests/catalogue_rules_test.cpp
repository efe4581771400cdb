// The catalogue's pure rules: line prices, promotions, dates, pack cycles and grid SKUs.
#include "catalogue/rules.hpp"

#include <gtest/gtest.h>

#include <map>

using namespace zelko;
using namespace zelko::catalogue;

namespace {

Money gnf(std::int64_t units) { return Money::from_units(units); }
Quantity qty(std::int64_t units) { return Quantity::from_units(units); }

// Display 1000, wholesale 900, tiers of 850 from 10 and 820 from 50, floor 800: each step is lower
// than the one before, so a price in a result tells which rule gave it.
VariantFacts tiered() {
  VariantFacts v;
  v.category = "Boissons";
  v.family = "Eaux";
  v.brand = "Source";
  v.display_price = gnf(1000);
  v.floor_price = gnf(800);
  v.wholesale_price = gnf(900);
  v.tiers = {{qty(10), gnf(850)}, {qty(50), gnf(820)}};
  return v;
}

}  // namespace

TEST(LinePrice, ChainsTiersWholesaleAndDisplay) {
  const auto v = tiered();
  // The carton has no price of its own and follows the variant's, 12 × 1000 = 12000. The other has
  // one, 5500, which differs from 6 × 1000 so that the two rules cannot be confused.
  PackagingFact carton{1, qty(12), std::nullopt, std::nullopt};
  PackagingFact priced{2, qty(6), gnf(5500), gnf(5000)};
  // Tiers are chosen by base units, not by packagings: one wholesale carton is 12 units, reaches
  // the tier of 10 and costs 12 × 850 = 10200. A threshold is inclusive, and the tier applies to
  // the whole line: 49 × 850 = 41650, but 50 × 820 = 41000.
  struct Case {
    const char* name;
    Quantity quantity;
    const PackagingFact* packaging;
    bool wholesale;
    std::int64_t unit, total;
    const char* source;
  } cases[] = {
      {"détail à l'unité", qty(3), nullptr, false, 1000, 3000, "display"},
      {"gros sous le premier palier", qty(9), nullptr, true, 900, 8100, "wholesale"},
      {"gros au premier palier", qty(10), nullptr, true, 850, 8500, "tier"},
      {"gros juste sous le second", qty(49), nullptr, true, 850, 41650, "tier"},
      {"gros au second palier", qty(50), nullptr, true, 820, 41000, "tier"},
      {"carton sans prix propre", qty(2), &carton, false, 12000, 24000, "display"},
      {"carton en gros : 12 unités atteignent le palier", qty(1), &carton, true, 10200, 10200, "tier"},
      {"conditionnement à prix propre", qty(2), &priced, false, 5500, 11000, "packaging"},
  };
  for (const auto& c : cases) {
    LineAsk ask;
    ask.quantity = c.quantity;
    ask.packaging = c.packaging;
    ask.wholesale = c.wholesale;
    ask.now = "2026-12-15T10:00:00";
    auto p = price_line(v, {}, ask);
    ASSERT_TRUE(p.ok()) << c.name << ": " << p.error().message;
    EXPECT_EQ(p->unit_price, gnf(c.unit)) << c.name;
    EXPECT_EQ(p->line_total, gnf(c.total)) << c.name;
    EXPECT_EQ(p->source, c.source) << c.name;
  }
  VariantFacts no_wholesale = v;
  no_wholesale.tiers.clear();
  no_wholesale.wholesale_price.reset();
  // 100 would reach both tiers; with neither tiers nor wholesale price left, the display price is
  // the last resort.
  EXPECT_EQ(wholesale_unit_price(no_wholesale, qty(100)), gnf(1000));
}

TEST(LinePrice, PromotionsByScopeDatesAndState) {
  const auto v = tiered();
  // The amount is in hundredths either way: 1000 is 10 % as a percentage, and 15000 is 150 GNF as
  // a fixed sum, which turns 1000 into 850. A fixed sum above the price stops at 0 and does not go
  // negative.
  auto promo = [](const char* scope, const char* value, bool pct, std::int64_t amount) {
    PromotionFact p;
    p.id = 7;
    p.name = "Promo";
    p.scope = scope;
    p.scope_value = value;
    p.percentage = pct;
    p.value = amount;
    return p;
  };
  struct Case {
    const char* name;
    PromotionFact promotion;
    std::int64_t unit;
  };
  // Each of the three changes one thing in an offer that would otherwise give 900, so a result of
  // 1000 can come only from that date or state.
  auto expired = promo("all", "", true, 1000);
  expired.valid_until = "2026-12-14T23:59:00";
  auto future = promo("all", "", true, 1000);
  future.valid_from = "2026-12-16T00:00:00";
  auto inactive = promo("all", "", true, 1000);
  inactive.is_active = false;
  auto running = promo("all", "", true, 1000);
  running.valid_from = "2026-12-15T00:00:00";
  running.valid_until = "2026-12-15T23:59:00";
  std::vector<Case> cases = {
      {"tous les produits, 10 %", promo("all", "", true, 1000), 900},
      {"catégorie, casse ignorée", promo("category", "boissons", true, 2000), 800},
      {"autre catégorie", promo("category", "Savons", true, 2000), 1000},
      {"famille, montant fixe", promo("family", "Eaux", false, 15000), 850},
      {"marque", promo("brand", "SOURCE", true, 500), 950},
      {"montant fixe au-delà du prix", promo("all", "", false, 500000), 0},
      {"expirée", expired, 1000},
      {"pas encore commencée", future, 1000},
      {"inactive", inactive, 1000},
      {"dans ses dates", running, 900},
  };
  for (const auto& c : cases) {
    LineAsk ask;
    ask.quantity = qty(1);
    ask.now = "2026-12-15T10:00:00";
    auto p = price_line(v, {c.promotion}, ask);
    ASSERT_TRUE(p.ok()) << c.name;
    EXPECT_EQ(p->unit_price, gnf(c.unit)) << c.name;
    EXPECT_EQ(p->list_price, gnf(1000)) << c.name;
    // The promotion is named only when it lowered the price; the test can read this from the unit
    // price because each row that applies gives something other than 1000.
    EXPECT_EQ(p->promotion_id.has_value(), c.unit != 1000) << c.name;
  }
  // The best offer wins; a wholesale customer keeps the wholesale tariff only.
  LineAsk ask;
  ask.quantity = qty(1);
  ask.now = "2026-12-15T10:00:00";
  // 5 % leaves 950 and 200 GNF off leaves 800: the lower result wins, whatever the kind or order
  // of the offers.
  auto best = price_line(v, {promo("all", "", true, 500), promo("category", "Boissons", false, 20000)}, ask);
  EXPECT_EQ(best->unit_price, gnf(800));
  ask.wholesale = true;
  // Half price would be 500, well under the wholesale 900, and is still not applied.
  EXPECT_EQ(price_line(v, {promo("all", "", true, 5000)}, ask)->unit_price, gnf(900));
}

TEST(LinePrice, FloorNegotiationAndRefusals) {
  const auto v = tiered();
  // May stands for the seller's right to negotiate, approved for a manager's consent to go under
  // the floor. They are separate, and the asks below combine them.
  auto ask_at = [](std::optional<std::int64_t> price, bool may, bool approved) {
    LineAsk a;
    a.quantity = qty(1);
    if (price) a.negotiated_price = gnf(*price);
    a.may_negotiate = may;
    a.floor_approved = approved;
    return a;
  };
  EXPECT_EQ(price_line(v, {}, ask_at(850, true, false))->unit_price, gnf(850));
  auto under = price_line(v, {}, ask_at(700, true, false));
  ASSERT_FALSE(under.ok());
  EXPECT_EQ(under.error().kind, ErrorKind::Forbidden);
  EXPECT_EQ(under.error().message,
            "Le prix proposé (700 GNF) est sous le prix plancher. PIN d'un gérant ou d'un admin requis.");
  EXPECT_EQ(price_line(v, {}, ask_at(700, true, true))->unit_price, gnf(700));
  // 900 is above the floor, so the refusal comes from the missing right alone: consent on the
  // floor does not stand in for it.
  EXPECT_EQ(price_line(v, {}, ask_at(900, false, true)).error().kind, ErrorKind::Forbidden);

  VariantFacts fixed = v;
  // BadInput and not Forbidden: the price is fixed for everyone, and no right or consent changes
  // that.
  fixed.negotiable = false;
  EXPECT_EQ(price_line(fixed, {}, ask_at(900, true, true)).error().kind, ErrorKind::BadInput);

  // A packaging's floor is its own, else the variant's × factor.
  PackagingFact carton{1, qty(12), std::nullopt, std::nullopt};
  auto a = ask_at(9000, true, false);
  a.packaging = &carton;
  EXPECT_EQ(price_line(v, {}, a).error().kind, ErrorKind::Forbidden);  // floor 9 600
  // Exactly 12 × 800: a price equal to the floor passes without approval.
  a.negotiated_price = gnf(9600);
  EXPECT_EQ(price_line(v, {}, a)->unit_price, gnf(9600));

  struct Refusal {
    const char* name;
    VariantFacts variant;
    Quantity quantity;
  };
  // Each copy changes a single fact of a variant that sells normally, so a refusal can be put down
  // to that fact. The weighed one is not refused; it serves at the end.
  VariantFacts raw = v;
  raw.product_type = "raw_material";
  VariantFacts free = v;
  free.display_price = Money{};
  VariantFacts weighed = v;
  weighed.quantity_precision = 3;
  VariantFacts gone = v;
  gone.is_active = false;
  std::vector<Refusal> refusals = {
      {"matière première", raw, qty(1)}, {"prix 0", free, qty(1)},
      {"quantité 0", v, qty(0)},         {"fraction d'un article à l'unité", v, Quantity::from_milli(1500)},
      {"inactif", gone, qty(1)},
  };
  for (const auto& r : refusals) {
    LineAsk ask;
    ask.quantity = r.quantity;
    EXPECT_EQ(price_line(r.variant, {}, ask).error().kind, ErrorKind::BadInput) << r.name;
  }
  // 1.250 at 1000 makes 1250. Three decimals are allowed by quantity_precision, while the plain
  // variant refused 1.5 above.
  LineAsk grams;
  grams.quantity = Quantity::from_milli(1250);
  EXPECT_EQ(price_line(weighed, {}, grams)->line_total, gnf(1250));
}

TEST(CatalogueRules, DatesCyclesAndSkus) {
  // Missing seconds become 00 and a missing time becomes midnight, so results share one width and
  // sort as text in order of time. A fraction and a final Z are dropped without shifting the hour;
  // another offset is refused.
  EXPECT_EQ(normalise_date_time("2026-12-15T08:30"), "2026-12-15T08:30:00");
  EXPECT_EQ(normalise_date_time("2026-12-15 08:30:15"), "2026-12-15T08:30:15");
  EXPECT_EQ(normalise_date_time("2026-12-15"), "2026-12-15T00:00:00");
  EXPECT_EQ(normalise_date_time("2026-12-15T08:30:00.000Z"), "2026-12-15T08:30:00");
  EXPECT_FALSE(normalise_date_time("2026-13-01"));
  EXPECT_FALSE(normalise_date_time("15/12/2026"));
  EXPECT_FALSE(normalise_date_time("2026-12-15T08:30+02:00"));

  // 1 contains 2, 2 contains 3.
  std::map<std::int64_t, std::vector<std::int64_t>> packs = {{1, {2}}, {2, {3}}};
  // Captured by reference because operator[] adds an empty entry for a pack it does not know,
  // which ends the walk there.
  auto contains = [&](std::int64_t v) { return packs[v]; };
  EXPECT_TRUE(makes_cycle(1, 1, contains));
  // Asks whether the first, a pack, can be reached from the second, the component to put in it: 3
  // taking 1 would close 3 → 1 → 2 → 3. The other way round, 1 taking 3 only repeats what it holds
  // through 2, and is allowed.
  EXPECT_TRUE(makes_cycle(3, 1, contains));
  EXPECT_TRUE(makes_cycle(2, 1, contains));
  EXPECT_FALSE(makes_cycle(1, 3, contains));
  EXPECT_FALSE(makes_cycle(4, 1, contains));

  EXPECT_EQ(grid_sku("TS-COT", {"M", "Noir"}), "TS-COT-M-NOIR");
  // Blanks inside a value are removed, not turned into dashes, so a dash marks only the joint
  // between parts.
  EXPECT_EQ(grid_sku("PEI", {"Blanc", "10 L"}), "PEI-BLANC-10L");
  EXPECT_EQ(grid_sku("para", {"500 mg", "Comprimé"}), "PARA-500MG-COMPRIME");
}
