// Production's arithmetic: a recipe scaled to the thousandth, the corrections of a completion, the
// two costing methods, a chain exploded into its steps, the loop check and the order transitions.
#include "production/rules.hpp"

#include <gtest/gtest.h>

using namespace zelko;
using namespace zelko::production;

namespace {

// Quantities here are whole thousandths, so q(12500) is 12.5 units; money is in hundredths in the
// same way, so gnf(17500) is 175.00.
Quantity q(std::int64_t milli) { return Quantity::from_milli(milli); }
Money gnf(std::int64_t cents) { return Money::from_cents(cents); }

RecipeLine line(std::int64_t variant, std::int64_t milli) {
  return {variant, "v" + std::to_string(variant), q(milli), {}};
}

// The yield is in thousandths and is what one run makes. By-products and the archived flag keep
// their defaults; tests that need them set them on the result.
Recipe recipe(std::int64_t id, std::int64_t output, std::int64_t yield, std::vector<RecipeLine> components,
              std::optional<std::int64_t> next = std::nullopt) {
  Recipe r;
  r.id = id;
  r.name = "R" + std::to_string(id);
  r.output_variant_id = output;
  r.output_quantity = q(yield);
  r.components = std::move(components);
  r.next_bom_id = next;
  return r;
}

}  // namespace

// All four figures are thousandths. A line comes to per_run × produced ÷ yield with a single
// rounding at the end: 2000 × 1000 ÷ 3000 is 666.67, hence 667, whereas a run count first cut to
// 0.333 would give 666.
TEST(ProductionRules, ScalingRoundsEachLineToTheThousandthHalfUp) {
  struct Case {
    const char* name;
    std::int64_t per_run, produced, yield, expected;
  };
  const std::vector<Case> cases = {
      {"yield 10, 5 of flour, 25 made", 5000, 25000, 10000, 12500},
      {"yield 10, 0.1 of salt, 25 made", 100, 25000, 10000, 250},
      {"a third rounds down", 1000, 1000, 3000, 333},
      {"two thirds round up", 2000, 1000, 3000, 667},
      {"exactly half a thousandth rounds up", 1, 1000, 2000, 1},
      {"below half a thousandth rounds to 0", 1, 1000, 3000, 0},
      {"a large run stays exact", 7, 1'000'000'000'000, 1000, 7'000'000'000},
  };
  for (const auto& c : cases) {
    // The result may hold no value, so ASSERT has to come before the arrow below; it ends the
    // whole test at the first refused row.
    auto got = scaled(q(c.per_run), runs_for(q(c.produced), q(c.yield)));
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(got->milli(), c.expected) << c.name;
  }
  // Four runs of half the 64-bit maximum come to about twice that maximum: the answer must be no
  // value, not a wrapped number.
  EXPECT_FALSE(scaled(q(INT64_MAX / 2), runs_for(q(4000), q(1000)))) << "beyond 64 bits is refused";
}

// 25 made at 10 per run is 2.5 runs, so the untouched lines are 12.5 and 0.25. A correction is the
// total used, not an amount per run: 13000 comes out as 13000 and is not multiplied by 2.5.
// Results keep the order of the recipe's lines, whichever line was corrected.
TEST(ProductionRules, CompletionTakesCorrectionsInPlaceOfTheRecipe) {
  const std::vector<RecipeLine> lines = {line(1, 5000), line(2, 100)};
  const auto runs = runs_for(q(25000), q(10000));
  struct Case {
    const char* name;
    std::vector<Correction> corrections;
    std::vector<std::int64_t> expected;  // empty: refused
  };
  const std::vector<Case> cases = {
      {"untouched", {}, {12500, 250}},
      {"flour corrected", {{1, q(13000)}}, {13000, 250}},
      {"an emptied field comes as 0", {{2, q(0)}}, {12500, 0}},
      {"the later line wins", {{1, q(13000)}, {1, q(12000)}}, {12000, 250}},
      {"a variant not in the recipe", {{9, q(1000)}}, {}},
      {"a negative quantity", {{1, q(-1)}}, {}},
  };
  for (const auto& c : cases) {
    auto got = line_quantities(lines, c.corrections, runs);
    // The recipe has two lines, so an accepted case gives two results and an empty list is free to
    // stand for a refusal.
    if (c.expected.empty()) {
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error().kind, ErrorKind::Invalid) << c.name;
      continue;
    }
    ASSERT_TRUE(got) << c.name << " " << got.error().message;
    std::vector<std::int64_t> milli;
    for (const auto& x : got.value()) milli.push_back(x.milli());
    EXPECT_EQ(milli, c.expected) << c.name;
  }
}

TEST(ProductionRules, MaterialsAreValuedByEitherMethod) {
  // The oldest entry comes first, and last purchase takes the final one, 200.00. The average
  // weighs by quantity: (10 × 100 + 30 × 200) ÷ 40 = 175.00, where a plain mean would give 150.00.
  // The last argument, the cost price, counts only when there is no entry, so a tiny value is
  // passed to show that it stays out.
  const std::vector<CostedEntry> entries = {{q(10000), gnf(10000)}, {q(30000), gnf(20000)}};
  EXPECT_EQ(material_cost(CostMethod::WeightedAverage, entries, gnf(1)).cents(), 17500);
  EXPECT_EQ(material_cost(CostMethod::LastPurchase, entries, gnf(1)).cents(), 20000);
  EXPECT_EQ(material_cost(CostMethod::WeightedAverage, {}, gnf(4200)).cents(), 4200) << "no entry: the cost price";
  EXPECT_EQ(material_cost(CostMethod::LastPurchase, {}, gnf(4200)).cents(), 4200);
  // 1 @ 0.01 and 2 @ 0.02: 0.0166… rounds to 0.02.
  EXPECT_EQ(material_cost(CostMethod::WeightedAverage, {{q(1000), gnf(1)}, {q(2000), gnf(2)}}, gnf(0)).cents(), 2);
  EXPECT_EQ(cost_method_of("last_purchase"), CostMethod::LastPurchase);
  EXPECT_EQ(cost_method_of("weighted_average"), CostMethod::WeightedAverage);
  EXPECT_FALSE(cost_method_of("fifo"));

  // 12.5 × 175 + 0.25 × 3 000 + (1 000 + 500) × 2.5 runs = 6 687.50 for 25 made: 267.50 each.
  auto cost = cost_of({{q(12500), gnf(17500)}, {q(250), gnf(300000)}}, gnf(100000), gnf(50000),
                      runs_for(q(25000), q(10000)), q(25000));
  ASSERT_TRUE(cost);
  EXPECT_EQ(cost->total.cents(), 668750);
  EXPECT_EQ(cost->unit.cents(), 26750);
  // A third of a run of 100: 33.33; the unit cost of 3 made is 11.11.
  auto third = cost_of({}, gnf(10000), gnf(0), runs_for(q(1000), q(3000)), q(3000));
  ASSERT_TRUE(third);
  EXPECT_EQ(third->total.cents(), 3333);
  EXPECT_EQ(third->unit.cents(), 1111);
}

// Each step is sized from the one before. If it consumes that step's output, its runs are the
// output divided by the amount per run; if it does not, it takes over the previous run count. From
// 20 dough that gives 2, 10, 5 and again 5 runs.
TEST(ProductionRules, APlanFollowsTheChainAndEndsAtALoopOrAnArchivedStep) {
  // Dough (variant 10) from 5 flour per 10; bread (11) from 2 dough per 4; boxes (12) from 8 bread per 1;
  // labels (13) from 1 ink, which do not use boxes: the same runs as the boxes.
  std::map<std::int64_t, Recipe> recipes = {
      {1, recipe(1, 10, 10000, {line(100, 5000)}, 2)},
      {2, recipe(2, 11, 4000, {line(10, 2000)}, 3)},
      {3, recipe(3, 12, 1000, {line(11, 8000)}, 4)},
      {4, recipe(4, 13, 2000, {line(101, 1000)})},
  };
  recipes[1].by_products = {line(102, 1000)};
  auto steps = plan(recipes, 1, q(20000));
  ASSERT_TRUE(steps);
  // Checked with ASSERT because the four steps are read by index below.
  ASSERT_EQ(steps->size(), 4u);
  const auto& s = steps.value();
  EXPECT_EQ(s[0].output_quantity.milli(), 20000);
  EXPECT_EQ(s[0].components[0].quantity.milli(), 10000);
  EXPECT_EQ(s[0].by_products[0].quantity.milli(), 2000);
  EXPECT_EQ(s[1].output_quantity.milli(), 40000) << "20 dough ÷ 2 per run = 10 runs of 4";
  EXPECT_EQ(s[1].components[0].quantity.milli(), 20000);
  EXPECT_EQ(s[2].output_quantity.milli(), 5000) << "40 bread ÷ 8 per run";
  EXPECT_EQ(s[3].output_quantity.milli(), 10000) << "5 runs again: the step does not use boxes";
  EXPECT_EQ(s[3].components[0].quantity.milli(), 5000);

  auto loop = recipes;
  // The second recipe now leads back to the first. The plan must still succeed, with each recipe
  // once, instead of failing or running without end.
  loop[2].next_bom_id = 1;
  auto looped = plan(loop, 1, q(20000));
  ASSERT_TRUE(looped);
  EXPECT_EQ(looped->size(), 2u) << "a recipe met again ends the chain";

  auto archived = recipes;
  // An archived third recipe cuts the chain before itself, so the fourth is not reached either,
  // though it is still in use.
  archived[3].archived = true;
  EXPECT_EQ(plan(archived, 1, q(20000))->size(), 2u);
  EXPECT_EQ(plan(recipes, 4, q(1000))->size(), 1u) << "a final step alone";
}

// The question is whether giving self the next step to would close a loop, answered by following
// the chain from to until it meets self. From 1 the chain runs 2, 3, so 3 may not lead to 1. From
// 5 it circles through 6 without meeting 4: the answer is no, and the walk must still end. An
// unknown id such as 99 ends the chain.
TEST(ProductionRules, ALoopIsFoundWhereverItCloses) {
  // 1 → 2 → 3; 5 → 6 → 5 is a loop that does not pass through the recipe being edited.
  const std::map<std::int64_t, std::optional<std::int64_t>> next = {
      {1, 2}, {2, 3}, {3, std::nullopt}, {4, std::nullopt}, {5, 6}, {6, 5}};
  struct Case {
    std::int64_t self, to;
    bool loops;
  };
  for (const auto& c : std::vector<Case>{{3, 1, true},
                                         {3, 2, true},
                                         {2, 1, true},
                                         {1, 4, false},
                                         {3, 4, false},
                                         {4, 1, false},
                                         {4, 5, false},
                                         {1, 99, false}})
    EXPECT_EQ(closes_cycle(next, c.self, c.to), c.loops) << c.self << " → " << c.to;
}

// The table crosses the four statuses with the three transitions. A draft may be completed without
// being started, a started order cannot be started again, and completed and cancelled orders
// accept nothing more. A refusal has to be a Conflict.
TEST(ProductionRules, OnlyTheOfferedTransitionsPass) {
  using S = OrderStatus;
  using T = Transition;
  struct Case {
    S from;
    T to;
    bool passes;
  };
  const std::vector<Case> cases = {
      {S::Draft, T::Start, true},       {S::Draft, T::Complete, true},      {S::Draft, T::Cancel, true},
      {S::InProgress, T::Start, false}, {S::InProgress, T::Complete, true}, {S::InProgress, T::Cancel, true},
      {S::Completed, T::Start, false},  {S::Completed, T::Complete, false}, {S::Completed, T::Cancel, false},
      {S::Cancelled, T::Start, false},  {S::Cancelled, T::Complete, false}, {S::Cancelled, T::Cancel, false},
  };
  for (const auto& c : cases) {
    const auto s = may_move(c.from, c.to);
    EXPECT_EQ(static_cast<bool>(s), c.passes) << static_cast<int>(c.from) << " " << static_cast<int>(c.to);
    if (!s) {
      EXPECT_EQ(s.error().kind, ErrorKind::Conflict);
    }
  }
  // Only the date part counts, so a full timestamp and a bare date give the same LOT-260305. The
  // number is padded to three digits, not cut to them: 7 becomes 007 and 1234 stays whole.
  EXPECT_EQ(batch_code("2026-03-05T10:00:00Z", 7), "LOT-260305-007");
  EXPECT_EQ(batch_code("2026-03-05", 1234), "LOT-260305-1234");
}
