/*
 * Does the arithmetic and the decisions of production on plain values, without touching the
 * database. Quantities are counted in thousandths and money in cents, and products are formed in
 * WideInt so that overflow is tested once, when a result is narrowed back. A run count stays a
 * fraction: runs_for builds it, then scaled, line_quantities, cost_of and plan multiply by it and
 * round only their own result. The functions keep no state, so the caller supplies recipes, cost
 * entries and links already loaded.
 */
#include "production/rules.hpp"

#include <cstdio>
#include <set>

namespace zelko::production {

namespace {

// a ÷ b (b above 0), rounded half away from zero.
WideInt round_div(WideInt a, WideInt b) {
  // Integer division truncates toward zero, so half the divisor is added to the magnitude first.
  // For 7 ÷ 2 that is (7 + 1) / 2 = 4, and -7 ÷ 2 goes through the negated branch to -4.
  const WideInt half = b / 2;
  return a >= 0 ? (a + half) / b : -((-a + half) / b);
}

Result<Money> money_of(WideInt cents) {
  const auto m = Money::from_wide(cents);
  if (!m) return money_overflow();
  return *m;
}

}  // namespace

Status may_move(OrderStatus from, Transition to) {
  switch (from) {
    case OrderStatus::Draft:
      return ok_status();
    case OrderStatus::InProgress:
      if (to == Transition::Start) return Error::conflict("Cet ordre est déjà lancé.");
      return ok_status();
    case OrderStatus::Completed:
      if (to == Transition::Cancel)
        return Error::conflict("Cet ordre est déjà fabriqué : il ne peut plus être annulé.");
      return Error::conflict("Cet ordre est déjà fabriqué.");
    case OrderStatus::Cancelled:
      if (to == Transition::Cancel) return Error::conflict("Cet ordre est déjà annulé.");
      return Error::conflict("Cet ordre est annulé : il ne peut plus être lancé ni fabriqué.");
  }
  // Reached only by a value outside the four enumerators, since each case above returns.
  return Error::conflict("Statut d'ordre inconnu.");
}

// A yield of zero or less becomes a denominator of 1, so the divisions by den further on cannot
// divide by zero.
Runs runs_for(Quantity produced, Quantity yield) { return {produced.milli(), yield.milli() > 0 ? yield.milli() : 1}; }

Result<Quantity> scaled(Quantity per_run, Runs runs) {
  // Both factors are below 2^63, so their product fits in 127 bits.
  const WideInt whole = runs.num / runs.den, rest = runs.num % runs.den;
  // Whole runs and the remainder are multiplied apart, and only the remainder is rounded. With
  // 2.500 per run and 10 ÷ 3 runs: 2500 × 3 = 7500, plus 2500 × 1000 ÷ 3000 = 833, gives 8.333.
  const WideInt q = per_run.milli();
  if (whole > (static_cast<WideInt>(1) << 62)) return quantity_overflow();
  const auto out = Quantity::from_wide(q * whole + round_div(q * rest, runs.den));
  if (!out) return quantity_overflow();
  return *out;
}

// The result runs parallel to `lines`, index by index, and complete_order relies on that. A
// correction of 0 is accepted and means the line moves nothing.
Result<std::vector<Quantity>> line_quantities(const std::vector<RecipeLine>& lines,
                                              const std::vector<Correction>& corrections, Runs runs) {
  std::map<std::int64_t, Quantity> corrected;
  for (const auto& c : corrections) {
    bool known = false;
    for (const auto& l : lines) known = known || l.variant_id == c.variant_id;
    if (!known) return Error::invalid("Cet article ne fait pas partie de la nomenclature.");
    if (c.quantity.is_negative()) return Error::invalid("Une quantité ne peut pas être négative.");
    corrected[c.variant_id] = c.quantity;
  }
  std::vector<Quantity> out;
  for (const auto& l : lines) {
    if (auto c = corrected.find(l.variant_id); c != corrected.end()) {
      out.push_back(c->second);
      continue;
    }
    auto q = scaled(l.quantity, runs);
    if (!q) return q.error();
    out.push_back(q.value());
  }
  return out;
}

std::optional<CostMethod> cost_method_of(std::string_view code) {
  if (code == "weighted_average") return CostMethod::WeightedAverage;
  if (code == "last_purchase") return CostMethod::LastPurchase;
  return std::nullopt;
}

Money material_cost(CostMethod method, const std::vector<CostedEntry>& entries, Money cost_price) {
  if (entries.empty()) return cost_price;
  if (method == CostMethod::LastPurchase) return entries.back().unit_cost;
  WideInt value = 0, quantity = 0;
  for (const auto& e : entries) {
    // Entries that brought in nothing, or a negative quantity, carry no weight. For 10 units at
    // 200 cents and 30 at 300, the average is (10000 × 200 + 30000 × 300) ÷ 40000 = 275 cents.
    if (e.quantity.milli() <= 0) continue;
    value += static_cast<WideInt>(e.quantity.milli()) * e.unit_cost.cents();
    quantity += e.quantity.milli();
  }
  if (quantity <= 0) return cost_price;
  // An average lies between the entries' costs, so it fits where they did.
  return Money::from_wide(round_div(value, quantity)).value_or(cost_price);
}

Result<Costing> cost_of(const std::vector<Consumed>& materials, Money labor, Money overhead, Runs runs,
                        Quantity produced) {
  WideInt total = 0;
  for (const auto& m : materials) total += wide_line_amount(m.unit_cost, m.quantity);
  const WideInt per_run = static_cast<WideInt>(labor.cents()) + overhead.cents();
  // (labour + overhead) × num ÷ den: per_run and num are below 2^64 each.
  total += round_div(per_run * runs.num, runs.den);
  auto t = money_of(total);
  if (!t) return t.error();
  if (produced.milli() <= 0) return Error::invalid("La quantité produite doit être positive.");
  // The produced quantity is in thousandths, hence the factor 1000. Materials of 1200 cents and
  // 600 cents of labour and overhead over 2.5 runs total 2700; for 25 units made, 2700 × 1000 ÷
  // 25000 = 108 cents each.
  auto unit = money_of(round_div(total * 1000, produced.milli()));
  if (!unit) return unit.error();
  return Costing{t.value(), unit.value()};
}

Result<std::vector<PlanStep>> plan(const std::map<std::int64_t, Recipe>& recipes, std::int64_t first,
                                   Quantity quantity) {
  std::vector<PlanStep> steps;
  std::set<std::int64_t> seen;
  std::optional<std::int64_t> at = first;
  const Recipe* before = nullptr;
  Runs runs;
  Quantity made;
  while (at) {
    const auto found = recipes.find(*at);
    // Recording the id in `seen` is what makes a looping chain end. If the first recipe is missing
    // or archived, the result is an empty list and not an error.
    if (found == recipes.end() || found->second.archived || !seen.insert(*at).second) break;
    const Recipe& r = found->second;
    if (!before) {
      runs = runs_for(quantity, r.output_quantity);
    } else {
      // Example: the step before made 25 and this recipe needs 5 of it per run, so runs become 25
      // ÷ 5 = 5, and a yield of 2 gives 10.
      for (const auto& c : r.components)
        if (c.variant_id == before->output_variant_id && c.quantity.milli() > 0) runs = runs_for(made, c.quantity);
    }
    PlanStep step{r.id, r.name, {}, {}, {}};
    auto out = scaled(r.output_quantity, runs);
    if (!out) return out.error();
    step.output_quantity = out.value();
    for (const auto* list : {&r.components, &r.by_products}) {
      auto& into = list == &r.components ? step.components : step.by_products;
      for (const auto& l : *list) {
        auto q = scaled(l.quantity, runs);
        if (!q) return q.error();
        into.push_back({l.variant_id, l.label, q.value()});
      }
    }
    made = step.output_quantity;
    steps.push_back(std::move(step));
    before = &r;
    at = r.next_bom_id;
  }
  return steps;
}

// With 1 → 2 → 3, pointing 3 at 1 walks 1, 2, 3 and finds `self`. The walk stops there, so the old
// link of `self`, if still in the map, is never followed.
bool closes_cycle(const std::map<std::int64_t, std::optional<std::int64_t>>& next_of, std::int64_t self,
                  std::int64_t next) {
  std::set<std::int64_t> seen;
  std::optional<std::int64_t> at = next;
  while (at) {
    if (*at == self) return true;
    if (!seen.insert(*at).second) return false;  // a loop that does not pass through `self`
    const auto found = next_of.find(*at);
    if (found == next_of.end()) return false;
    at = found->second;
  }
  return false;
}

std::string batch_code(const std::string& iso_date, std::int64_t sequence) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%03lld", static_cast<long long>(sequence));
  // Takes fixed positions from the text, so the date must begin as YYYY-MM-DD: "2026-03-15" gives
  // 26, 03 and 15.
  return "LOT-" + iso_date.substr(2, 2) + iso_date.substr(5, 2) + iso_date.substr(8, 2) + "-" + digits;
}

}  // namespace zelko::production
