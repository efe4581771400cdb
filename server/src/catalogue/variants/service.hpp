#pragma once

// The variants' operations, for their handlers and the other catalogue families.

#include "catalogue/records.hpp"
#include "catalogue/variants/records.hpp"
#include "core/result.hpp"
#include "db/database.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelko::catalogue::variants {

// The refusals as one bad-input error: the first reason, and each under its field.
Error refusal_error(const Refusals& refusals);

// 404 for an unknown product; a stock-only product's variant sells at 0 only; 409 for a SKU or a
// barcode another variant has, or for the name of another active variant of the product.
Result<std::int64_t> create_variant(db::Connection& db, std::int64_t product_id, const NewVariant& v);
// 404 for an unknown variant; the change's refusals (prices of a stock-only product, reactivation
// on an inactive product); 409 when a rename or a reactivation repeats another active variant's name.
Status update_variant(db::Connection& db, std::int64_t variant_id, const VariantChanges& changes);

inline constexpr const char* kInOpenSale =
    "Cet article est dans une vente en cours : terminez ou annulez la vente, ou retirez-le du panier, avant de le supprimer.";

// A variant with history is deactivated, otherwise deleted with its photo. 404 when unknown, 409
// while a sale not yet paid holds it.
Result<Removal> remove_variant(db::Connection& db, std::int64_t variant_id);

// Moves a variant to another product of the same stock unit, renamed when asked; the product it
// leaves without an active variant is deactivated. 409 when the product has a variant of that name.
Status move_variant(db::Connection& db, std::int64_t variant_id, std::int64_t target_product_id,
                    const std::optional<std::string>& new_name);

// The variants of a size × colour grid: each one the product has (same values or same name, case
// aside) is skipped. 409 for a SKU another variant has.
struct GridResult {
  std::vector<std::string> created, skipped;
};
Result<GridResult> create_grid(db::Connection& db, std::int64_t product_id, const std::vector<NewVariant>& grid);

// A component in a pack: 404 for an unknown pack or an unknown or inactive component, 400 when the
// pack would contain itself, 409 when the component is there already.
Result<std::int64_t> add_to_pack(db::Connection& db, std::int64_t bundle_id, std::int64_t component_id,
                                 std::int64_t quantity);
Status remove_from_pack(db::Connection& db, std::int64_t bundle_id, std::int64_t item_id);

}  // namespace zelko::catalogue::variants
