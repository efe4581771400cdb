#pragma once

// The products' operations, for their handlers and for any family that needs them.

#include "catalogue/products/records.hpp"
#include "catalogue/records.hpp"
#include "catalogue/variants/records.hpp"
#include "core/result.hpp"

#include <cstdint>

namespace zelko::catalogue::products {

// A product is created with its first variant. Sold by weight, it counts in thousandths unless
// told otherwise.
Result<std::int64_t> create_product(db::Connection& db, NewProduct product, const variants::NewVariant& first);

// 404 for an unknown product. A product turned stock-only has its variants' display and floor
// prices set to 0 and its packagings' own ones cleared, in the same transaction.
Status update_product(db::Connection& db, std::int64_t product_id, const ProductChanges& changes);

// A product of which a variant has history is deactivated, otherwise deleted with its photos.
Result<Removal> remove_product(db::Connection& db, std::int64_t product_id);

}  // namespace zelko::catalogue::products
