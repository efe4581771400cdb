#pragma once

// Production's arithmetic, without a database: scaling a recipe, costing a run, exploding a chain
// into its steps, the cycle check, batch codes and expiries.

#include "core/money.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zelko::production {

enum class OrderStatus { Draft, InProgress, Completed, Cancelled };
enum class Transition { Start, Complete, Cancel };
// Start from a draft only; complete or cancel a draft or a started order. Anything else is a 409
// saying why, and changes nothing.
Status may_move(OrderStatus from, Transition to);

struct RecipeLine {
  std::int64_t variant_id = 0;
  std::string label;
  Quantity quantity;  // per run
  std::optional<std::string> note;
};

struct Recipe {
  std::int64_t id = 0;
  std::string name;
  std::int64_t output_variant_id = 0;
  std::string output_label;
  Quantity output_quantity;  // the yield of one run
  std::vector<RecipeLine> components, by_products;
  std::optional<std::int64_t> next_bom_id;
  Money labor_cost, overhead_cost;  // per run
  std::optional<std::int64_t> shelf_life_days;
  bool archived = false;
};

// How many runs of a recipe: a fraction num ÷ den of two counts of thousandths, kept whole so
// that a chain scaled step after step never rounds a run.
struct Runs {
  WideInt num = 0, den = 1;
};
// produced ÷ yield.
Runs runs_for(Quantity produced, Quantity yield);
// A per-run quantity times the runs, to the thousandth, half up; refused beyond 64 bits.
Result<Quantity> scaled(Quantity per_run, Runs runs);

// A quantity sent for one line of the recipe, in place of what the recipe gives.
struct Correction {
  std::int64_t variant_id = 0;
  Quantity quantity;
};
// What each line moves for the runs: its correction when one names its variant (the later one when
// several do), else the recipe's quantity scaled. A correction naming a variant the lines do not
// hold, or a negative one, is refused (422).
Result<std::vector<Quantity>> line_quantities(const std::vector<RecipeLine>& lines,
                                              const std::vector<Correction>& corrections, Runs runs);

// How the materials are valued, as the company profile says.
enum class CostMethod { WeightedAverage, LastPurchase };
std::optional<CostMethod> cost_method_of(std::string_view code);
// An entry of goods into stock with its cost per stock unit.
struct CostedEntry {
  Quantity quantity;
  Money unit_cost;
};
// A material's cost per stock unit: the weighted average of its costed entries, or the last of
// them (`entries` oldest first); its cost price when it has none.
Money material_cost(CostMethod method, const std::vector<CostedEntry>& entries, Money cost_price);

struct Consumed {
  Quantity quantity;
  Money unit_cost;
};
struct Costing {
  Money total, unit;
};
// Materials (each quantity × its cost) + (labour + overhead) × runs; the unit cost is the total ÷
// produced (above 0), each to the hundredth, half up. Refused beyond 64 bits.
Result<Costing> cost_of(const std::vector<Consumed>& materials, Money labor, Money overhead, Runs runs,
                        Quantity produced);

struct PlanLine {
  std::int64_t variant_id = 0;
  std::string label;
  Quantity quantity;
};
struct PlanStep {
  std::int64_t bom_id = 0;
  std::string bom_name;
  Quantity output_quantity;
  std::vector<PlanLine> components, by_products;
};
// The chain from `first` exploded for `quantity` of its output. Each next step consumes what the
// step before made: runs = made ÷ its per-run need of it, or the same runs when it does not use it.
// A step missing from `recipes`, archived, or met before ends the chain.
Result<std::vector<PlanStep>> plan(const std::map<std::int64_t, Recipe>& recipes, std::int64_t first,
                                   Quantity quantity);

// Whether pointing `self` at `next` closes a loop, given where every other recipe points.
bool closes_cycle(const std::map<std::int64_t, std::optional<std::int64_t>>& next_of, std::int64_t self,
                  std::int64_t next);

// "LOT-260315-007": the day (YYMMDD of an ISO date) and its sequence, three digits at least.
std::string batch_code(const std::string& iso_date, std::int64_t sequence);

}  // namespace zelko::production
