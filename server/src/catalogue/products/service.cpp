/*
 * Carries out the product operations that touch more than the product's own row: its first
 * variant, its sale prices, its photo files. Each function runs several statements in a fixed
 * order and opens no transaction itself.
 */
#include "catalogue/products/service.hpp"

#include "catalogue/packagings/records.hpp"
#include "catalogue/photos.hpp"
#include "catalogue/records.hpp"
#include "catalogue/rules.hpp"
#include "catalogue/variants/service.hpp"
#include "core/clock.hpp"

namespace zelko::catalogue::products {

Result<std::int64_t> create_product(db::Connection& db, NewProduct product, const variants::NewVariant& first) {
  // Precision 0 becomes 3, while 2 is kept as a deliberate choice.
  if (product.sold_by_weight && product.precision == 0) product.precision = 3;
  const auto id = insert_product(db, product, iso_utc(now_seconds()));
  auto v = variants::create_variant(db, id, first);
  if (!v) return v.error();
  return id;
}

Status update_product(db::Connection& db, std::int64_t product_id, const ProductChanges& changes) {
  // Read before the update, because the test below needs the old type: only a move from a sellable
  // type to a stock-only one clears prices.
  const auto kind = product_kind(db, product_id);
  if (!kind) return Error::not_found("Produit introuvable.");
  update_product_row(db, product_id, changes);
  // A stock-only product is never sold: turned so, it loses every sale price it had, the
  // packagings' own ones too. A change back leaves them at 0 until typed again.
  const bool to_stock_only = changes.product_type && is_stock_only_type(product_type_name(*changes.product_type));
  if (to_stock_only && !is_stock_only_type(kind->product_type)) {
    variants::zero_sale_prices(db, product_id);
    for (auto v : all_variant_ids(db, product_id)) packagings::clear_sale_prices(db, v);
  }
  return ok_status();
}

Result<Removal> remove_product(db::Connection& db, std::int64_t product_id) {
  if (!product_exists(db, product_id)) return Error::not_found("Produit introuvable.");
  const auto ids = all_variant_ids(db, product_id);
  // All variants pass this test before any is checked for use, so one open sale refuses the
  // removal before anything is changed.
  for (auto v : ids)
    if (variant_in_open_sale(db, v)) return Error::conflict(variants::kInOpenSale);
  for (auto v : ids) {
    // One variant in use is enough to keep the whole product.
    if (variant_in_use(db, v)) {
      set_product_active(db, product_id, false);
      return Removal::Deactivated;
    }
  }
  // The file ids are collected while the rows still exist, and the files go after the rows that
  // reference them.
  const auto photos = photo_files_with(db, PhotoOwner::Product, product_id);
  delete_product_row(db, product_id);
  delete_photo_files(db, photos);
  return Removal::Deleted;
}

}  // namespace zelko::catalogue::products
