#pragma once

// Catalogue rows ↔ JSON.

#include "catalogue/rules.hpp"
#include "core/money.hpp"
#include "core/result.hpp"
#include "db/database.hpp"
#include "http/body_reader.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelko::catalogue {

inline std::string id_text(std::int64_t id) { return std::to_string(id); }

// The revision of the catalogue rows the product list reads, as the connection's snapshot sees it.
std::int64_t catalogue_revision(db::Connection& db);

// ---- rows more than one of the catalogue's families reads or writes ----

bool product_exists(db::Connection& db, std::int64_t product_id);
bool variant_exists(db::Connection& db, std::int64_t variant_id);
// Of an active variant, whatever its product.
bool active_variant_exists(db::Connection& db, std::int64_t variant_id);

struct ProductKind {
  std::string product_type;
  int precision = 0;
};
std::optional<ProductKind> product_kind(db::Connection& db, std::int64_t product_id);
void set_product_active(db::Connection& db, std::int64_t product_id, bool active);
void set_variant_active(db::Connection& db, std::int64_t variant_id, bool active);

// True when the variant has history (stock movements, sale lines), stock, or is part of a pack: it
// is then deactivated rather than deleted.
bool variant_in_use(db::Connection& db, std::int64_t variant_id);
// True when a sale not yet paid nor cancelled holds a line of the variant.
bool variant_in_open_sale(db::Connection& db, std::int64_t variant_id);

// Which code of a variant: its SKU or its barcode.
enum class VariantCode { Sku, Barcode };
// "Product — Variant" of another variant whose code is `code`, case aside.
std::optional<std::string> variant_with_code(db::Connection& db, VariantCode which, const std::string& code,
                                             std::optional<std::int64_t> except);

// The variants bearing any of `skus`, case aside as the SKU index folds it (ASCII letters only):
// "Product — Variant" by the SKU as sku_key gives it.
std::map<std::string, std::string> variants_with_skus(db::Connection& db, const std::vector<std::string>& skus);
std::string sku_key(std::string_view sku);
std::optional<std::string> product_name(db::Connection& db, std::int64_t product_id);

// What removing a product or a variant did: a row with history is deactivated, never deleted.
enum class Removal { Deleted, Deactivated };
const char* removal_name(Removal r);

// Whose photo: a product or a variant.
enum class PhotoOwner { Product, Variant };
// The stored file of the row's photo: nullopt when there is no such row, an inner nullopt without photo.
std::optional<std::optional<std::int64_t>> photo_file(db::Connection& db, PhotoOwner owner, std::int64_t id);
void set_photo(db::Connection& db, PhotoOwner owner, std::int64_t id, std::int64_t file_id, const std::string& url);
// The photo files of a product and its variants, or of one variant: they go when the rows do.
std::vector<std::int64_t> photo_files_with(db::Connection& db, PhotoOwner owner, std::int64_t id);

// What pricing reads of a variant and its product (its tiers aside); nullopt when unknown.
std::optional<VariantFacts> variant_facts(db::Connection& db, std::int64_t variant_id);
std::vector<PriceTierFact> price_tier_facts(db::Connection& db, std::int64_t variant_id);
// The packaging when it is one of the variant's and not removed.
std::optional<PackagingFact> packaging_fact(db::Connection& db, std::int64_t packaging_id, std::int64_t variant_id);

// The packagings of one variant, in their saved order, the removed ones left out.
nlohmann::json packagings_json(db::Connection& db, std::int64_t variant_id);
// One variant with its packagings; nullopt when unknown.
std::optional<nlohmann::json> variant_json(db::Connection& db, std::int64_t variant_id);
// One product with its active variants (creation order) and fitted vehicles; nullopt when unknown.
std::optional<nlohmann::json> product_json(db::Connection& db, std::int64_t product_id);

// The active variants of active products whose SKU (case aside) or barcode is `code`, at most `limit`.
std::vector<std::int64_t> sellable_variants_by_code(db::Connection& db, const std::string& code, int limit);

struct ProductFilter {
  std::optional<std::string> product_type;
  bool active = true;
};
// The product list in catalogue order, built with four queries whatever its size.
std::string products_list_body(db::Connection& db, const ProductFilter& filter);
// Where one product stands in a list's text: its object, without the comma between products.
struct ListPlace {
  std::int64_t product_id = 0;
  std::size_t offset = 0;
  std::size_t length = 0;
};
// The same text handed to `sink` in pieces of some 64 KiB, as it is read; with `places`, each
// product's place in the whole text, in list order.
void write_products_list(db::Connection& db, const ProductFilter& filter,
                         const std::function<void(std::string_view)>& sink, std::vector<ListPlace>* places = nullptr);
// The list of only those of `ids` that the filter takes, as the whole list writes them, with their places.
std::string products_list_of(db::Connection& db, const ProductFilter& filter, const std::vector<std::int64_t>& ids,
                             std::vector<ListPlace>& places);

}  // namespace zelko::catalogue
