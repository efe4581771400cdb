/*
 * Moves a variant's stock to another, store by store, through the stock ledger, then deactivates
 * the source. Each store gets a merge_out that brings the source to zero and a merge_in for the
 * converted quantity, tied together by the same reference and time.
 */
#include "stock/merge/service.hpp"

#include "core/clock.hpp"
#include "stock/merge/records.hpp"
#include "stock/records.hpp"

namespace zelko::stock::merge {

namespace {

// quantity × factor, to the thousandth, half away from zero; refused when it does not fit.
Result<Quantity> converted(Quantity quantity, Quantity factor) {
  // Both factors are in thousandths, so the product is in millionths and needs the wider type. 1.5
  // × 0.333 is 1500 × 333 = 499500; adding 500 and dividing by 1000 gives 500, that is 0.500.
  const WideInt product = static_cast<WideInt>(quantity.milli()) * factor.milli();
  const auto q = Quantity::from_wide((product + (product >= 0 ? 500 : -500)) / 1000);
  if (!q) return quantity_overflow();
  return *q;
}

}  // namespace

// Opens no transaction itself: on an error in a later store, the movements of earlier stores are
// already written, and undoing them is up to the caller.
Result<std::vector<MovedLevel>> merge_variants(db::Connection& db, const MergeInput& input) {
  const auto source = input.source_variant_id, target = input.target_variant_id;
  if (!variant_exists(db, source)) return Error::not_found("Variante à fusionner introuvable.");
  if (!active_variant_exists(db, target)) return Error::not_found("Variante à garder introuvable ou inactive.");
  const auto now = iso_utc(now_seconds());
  const auto reference = "fusion " + std::to_string(source) + " → " + std::to_string(target);
  std::vector<MovedLevel> moved;
  for (const auto& level : nonzero_levels(db, source)) {
    const auto credited = converted(level.quantity, input.factor);
    if (!credited) return credited.error();
    // The opposite of the level, so a source at -2 gets a movement of +2 and also ends at zero.
    const auto taken = Quantity().minus(level.quantity);
    if (!taken) return taken.error();
    if (auto s = stock::move(db, {level.store_id, source, MovementKind::MergeOut, taken.value(), std::nullopt,
                                  reference, input.note, input.user_id, now});
        !s)
      return s.error();
    if (auto s = stock::move(db, {level.store_id, target, MovementKind::MergeIn, credited.value(), std::nullopt,
                                  reference, input.note, input.user_id, now});
        !s)
      return s.error();
    moved.push_back({level.store_id, level.quantity, credited.value()});
  }
  deactivate_variant(db, source);
  return moved;
}

}  // namespace zelko::stock::merge
