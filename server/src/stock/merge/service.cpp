#include "stock/merge/service.hpp"

#include "core/clock.hpp"
#include "stock/merge/records.hpp"

namespace zelko::stock::merge {

namespace {

// quantity × factor, to the thousandth, half away from zero.
Quantity converted(Quantity quantity, Quantity factor) {
  __extension__ typedef __int128 wide;
  const wide product = static_cast<wide>(quantity.milli()) * factor.milli();
  return Quantity::from_milli(static_cast<std::int64_t>((product + (product >= 0 ? 500 : -500)) / 1000));
}

}  // namespace

Result<std::vector<MovedLevel>> merge_variants(db::Connection& db, const MergeInput& input) {
  const auto source = input.source_variant_id, target = input.target_variant_id;
  if (!variant_exists(db, source)) return Error::not_found("Variante à fusionner introuvable.");
  if (!active_variant_exists(db, target)) return Error::not_found("Variante à garder introuvable ou inactive.");
  const auto now = iso_utc(now_seconds());
  const auto reference = "fusion " + std::to_string(source) + " → " + std::to_string(target);
  std::vector<MovedLevel> moved;
  for (const auto& level : nonzero_levels(db, source)) {
    const auto credited = converted(level.quantity, input.factor);
    clear_level(db, source, level.store_id);
    add_to_level(db, target, level.store_id, credited);
    insert_movement(db, {level.store_id, source, false, Quantity::from_milli(-level.quantity.milli()), reference,
                         input.note, input.user_id, now});
    insert_movement(db, {level.store_id, target, true, credited, reference, input.note, input.user_id, now});
    moved.push_back({level.store_id, level.quantity, credited});
  }
  deactivate_variant(db, source);
  return moved;
}

}  // namespace zelko::stock::merge
