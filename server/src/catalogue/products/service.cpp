#include "catalogue/products/service.hpp"

#include "catalogue/photos.hpp"
#include "catalogue/records.hpp"
#include "catalogue/rules.hpp"
#include "catalogue/variants/service.hpp"
#include "core/clock.hpp"

namespace zelko::catalogue::products {

Result<std::int64_t> create_product(db::Connection& db, NewProduct product, const variants::NewVariant& first) {
  if (product.sold_by_weight && product.precision == 0) product.precision = 3;
  const auto id = insert_product(db, product, iso_utc(now_seconds()));
  auto v = variants::create_variant(db, id, first);
  if (!v) return v.error();
  return id;
}

std::optional<std::string> stock_only_refusal(db::Connection& db, std::int64_t product_id,
                                              const std::string& current_type, std::optional<ProductType> next) {
  if (!next || !is_stock_only_type(product_type_name(*next)) || is_stock_only_type(current_type)) return std::nullopt;
  if (!has_priced_variant(db, product_id)) return std::nullopt;
  return "Un article de stock n'a pas de prix de vente : mettez d'abord les prix affiché et plancher à 0.";
}

Status update_product(db::Connection& db, std::int64_t product_id, const ProductChanges& changes) {
  const auto kind = product_kind(db, product_id);
  if (!kind) return Error::not_found("Produit introuvable.");
  // A product turned stock-only must not keep a sale price on any variant.
  if (auto refusal = stock_only_refusal(db, product_id, kind->product_type, changes.product_type))
    return field_error("product_type", *refusal);
  update_product_row(db, product_id, changes);
  return ok_status();
}

Result<Removal> remove_product(db::Connection& db, std::int64_t product_id) {
  if (!product_exists(db, product_id)) return Error::not_found("Produit introuvable.");
  const auto ids = all_variant_ids(db, product_id);
  for (auto v : ids)
    if (variant_in_open_sale(db, v)) return Error::conflict(variants::kInOpenSale);
  for (auto v : ids) {
    if (variant_in_use(db, v)) {
      set_product_active(db, product_id, false);
      return Removal::Deactivated;
    }
  }
  const auto photos = photo_files_with(db, PhotoOwner::Product, product_id);
  delete_product_row(db, product_id);
  delete_photo_files(db, photos);
  return Removal::Deleted;
}

}  // namespace zelko::catalogue::products
