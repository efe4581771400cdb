/*
 * Reads catalogue rows from SQLite and turns them into JSON or small fact structs, with a few
 * updates of the active flags and the photos. The column lists fix the names under which the row
 * functions read a cursor, so a list and its reader must change together. Single products and
 * variants are built as JSON values whose nested arrays are filled by further queries. The product
 * list takes another path: write_list merges four ordered cursors and writes the JSON text by
 * hand. Both paths spell out the same fields, so a field added to one has to be added to the other
 * for them to agree.
 */
#include "catalogue/records.hpp"

#include "core/json.hpp"
#include "http/body.hpp"

#include <vector>

namespace zelko::catalogue {

namespace {

// Needs the variants table aliased as v. The AS names matter: variant_row and the cursor lookups
// in write_list find the columns by them, and the joined products table has columns of the same
// names.
constexpr const char* kVariantColumns =
    "v.product_id AS product_id, v.id AS id, v.name AS name, v.sku AS sku, v.barcode AS barcode,"
    " v.description AS description, v.display_price AS display_price, v.floor_price AS floor_price,"
    " v.cost_price AS cost_price, v.wholesale_price AS wholesale_price, v.negotiable AS negotiable,"
    " v.is_active AS is_active, v.is_bundle AS is_bundle, v.image_url AS image_url, v.size AS size, v.color AS color";

constexpr const char* kProductColumns =
    "p.id AS id, p.name AS name, p.description AS description, p.category AS category, p.family AS family,"
    " p.brand AS brand, p.collection AS collection, p.unit AS unit, p.base_unit AS base_unit,"
    " p.quantity_precision AS quantity_precision, p.dimension_mode AS dimension_mode, p.product_type AS product_type,"
    " p.sold_by_weight AS sold_by_weight, p.is_active AS is_active, p.image_url AS image_url";

// Needs the packagings table aliased as k. variant_id is there for write_list, which matches rows
// on it; packaging_row leaves it out of the JSON.
constexpr const char* kPackagingColumns =
    "k.variant_id AS variant_id, k.id AS id, k.name AS name, k.unit_label AS unit_label, k.factor AS factor,"
    " k.is_base AS is_base, k.barcode AS barcode, k.display_price AS display_price, k.floor_price AS floor_price,"
    " k.cost_price AS cost_price";

// Reads the cursor's current row, so step() must have returned true first. Prices become text
// rather than JSON numbers, and "packagings" is an empty array that the caller replaces, since its
// rows come from another query.
nlohmann::json variant_row(const db::Statement& q) {
  return {
      {"id", id_text(q.get_int("id"))},
      {"product_id", id_text(q.get_int("product_id"))},
      {"name", q.get_text("name")},
      {"sku", text_or_null(q.get_optional_text("sku"))},
      {"barcode", text_or_null(q.get_optional_text("barcode"))},
      {"description", text_or_null(q.get_optional_text("description"))},
      {"display_price", q.get_money("display_price").to_string()},
      {"floor_price", q.get_money("floor_price").to_string()},
      {"cost_price", q.get_money("cost_price").to_string()},
      {"wholesale_price", money_or_null(q.get_optional_money("wholesale_price"))},
      {"negotiable", q.get_bool("negotiable")},
      {"is_active", q.get_bool("is_active")},
      {"is_bundle", q.get_bool("is_bundle")},
      {"image_url", text_or_null(q.get_optional_text("image_url"))},
      {"size", text_or_null(q.get_optional_text("size"))},
      {"color", text_or_null(q.get_optional_text("color"))},
      {"packagings", nlohmann::json::array()},
  };
}

// Like variant_row, works on the current row and leaves its nested arrays empty: product_json
// fills "fitted_vehicle_ids" and "variants". A product without either keeps [] there, not null.
nlohmann::json product_row(const db::Statement& q) {
  return {
      {"id", id_text(q.get_int("id"))},
      {"name", q.get_text("name")},
      {"description", text_or_null(q.get_optional_text("description"))},
      {"category", text_or_null(q.get_optional_text("category"))},
      {"family", text_or_null(q.get_optional_text("family"))},
      {"brand", text_or_null(q.get_optional_text("brand"))},
      {"collection", text_or_null(q.get_optional_text("collection"))},
      {"unit", text_or_null(q.get_optional_text("unit"))},
      {"base_unit", q.get_text("base_unit")},
      {"quantity_precision", q.get_int("quantity_precision")},
      {"dimension_mode", q.get_text("dimension_mode")},
      {"product_type", q.get_text("product_type")},
      {"sold_by_weight", q.get_bool("sold_by_weight")},
      {"is_active", q.get_bool("is_active")},
      {"image_url", text_or_null(q.get_optional_text("image_url"))},
      {"fitted_vehicle_ids", nlohmann::json::array()},
      {"variants", nlohmann::json::array()},
  };
}

// The three prices are optional here, unlike a variant's display, floor and cost prices, so a
// packaging may carry none of its own. The factor is a decimal quantity and is written as text.
nlohmann::json packaging_row(const db::Statement& q) {
  return {
      {"id", id_text(q.get_int("id"))},
      {"name", q.get_text("name")},
      {"unit_label", q.get_text("unit_label")},
      {"factor", q.get_quantity("factor").to_string()},
      {"is_base", q.get_bool("is_base")},
      {"barcode", text_or_null(q.get_optional_text("barcode"))},
      {"display_price", money_or_null(q.get_optional_money("display_price"))},
      {"floor_price", money_or_null(q.get_optional_money("floor_price"))},
      {"cost_price", money_or_null(q.get_optional_money("cost_price"))},
  };
}

}  // namespace

namespace {

// `sql` must hold a single placeholder, which takes `id`. Whether a first row comes back is the
// answer; its content is not read.
bool exists(db::Connection& db, const char* sql, std::int64_t id) {
  db::Statement q(db, sql);
  q.bind(1, id);
  return q.step();
}

}  // namespace

bool product_exists(db::Connection& db, std::int64_t product_id) {
  return exists(db, "SELECT 1 FROM products WHERE id = ?", product_id);
}

bool variant_exists(db::Connection& db, std::int64_t variant_id) {
  return exists(db, "SELECT 1 FROM variants WHERE id = ?", variant_id);
}

bool active_variant_exists(db::Connection& db, std::int64_t variant_id) {
  return exists(db, "SELECT 1 FROM variants WHERE id = ? AND is_active = 1", variant_id);
}

// Both values come from one row, so the type and the precision belong together. An unknown product
// gives nullopt, which differs from a product with precision 0.
std::optional<ProductKind> product_kind(db::Connection& db, std::int64_t product_id) {
  db::Statement q(db, "SELECT product_type, quantity_precision FROM products WHERE id = ?");
  q.bind(1, product_id);
  if (!q.step()) return std::nullopt;
  return ProductKind{q.get_text("product_type"), static_cast<int>(q.get_int("quantity_precision"))};
}

// Changes the product's own flag and leaves those of its variants as they were, so reactivating
// the product brings back the same active variants. An unknown id updates no row and is not
// reported.
void set_product_active(db::Connection& db, std::int64_t product_id, bool active) {
  db::Statement(db, "UPDATE products SET is_active = ? WHERE id = ?").bind_all(active, product_id).run();
}

void set_variant_active(db::Connection& db, std::int64_t variant_id, bool active) {
  db::Statement(db, "UPDATE variants SET is_active = ? WHERE id = ?").bind_all(active, variant_id).run();
}

// SELECT EXISTS yields one row even when nothing matches, which is why the result of step() needs
// no test below. The stock test is on quantity <> 0, so a level row at zero does not count as use,
// while a negative one does. ?1 is bound once and serves all four subqueries.
bool variant_in_use(db::Connection& db, std::int64_t variant_id) {
  db::Statement q(db,
                  "SELECT EXISTS (SELECT 1 FROM stock_movements WHERE variant_id = ?1)"
                  " OR EXISTS (SELECT 1 FROM stock_levels WHERE variant_id = ?1 AND quantity <> 0)"
                  " OR EXISTS (SELECT 1 FROM sale_items WHERE variant_id = ?1)"
                  " OR EXISTS (SELECT 1 FROM bundle_items WHERE component_variant_id = ?1) AS used");
  q.bind(1, variant_id);
  q.step();
  return q.get_bool("used");
}

// Joins the lines to their sales because the status stands on the sale. LIMIT 1 suits exists(),
// which asks for no more than a first row.
bool variant_in_open_sale(db::Connection& db, std::int64_t variant_id) {
  return exists(db,
                "SELECT 1 FROM sale_items i JOIN sales s ON s.id = i.sale_id"
                " WHERE i.variant_id = ? AND s.status IN ('draft', 'awaiting_payment') LIMIT 1",
                variant_id);
}

// An empty code finds nothing, since the query also asks for a code other than ''; variants
// without a code therefore do not clash with one another.
std::optional<std::string> variant_with_code(db::Connection& db, VariantCode which, const std::string& code,
                                             std::optional<std::int64_t> except) {
  // "<> ''" lets SQLite use the unique partial index of the codes instead of reading every variant.
  db::Statement q(
      db, which == VariantCode::Sku
              ? "SELECT p.name AS product, v.name AS variant FROM variants v JOIN products p ON p.id = v.product_id"
                " WHERE v.sku = ?1 COLLATE NOCASE AND v.sku <> '' AND v.id IS NOT ?2 LIMIT 1"
              : "SELECT p.name AS product, v.name AS variant FROM variants v JOIN products p ON p.id = v.product_id"
                " WHERE v.barcode = ?1 COLLATE NOCASE AND v.barcode <> '' AND v.id IS NOT ?2 LIMIT 1");
  q.bind(1, code);
  // The query says IS NOT rather than <> because `except` may be absent: "id IS NOT NULL" holds
  // for every variant, whereas "id <> NULL" is NULL and would let no row through. With except = 7,
  // variant 7 may keep its own code without being found as its own duplicate.
  q.bind(2, except);
  if (!q.step()) return std::nullopt;
  return q.get_text("product") + " — " + q.get_text("variant");
}

// Folds A to Z alone, as SQLite's NOCASE does, so that a key made here agrees with what the index
// calls equal. "Ab-12" gives "ab-12"; accented letters and other bytes stay as they are. Using a
// locale's lower case instead could merge SKUs that the database keeps apart.
std::string sku_key(std::string_view sku) {
  std::string out(sku);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The keys are folded with sku_key, so a caller must fold its own SKU the same way before looking
// it up. SKUs that no variant bears have no entry, and if two rows fold to one key, emplace keeps
// the first read.
std::map<std::string, std::string> variants_with_skus(db::Connection& db, const std::vector<std::string>& skus) {
  std::map<std::string, std::string> out;
  if (skus.empty()) return out;
  // One statement for them all, each SKU found through the index as variant_with_code finds one.
  db::Statement q(db,
                  "SELECT v.sku AS sku, p.name AS product, v.name AS variant FROM variants v"
                  " JOIN products p ON p.id = v.product_id"
                  " WHERE v.sku COLLATE NOCASE IN (SELECT value FROM json_each(?1)) AND v.sku <> ''");
  // The whole list travels as one JSON text parameter that json_each unfolds into rows, so the
  // statement does not change with the number of SKUs and meets no limit on placeholders. COLLATE
  // NOCASE stands on the left side of IN because SQLite takes the collation of the comparison from
  // there.
  q.bind(1, nlohmann::json(skus).dump());
  while (q.step()) out.emplace(sku_key(q.get_text("sku")), q.get_text("product") + " — " + q.get_text("variant"));
  return out;
}

std::optional<std::string> product_name(db::Connection& db, std::int64_t product_id) {
  db::Statement q(db, "SELECT name FROM products WHERE id = ?");
  q.bind(1, product_id);
  if (!q.step()) return std::nullopt;
  return q.get_text("name");
}

const char* removal_name(Removal r) { return r == Removal::Deleted ? "deleted" : "deactivated"; }

// The two levels answer two questions: the outer one whether the row exists, the inner one whether
// it has a stored file. Testing the outer one alone does not tell that there is a photo.
std::optional<std::optional<std::int64_t>> photo_file(db::Connection& db, PhotoOwner owner, std::int64_t id) {
  db::Statement q(db, owner == PhotoOwner::Product ? "SELECT image_file_id FROM products WHERE id = ?"
                                                   : "SELECT image_file_id FROM variants WHERE id = ?");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return q.get_optional_int("image_file_id");
}

// The file id and the URL are written by one UPDATE, so that a row does not point to one photo and
// show another. The values are bound in the order of the placeholders: file, URL, then row id.
void set_photo(db::Connection& db, PhotoOwner owner, std::int64_t id, std::int64_t file_id, const std::string& url) {
  db::Statement(db, owner == PhotoOwner::Product ? "UPDATE products SET image_file_id = ?, image_url = ? WHERE id = ?"
                                                 : "UPDATE variants SET image_file_id = ?, image_url = ? WHERE id = ?")
      .bind_all(file_id, url, id)
      .run();
}

// For a product, its variants count whether active or not. UNION ALL keeps repeats: a file used by
// the product and by one variant appears twice, so the caller must cope with a repeated id.
std::vector<std::int64_t> photo_files_with(db::Connection& db, PhotoOwner owner, std::int64_t id) {
  db::Statement q(db, owner == PhotoOwner::Product
                          ? "SELECT image_file_id FROM products WHERE id = ?1"
                            " UNION ALL SELECT image_file_id FROM variants WHERE product_id = ?1"
                          : "SELECT image_file_id FROM variants WHERE id = ?");
  q.bind(1, id);
  std::vector<std::int64_t> out;
  // Rows without a stored file are passed over, so the result may be shorter than the number of
  // rows, or empty.
  while (q.step())
    if (auto file = q.get_optional_int("image_file_id")) out.push_back(*file);
  return out;
}

// A missing category, family or brand is read as '' through COALESCE, so these fields do not tell
// NULL from an empty text. The wholesale price stays optional, because its absence has to differ
// from a price of zero.
std::optional<VariantFacts> variant_facts(db::Connection& db, std::int64_t variant_id) {
  db::Statement q(db,
                  "SELECT v.id AS id, p.product_type AS product_type, p.quantity_precision AS quantity_precision,"
                  " COALESCE(p.category, '') AS category, COALESCE(p.family, '') AS family,"
                  " COALESCE(p.brand, '') AS brand, v.display_price AS display_price, v.floor_price AS floor_price,"
                  " v.wholesale_price AS wholesale_price, v.negotiable AS negotiable,"
                  " v.is_active AND p.is_active AS sellable FROM variants v JOIN products p ON p.id = v.product_id"
                  " WHERE v.id = ?");
  q.bind(1, variant_id);
  if (!q.step()) return std::nullopt;
  VariantFacts v;
  v.id = q.get_int("id");
  v.product_type = q.get_text("product_type");
  v.quantity_precision = static_cast<int>(q.get_int("quantity_precision"));
  v.category = q.get_text("category");
  v.family = q.get_text("family");
  v.brand = q.get_text("brand");
  v.display_price = q.get_money("display_price");
  v.floor_price = q.get_money("floor_price");
  v.wholesale_price = q.get_optional_money("wholesale_price");
  v.negotiable = q.get_bool("negotiable");
  // Not the variant's own flag alone: "sellable" is true when both the variant and its product are
  // active. An active variant of a deactivated product comes out as inactive here, unlike in
  // active_variant_exists.
  v.is_active = q.get_bool("sellable");
  return v;
}

// The query has no ORDER BY, so the tiers come in no promised order; code that picks one must
// compare the minimum quantities itself. A variant without tiers gives an empty vector, as does an
// unknown variant.
std::vector<PriceTierFact> price_tier_facts(db::Connection& db, std::int64_t variant_id) {
  db::Statement q(db, "SELECT min_quantity, unit_price FROM price_tiers WHERE variant_id = ?");
  q.bind(1, variant_id);
  std::vector<PriceTierFact> out;
  while (q.step()) out.push_back({q.get_quantity("min_quantity"), q.get_money("unit_price")});
  return out;
}

// The variant is part of the condition, so a packaging id that belongs to another variant gives
// nullopt, just as an unknown or removed one does.
std::optional<PackagingFact> packaging_fact(db::Connection& db, std::int64_t packaging_id, std::int64_t variant_id) {
  db::Statement q(db,
                  "SELECT id, factor, display_price, floor_price FROM packagings WHERE id = ? AND variant_id = ?"
                  " AND removed = 0");
  q.bind_all(packaging_id, variant_id);
  if (!q.step()) return std::nullopt;
  PackagingFact k;
  k.id = q.get_int("id");
  k.factor = q.get_quantity("factor");
  k.display_price = q.get_optional_money("display_price");
  k.floor_price = q.get_optional_money("floor_price");
  return k;
}

// Packagings at the same position fall back to id order, which keeps the result stable from one
// call to the next. An unknown variant gives [] rather than an error.
nlohmann::json packagings_json(db::Connection& db, std::int64_t variant_id) {
  db::Statement q(db, std::string("SELECT ") + kPackagingColumns +
                          " FROM packagings k WHERE k.variant_id = ? AND k.removed = 0 ORDER BY k.position, k.id");
  q.bind(1, variant_id);
  nlohmann::json out = nlohmann::json::array();
  while (q.step()) out.push_back(packaging_row(q));
  return out;
}

// Does not filter on is_active, so a deactivated variant can still be fetched by its id, whereas
// product_json leaves it out of its product.
std::optional<nlohmann::json> variant_json(db::Connection& db, std::int64_t variant_id) {
  db::Statement q(db, std::string("SELECT ") + kVariantColumns + " FROM variants v WHERE v.id = ?");
  q.bind(1, variant_id);
  if (!q.step()) return std::nullopt;
  auto v = variant_row(q);
  v["packagings"] = packagings_json(db, variant_id);
  return v;
}

// The product itself may be inactive; the active filter applies to its variants and to the
// vehicles fitted to them. Packagings are queried variant by variant: a product with 4 active
// variants takes 1 + 1 + 4 + 1 = 7 queries. That is fine for one product, and the reason the full
// list goes through write_list instead.
std::optional<nlohmann::json> product_json(db::Connection& db, std::int64_t product_id) {
  db::Statement q(db, std::string("SELECT ") + kProductColumns + " FROM products p WHERE p.id = ?");
  q.bind(1, product_id);
  if (!q.step()) return std::nullopt;
  auto p = product_row(q);
  db::Statement vs(db, std::string("SELECT ") + kVariantColumns +
                           " FROM variants v WHERE v.product_id = ? AND v.is_active = 1 ORDER BY v.id");
  vs.bind(1, product_id);
  while (vs.step()) {
    auto v = variant_row(vs);
    v["packagings"] = packagings_json(db, vs.get_int("id"));
    p["variants"].push_back(std::move(v));
  }
  // DISTINCT because fitments belong to variants: a vehicle fitted to two variants of the product
  // is listed once.
  db::Statement fs(db,
                   "SELECT DISTINCT f.vehicle_id AS vehicle_id FROM fitments f JOIN variants v ON v.id = f.variant_id"
                   " WHERE v.product_id = ? AND v.is_active = 1 ORDER BY f.vehicle_id");
  fs.bind(1, product_id);
  while (fs.step()) p["fitted_vehicle_ids"].push_back(id_text(fs.get_int("vehicle_id")));
  return p;
}

namespace {

// A JSON writer for the product list: at 50 000 variants, building a DOM first costs more than the
// queries themselves.
class ListWriter {
 public:
  // The text built so far. write_list reads its size to work out offsets, and empties it after
  // each piece handed on.
  std::string out;

  void raw(std::string_view text) { out.append(text); }
  // Writes the key without escaping it, so it must be a plain name with no quote, backslash or
  // control character. The column names used as keys here meet that.
  void key(std::string_view k) {
    out += '"';
    out.append(k);
    out += "\":";
  }
  // Escapes what JSON requires and copies other bytes unchanged, so UTF-8 text goes through as it
  // is and must already be valid.
  void string(std::string_view text) {
    out += '"';
    for (char c : text) {
      // The cast matters where char is signed: the byte 0xC3 of an accented letter would be
      // negative, pass the test for being below 0x20 and index `hex` out of range.
      const auto u = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        out += '\\';
        out += c;
      } else if (u < 0x20) {
        static const char* hex = "0123456789abcdef";
        out += "\\u00";
        out += hex[u >> 4];
        out += hex[u & 15];
      } else {
        out += c;
      }
    }
    out += '"';
  }
  // Fields by their column's position, found once per cursor from its name (`Columns`): at 50,000
  // variants, finding each name again at every field was a good part of the list's build.
  void text(const db::Statement& q, int column) {
    if (const auto t = q.get_optional_text(column))
      string(*t);
    else
      raw("null");
  }
  // Ids are written between quotes, as id_text gives them on the other path: 42 becomes "42".
  void id(std::int64_t v) { string(std::to_string(v)); }
  void money(const db::Statement& q, int column) {
    if (const auto m = q.get_optional_money(column))
      string(m->to_string());
    else
      raw("null");
  }
  void boolean(const db::Statement& q, int column) { raw(q.get_int(column) != 0 ? "true" : "false"); }
  // A field and its value: `,"key":` then the column's text, money or flag.
  void text_field(std::string_view k, const db::Statement& q, int column) {
    raw(",");
    key(k);
    text(q, column);
  }
  // A text that is never null: a NULL reads as "".
  void string_field(std::string_view k, const db::Statement& q, int column) {
    raw(",");
    key(k);
    string(q.get_text(column));
  }
  void money_field(std::string_view k, const db::Statement& q, int column) {
    raw(",");
    key(k);
    money(q, column);
  }
  void flag_field(std::string_view k, const db::Statement& q, int column) {
    raw(",");
    key(k);
    boolean(q, column);
  }
};

// The positions of a cursor's columns, each found once by its name.
struct Columns {
  // Keeps a reference to the statement, which must outlive this object.
  explicit Columns(const db::Statement& q) : q_(q) {}
  int operator[](std::string_view name) const { return q_.column(name); }

 private:
  const db::Statement& q_;
};

}  // namespace

namespace {

// Starts with a space because it is glued directly after WHERE or AND. A NULL ?2 accepts every
// product type. The flag is compared with ?1, so active = false lists the inactive products alone,
// not all of them.
constexpr const char* kListWhere = " p.is_active = ?1 AND (?2 IS NULL OR p.product_type = ?2)";

// Sets ?1 and ?2 of kListWhere, so any statement that contains that text needs this call before
// its first step.
void bind_list_filter(db::Statement& s, const ProductFilter& filter) {
  s.bind(1, filter.active);
  s.bind(2, filter.product_type);
}

}  // namespace

// Counts the variants to size the buffer, then gathers the pieces of write_products_list into one
// string. The inner block ends the counting statement before the list is read.
std::string products_list_body(db::Connection& db, const ProductFilter& filter) {
  std::string body;
  {
    // About 520 bytes a variant: one allocation instead of a string doubled and copied ten times.
    db::Statement count(db, std::string("SELECT COUNT(*) AS variants FROM variants v JOIN products p ON p.id = "
                                        "v.product_id WHERE v.is_active = 1 AND") +
                                kListWhere);
    bind_list_filter(count, filter);
    count.step();
    // Room for 640 bytes a variant leaves a margin over the usual size: 50,000 variants reserve
    // 4,096 + 32,000,000 = 32,004,096 bytes. It is an estimate, not a limit: products without
    // active variants are not counted, and the string still grows if the text runs longer.
    body.reserve(4096 + static_cast<std::size_t>(count.get_int("variants")) * 640);
  }
  write_products_list(db, filter, [&](std::string_view piece) { body.append(piece); });
  return body;
}

namespace {

// The list's writer, of every product the filter takes, or only of those whose ids are in `ids`
// (a JSON array of them).
void write_list(db::Connection& db, const ProductFilter& filter, const std::string* ids,
                const std::function<void(std::string_view)>& sink, std::vector<ListPlace>* places) {
  // Each cursor names the products by the column it is ordered on, so that SQLite seeks them.
  auto where = [&](const char* product_column) {
    // ?3 appears in the SQL only when `ids` is given, and `bind` below sets it under the same
    // condition; the two tests must stay alike.
    std::string w = kListWhere;
    if (ids) w += std::string(" AND ") + product_column + " IN (SELECT value FROM json_each(?3))";
    return w;
  };
  auto bind = [&](db::Statement& s) {
    bind_list_filter(s, filter);
    if (ids) s.bind(3, *ids);
  };
  // A threshold rather than a maximum: it is tested after each complete product, so a piece runs
  // past 65,536 bytes by whatever the last product needed. The extra 16 KiB reserved below takes
  // in that overrun in ordinary cases.
  constexpr std::size_t kPiece = 64 * 1024;
  // Four cursors in product order, read side by side: products, their active variants, the
  // packagings of those variants and the vehicles fitted to them.
  db::Statement products(
      db, std::string("SELECT ") + kProductColumns + " FROM products p WHERE" + where("p.id") + " ORDER BY p.id");
  // The ORDER BY clauses are what makes the merge work. Variants must come by product and then id,
  // and packagings by the same pair before their own position; changing one order without the
  // others would leave rows unmatched.
  db::Statement variants(db, std::string("SELECT ") + kVariantColumns +
                                 " FROM variants v JOIN products p ON p.id = v.product_id"
                                 " WHERE v.is_active = 1 AND" +
                                 where("v.product_id") + " ORDER BY v.product_id, v.id");
  // Each cursor's first columns are the ones its row is matched on, read first (Statement::column).
  db::Statement packagings(db, std::string("SELECT v.product_id AS product_id, ") + kPackagingColumns +
                                   " FROM packagings k JOIN variants v ON v.id = k.variant_id"
                                   " JOIN products p ON p.id = v.product_id"
                                   " WHERE k.removed = 0 AND v.is_active = 1 AND" +
                                   where("v.product_id") + " ORDER BY v.product_id, v.id, k.position, k.id");
  db::Statement fitments(db,
                         "SELECT DISTINCT v.product_id AS product_id, f.vehicle_id AS vehicle_id FROM fitments f"
                         " JOIN variants v ON v.id = f.variant_id"
                         " JOIN products p ON p.id = v.product_id WHERE v.is_active = 1 AND" +
                             where("v.product_id") + " ORDER BY v.product_id, f.vehicle_id");
  for (auto* s : {&products, &variants, &packagings, &fitments}) bind(*s);
  // The three inner cursors are moved to their first row beforehand, since the merge compares the
  // row each one stands on. A flag turns false at the end of its cursor, and it is tested before
  // any column is read.
  bool has_variant = variants.step();
  bool has_packaging = packagings.step();
  bool has_fitment = fitments.step();

  ListWriter w;
  w.out.reserve(kPiece + 16 * 1024);
  const Columns pc(products), vc(variants), kc(packagings), fc(fitments);
  const int p_id = pc["id"], p_name = pc["name"], p_base_unit = pc["base_unit"], p_precision = pc["quantity_precision"],
            p_dimension = pc["dimension_mode"], p_type = pc["product_type"], p_weight = pc["sold_by_weight"],
            p_active = pc["is_active"], p_image = pc["image_url"];
  const std::pair<const char*, int> p_texts[] = {{"description", pc["description"]}, {"category", pc["category"]},
                                                 {"family", pc["family"]},           {"brand", pc["brand"]},
                                                 {"collection", pc["collection"]},   {"unit", pc["unit"]}};
  const int f_product = fc["product_id"], f_vehicle = fc["vehicle_id"];
  const int v_product = vc["product_id"], v_id = vc["id"], v_name = vc["name"], v_sku = vc["sku"],
            v_barcode = vc["barcode"], v_description = vc["description"], v_display = vc["display_price"],
            v_floor = vc["floor_price"], v_cost = vc["cost_price"], v_wholesale = vc["wholesale_price"],
            v_negotiable = vc["negotiable"], v_active = vc["is_active"], v_bundle = vc["is_bundle"],
            v_image = vc["image_url"], v_size = vc["size"], v_color = vc["color"];
  const int k_product = kc["product_id"], k_variant = kc["variant_id"], k_id = kc["id"], k_name = kc["name"],
            k_unit = kc["unit_label"], k_factor = kc["factor"], k_base = kc["is_base"], k_barcode = kc["barcode"],
            k_display = kc["display_price"], k_floor = kc["floor_price"], k_cost = kc["cost_price"];
  // With no matching product, this bracket and the closing one make up the whole text, [].
  w.raw("[");
  bool first_product = true;
  std::size_t sunk = 0;  // bytes handed to the sink so far
  while (products.step()) {
    const auto pid = products.get_int(p_id);
    if (!first_product) w.raw(",");
    first_product = false;
    // Taken after the comma, so that it points at the opening brace. The first product starts at
    // 1, after the bracket; if its object is 300 bytes long, the comma stands at 301 and the
    // second product starts at 302.
    const auto starts = sunk + w.out.size();
    w.raw("{");
    w.key("id");
    w.id(pid);
    w.string_field("name", products, p_name);
    for (const auto& [key, column] : p_texts) w.text_field(key, products, column);
    w.string_field("base_unit", products, p_base_unit);
    w.raw(",");
    w.key("quantity_precision");
    w.raw(std::to_string(products.get_int(p_precision)));
    w.string_field("dimension_mode", products, p_dimension);
    w.string_field("product_type", products, p_type);
    w.flag_field("sold_by_weight", products, p_weight);
    w.flag_field("is_active", products, p_active);
    w.text_field("image_url", products, p_image);
    w.raw(",");
    w.key("fitted_vehicle_ids");
    w.raw("[");
    while (has_fitment && fitments.get_int(f_product) < pid) has_fitment = fitments.step();
    // A preceding loop drops rows of products already passed. Without it, one leftover row with a
    // smaller product id would block the cursor, and every later product would get an empty array.
    // This loop then takes the current product's rows and stops on the first row of a later one,
    // which waits for its turn.
    for (bool first = true; has_fitment && fitments.get_int(f_product) == pid; first = false) {
      if (!first) w.raw(",");
      w.id(fitments.get_int(f_vehicle));
      has_fitment = fitments.step();
    }
    w.raw("],");
    w.key("variants");
    w.raw("[");
    while (has_variant && variants.get_int(v_product) < pid) has_variant = variants.step();
    for (bool first = true; has_variant && variants.get_int(v_product) == pid; first = false) {
      // Copied before the cursor moves on, because the packagings are matched against it.
      const auto vid = variants.get_int(v_id);
      if (!first) w.raw(",");
      w.raw("{");
      w.key("id");
      w.id(vid);
      w.raw(",");
      w.key("product_id");
      w.id(pid);
      w.string_field("name", variants, v_name);
      w.text_field("sku", variants, v_sku);
      w.text_field("barcode", variants, v_barcode);
      w.text_field("description", variants, v_description);
      w.money_field("display_price", variants, v_display);
      w.money_field("floor_price", variants, v_floor);
      w.money_field("cost_price", variants, v_cost);
      w.money_field("wholesale_price", variants, v_wholesale);
      w.flag_field("negotiable", variants, v_negotiable);
      w.flag_field("is_active", variants, v_active);
      w.flag_field("is_bundle", variants, v_bundle);
      w.text_field("image_url", variants, v_image);
      w.text_field("size", variants, v_size);
      w.text_field("color", variants, v_color);
      w.raw(",");
      w.key("packagings");
      w.raw("[");
      // Packagings come in (product, variant) order, like the variants.
      auto before = [&] {
        // Compares the pair, not the variant id alone, because ids need not rise from one product
        // to the next. Say product 1 has variants 2 and 9, and product 2 has variant 5: at variant
        // 5, a leftover packaging of variant 9 is not below 5, yet it is behind, and 1 < 2 shows
        // it.
        const auto kp = packagings.get_int(k_product);
        return kp < pid || (kp == pid && packagings.get_int(k_variant) < vid);
      };
      while (has_packaging && before()) has_packaging = packagings.step();
      for (bool firstk = true; has_packaging && packagings.get_int(k_variant) == vid; firstk = false) {
        if (!firstk) w.raw(",");
        w.raw("{");
        w.key("id");
        w.id(packagings.get_int(k_id));
        w.string_field("name", packagings, k_name);
        w.string_field("unit_label", packagings, k_unit);
        w.raw(",");
        w.key("factor");
        w.string(packagings.get_quantity(k_factor).to_string());
        w.flag_field("is_base", packagings, k_base);
        w.text_field("barcode", packagings, k_barcode);
        w.money_field("display_price", packagings, k_display);
        w.money_field("floor_price", packagings, k_floor);
        w.money_field("cost_price", packagings, k_cost);
        w.raw("}");
        has_packaging = packagings.step();
      }
      w.raw("]}");
      // Moves on only once the packagings are written, as the fields above read the cursor's
      // current row.
      has_variant = variants.step();
    }
    w.raw("]}");
    // `sunk` plus the buffer's size is the position in the whole text, so the length stays right
    // however many pieces went out before. The entry is added before the flush below, while both
    // numbers still describe this product's end.
    if (places) places->push_back({pid, starts, sunk + w.out.size() - starts});
    if (w.out.size() >= kPiece) {
      // The sink receives a view of the buffer, which is cleared just after, so it must use or
      // copy the bytes before it returns. Flushing between products means that no product's object
      // is split over two pieces.
      sink(w.out);
      sunk += w.out.size();
      w.out.clear();
    }
  }
  w.raw("]");
  // Called even when the last product has just been flushed; the final piece may then be the
  // closing bracket alone.
  sink(w.out);
}

}  // namespace

// Passing no ids keeps the ?3 condition out of the queries, so the filter alone decides which
// products are listed.
void write_products_list(db::Connection& db, const ProductFilter& filter,
                         const std::function<void(std::string_view)>& sink, std::vector<ListPlace>* places) {
  write_list(db, filter, nullptr, sink, places);
}

// The result follows product id order, not the order of `ids`. A repeated id gives one object, and
// an id that is unknown or refused by the filter gives none, so the caller should look products up
// in `places` rather than by index. Entries are appended to `places`, with offsets counted in the
// returned text.
std::string products_list_of(db::Connection& db, const ProductFilter& filter, const std::vector<std::int64_t>& ids,
                             std::vector<ListPlace>& places) {
  std::string array = "[";
  for (const auto id : ids) {
    // A size above 1 means that an id already follows the bracket: 7 and 12 give [7,12], and no
    // ids give [], which matches no product.
    if (array.size() > 1) array += ',';
    array += std::to_string(id);
  }
  array += ']';
  std::string body;
  write_list(
      db, filter, &array, [&](std::string_view piece) { body.append(piece); }, &places);
  return body;
}

// UNION drops repeats, so a variant whose SKU and barcode are both `code` is returned once. For
// the barcode, the NOCASE test serves the index, and the second comparison then applies the
// column's own collation. Results come lowest id first; in SQLite a limit of 0 gives none and a
// negative one sets no limit.
std::vector<std::int64_t> sellable_variants_by_code(db::Connection& db, const std::string& code, int limit) {
  // One indexed lookup per code: written as one OR, the planner read every variant in id order.
  db::Statement q(db,
                  "SELECT v.id AS id FROM (SELECT id FROM variants WHERE sku = ?1 COLLATE NOCASE AND sku <> ''"
                  " UNION SELECT id FROM variants WHERE barcode = ?1 COLLATE NOCASE AND barcode <> '' AND barcode = ?1)"
                  " AS found JOIN variants v ON v.id = found.id JOIN products p ON p.id = v.product_id"
                  " WHERE v.is_active = 1 AND p.is_active = 1 ORDER BY v.id LIMIT ?2");
  q.bind(1, code);
  q.bind(2, limit);
  std::vector<std::int64_t> out;
  while (q.step()) out.push_back(q.get_int("id"));
  return out;
}

// The revision lives in a single row with id 1; when that row is absent the answer is 0, so 0 does
// not prove that a revision was stored.
std::int64_t catalogue_revision(db::Connection& db) {
  db::Statement q(db, "SELECT revision FROM catalogue_revision WHERE id = 1");
  return q.step() ? q.get_int("revision") : 0;
}

}  // namespace zelko::catalogue
