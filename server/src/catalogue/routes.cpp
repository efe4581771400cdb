#include "catalogue/routes.hpp"

#include "catalogue/handlers.hpp"
#include "catalogue/list_cache.hpp"
#include "catalogue/pricing.hpp"
#include "catalogue/records.hpp"
#include "catalogue/rules.hpp"
#include "catalogue/vehicles.hpp"
#include "core/clock.hpp"
#include "core/json.hpp"
#include "files/records.hpp"
#include "http/body.hpp"

#include <algorithm>
#include <map>
#include <set>

namespace zelko::catalogue {

namespace {

std::optional<std::int64_t> path_id(const Request& req, const char* name = "id") {
  return http::parse_id(req.param(name));
}

bool exists(db::Connection& db, const char* sql, std::int64_t id) {
  db::Statement q(db, sql);
  q.bind(1, id);
  return q.step();
}

// ---- products --------------------------------------------------------------------------------

struct ProductKind {
  std::string product_type;
  int precision = 0;
};

std::optional<ProductKind> product_kind(db::Connection& db, std::int64_t product_id) {
  db::Statement q(db, "SELECT product_type, quantity_precision FROM products WHERE id = ?");
  q.bind(1, product_id);
  if (!q.step()) return std::nullopt;
  return ProductKind{q.get_text("product_type"), static_cast<int>(q.get_int("quantity_precision"))};
}

// The fields of a variant body, each nullopt when the body does not carry it.
struct VariantFields {
  std::optional<std::string> name;
  std::optional<std::optional<std::string>> sku, barcode, description;
  std::optional<std::optional<Money>> display_price, floor_price, cost_price, wholesale_price;
  std::optional<bool> negotiable;
};

VariantFields read_variant(BodyReader& in) {
  VariantFields f;
  f.name = in.name("name", "Le nom de la variante est obligatoire.", 120);
  f.sku = in.text("sku", 64);
  f.barcode = in.text("barcode", 64);
  f.description = in.text("description", 500);
  f.display_price = in.money("display_price");
  f.floor_price = in.money("floor_price");
  f.cost_price = in.money("cost_price");
  f.wholesale_price = in.money("wholesale_price");
  f.negotiable = in.boolean("negotiable");
  return f;
}

// Stock-only products are never sold: their display and floor prices stay 0.
void check_stock_only_prices(BodyReader& in, const std::string& product_type, const VariantFields& f,
                             Money display, Money floor) {
  if (!is_stock_only_type(product_type)) return;
  const char* text = "Un article de stock (matière première, consommable) n'a pas de prix de vente : 0 attendu.";
  if (!display.is_zero()) in.refuse("display_price", text);
  if (!floor.is_zero()) in.refuse("floor_price", text);
  (void)f;
}

Result<std::int64_t> insert_variant(db::Connection& db, std::int64_t product_id, const std::string& product_type,
                                    const nlohmann::json& body) {
  if (!body.is_object()) return field_error("variants", "Chaque variante doit être un objet JSON.");
  BodyReader in(body);
  auto f = read_variant(in);
  const Money display = f.display_price && *f.display_price ? **f.display_price : Money{};
  const Money floor = f.floor_price && *f.floor_price ? **f.floor_price : Money{};
  check_stock_only_prices(in, product_type, f, display, floor);
  if (!in.ok()) return in.error();
  const auto none = std::optional<std::string>{};
  db::Statement(db,
                "INSERT INTO variants (product_id, name, sku, barcode, description, display_price, floor_price,"
                " cost_price, wholesale_price, negotiable) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(product_id, f.name.value_or("Standard"), f.sku.value_or(none), f.barcode.value_or(none),
                f.description.value_or(none), display.cents(), floor.cents(),
                f.cost_price && *f.cost_price ? (*f.cost_price)->cents() : std::int64_t{0},
                f.wholesale_price && *f.wholesale_price ? std::optional((*f.wholesale_price)->cents())
                                                        : std::optional<std::int64_t>{},
                f.negotiable.value_or(true))
      .run();
  return db.last_insert_id();
}

constexpr std::initializer_list<const char*> kProductTypes = {"finished_good", "intermediate", "raw_material",
                                                              "consumable", "service"};
constexpr std::initializer_list<const char*> kDimensionModes = {"none", "length_m", "area_m2", "weight_kg",
                                                                "volume_m3"};

// The product fields of POST and PATCH, checked; each nullopt when absent.
struct ProductFields {
  std::optional<std::string> name, base_unit, dimension_mode, product_type;
  std::map<std::string, std::optional<std::string>> texts;  // description, category, ...
  std::optional<int> precision;
  std::optional<bool> sold_by_weight, is_active;
};

ProductFields read_product(BodyReader& in) {
  ProductFields f;
  f.name = in.name("name", "Le nom du produit est obligatoire.", 200);
  for (const char* t : {"description", "category", "family", "brand", "collection", "unit"}) {
    if (auto v = in.text(t, std::string_view(t) == "description" ? 2000 : 120)) f.texts[t] = *v;
  }
  f.base_unit = in.name("base_unit", "L'unité de stock est obligatoire.", 40);
  if (auto p = in.integer("quantity_precision")) {
    if (!*p || (**p != 0 && **p != 2 && **p != 3))
      in.refuse("quantity_precision", "La précision des quantités vaut 0, 2 ou 3.");
    else f.precision = static_cast<int>(**p);
  }
  f.dimension_mode = in.choice("dimension_mode", kDimensionModes);
  f.product_type = in.choice("product_type", kProductTypes);
  f.sold_by_weight = in.boolean("sold_by_weight");
  f.is_active = in.boolean("is_active");
  return f;
}

Result<Reply> list_products(Request& req) {
  ProductFilter filter;
  if (auto t = req.query("product_type"); t && !t->empty()) {
    bool known = false;
    for (const char* k : kProductTypes) known = known || *t == k;
    if (!known) return field_error("product_type", "Type de produit inconnu.");
    filter.product_type = *t;
  }
  if (auto a = req.query("is_active")) {
    if (*a != "true" && *a != "false") return field_error("is_active", "is_active vaut true ou false.");
    filter.active = *a == "true";
  }
  return products_list_reply(req.db(), filter, req.header("Accept-Encoding"));
}

Result<Reply> get_product(Request& req) {
  const auto id = path_id(req);
  auto p = id ? product_json(req.db(), *id) : std::nullopt;
  if (!p) return Error::not_found("Produit introuvable.");
  return Reply::json(*p);
}

Result<Reply> create_product(Request& req) {
  if (!req.body.is_object()) return not_object();
  BodyReader in(req.body);
  auto f = read_product(in);
  if (!in.has("name")) in.refuse("name", "Le nom du produit est obligatoire.");
  const auto variants = req.body.find("variants");
  if (variants == req.body.end() || !variants->is_array() || variants->size() != 1)
    in.refuse("variants", "Le produit se crée avec exactement une variante.");
  if (!in.ok()) return in.error();
  int precision = f.precision.value_or(0);
  const bool by_weight = f.sold_by_weight.value_or(false);
  if (by_weight && precision == 0) precision = 3;
  const auto type = f.product_type.value_or("finished_good");
  auto text = [&](const char* k) { return f.texts.contains(k) ? f.texts[k] : std::optional<std::string>{}; };
  db::Statement(req.db(),
                "INSERT INTO products (name, description, category, family, brand, collection, unit, base_unit,"
                " quantity_precision, dimension_mode, product_type, sold_by_weight, created_at)"
                " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(*f.name, text("description"), text("category"), text("family"), text("brand"), text("collection"),
                text("unit"), f.base_unit.value_or("piece"), precision, f.dimension_mode.value_or("none"), type,
                by_weight, iso_utc(now_seconds()))
      .run();
  const auto id = req.db().last_insert_id();
  auto v = insert_variant(req.db(), id, type, (*variants)[0]);
  if (!v) {
    // Field errors of the variant are named as the form shows them.
    Error e = v.error();
    nlohmann::json fields = nlohmann::json::object();
    for (auto& [k, msgs] : e.fields.items()) fields["variants." + k] = msgs;
    e.fields = fields;
    return e;
  }
  return Reply::json(*product_json(req.db(), id), 201);
}

Result<Reply> update_product(Request& req) {
  if (!req.body.is_object()) return not_object();
  const auto id = path_id(req);
  auto kind = id ? product_kind(req.db(), *id) : std::nullopt;
  if (!kind) return Error::not_found("Produit introuvable.");
  BodyReader in(req.body);
  auto f = read_product(in);
  // A product turned stock-only must not keep a sale price on any variant.
  if (f.product_type && is_stock_only_type(*f.product_type) && !is_stock_only_type(kind->product_type)) {
    db::Statement q(req.db(),
                    "SELECT 1 FROM variants WHERE product_id = ? AND (display_price <> 0 OR floor_price <> 0) LIMIT 1");
    q.bind(1, *id);
    if (q.step())
      in.refuse("product_type",
                "Un article de stock n'a pas de prix de vente : mettez d'abord les prix affiché et plancher à 0.");
  }
  if (!in.ok()) return in.error();

  auto set = [&](const std::string& column, auto value) {
    db::Statement(req.db(), "UPDATE products SET " + column + " = ? WHERE id = ?").bind_all(value, *id).run();
  };
  if (f.name) set("name", *f.name);
  for (auto& [k, v] : f.texts) set(k, v);
  if (f.base_unit) set("base_unit", *f.base_unit);
  if (f.dimension_mode) set("dimension_mode", *f.dimension_mode);
  if (f.product_type) set("product_type", *f.product_type);
  if (f.precision) set("quantity_precision", *f.precision);
  if (f.sold_by_weight) {
    set("sold_by_weight", *f.sold_by_weight);
    // Sold by weight means fractional quantities.
    if (*f.sold_by_weight && f.precision.value_or(kind->precision) == 0) set("quantity_precision", 3);
  }
  if (f.is_active) set("is_active", *f.is_active);
  return Reply::json(*product_json(req.db(), *id));
}

// The photo files of a product and its variants, or of one variant: they go when the rows do.
std::vector<std::int64_t> photo_files(db::Connection& db, const char* sql, std::int64_t id) {
  std::vector<std::int64_t> out;
  db::Statement q(db, sql);
  q.bind(1, id);
  while (q.step())
    if (auto file = q.get_optional_int("image_file_id")) out.push_back(*file);
  return out;
}

void delete_files(db::Connection& db, const std::vector<std::int64_t>& ids) {
  for (auto id : ids) files::delete_file(db, id);
}

Result<Reply> delete_product(Request& req) {
  const auto id = path_id(req);
  if (!id || !exists(req.db(), "SELECT 1 FROM products WHERE id = ?", *id)) return Error::not_found("Produit introuvable.");
  bool used = false;
  db::Statement vs(req.db(), "SELECT id FROM variants WHERE product_id = ?");
  vs.bind(1, *id);
  while (!used && vs.step()) used = variant_in_use(req.db(), vs.get_int("id"));
  if (used) {
    db::Statement(req.db(), "UPDATE products SET is_active = 0 WHERE id = ?").bind(1, *id).run();
    return Reply::json({{"mode", "deactivated"}});
  }
  const auto photos = photo_files(req.db(),
                                  "SELECT image_file_id FROM products WHERE id = ?1"
                                  " UNION ALL SELECT image_file_id FROM variants WHERE product_id = ?1",
                                  *id);
  db::Statement(req.db(), "DELETE FROM products WHERE id = ?").bind(1, *id).run();
  delete_files(req.db(), photos);
  return Reply::json({{"mode", "deleted"}});
}

// A new photo replaces the old one, whose file goes with it.
Result<Reply> save_photo(Request& req, const char* table, const char* missing) {
  const auto id = path_id(req);
  db::Statement cur(req.db(), std::string("SELECT image_file_id FROM ") + table + " WHERE id = ?");
  cur.bind(1, id.value_or(0));
  if (!id || !cur.step()) return Error::not_found(missing);
  const auto previous = cur.get_optional_int("image_file_id");
  auto image = files::uploaded_image(req.header("Content-Type"), req.upload);
  if (!image) return image.error();
  const auto file = files::store_file(req.db(), image->bytes, image->content_type);
  const auto url = "/api/v1/files/" + std::to_string(file);
  db::Statement(req.db(), std::string("UPDATE ") + table + " SET image_file_id = ?, image_url = ? WHERE id = ?")
      .bind_all(file, url, *id)
      .run();
  if (previous) files::delete_file(req.db(), *previous);
  return Reply::json({{"image_url", url}});
}

Result<Reply> product_photo(Request& req) { return save_photo(req, "products", "Produit introuvable."); }
Result<Reply> variant_photo(Request& req) { return save_photo(req, "variants", "Variante introuvable."); }

Result<Reply> popularity(Request& req) {
  std::optional<std::int64_t> store;
  if (auto s = req.query("store_id"); s && !s->empty()) {
    store = http::parse_id(*s);
    if (!store || !exists(req.db(), "SELECT 1 FROM stores WHERE id = ?", *store))
      return Error::not_found("Magasin introuvable.");
  }
  // A sale counts once per product, however many of its lines or units carry the product.
  db::Statement q(req.db(),
                  "SELECT v.product_id AS product_id, COUNT(DISTINCT m.reference) AS sales_count FROM stock_movements m"
                  " JOIN variants v ON v.id = m.variant_id"
                  " WHERE m.kind = 'sale' AND m.reference IS NOT NULL AND (?1 IS NULL OR m.store_id = ?1)"
                  " GROUP BY v.product_id ORDER BY sales_count DESC, v.product_id");
  q.bind(1, store);
  nlohmann::json out = nlohmann::json::array();
  while (q.step()) out.push_back({{"product_id", id_text(q.get_int("product_id"))}, {"sales_count", q.get_int("sales_count")}});
  return Reply::json(out);
}

// ---- variants --------------------------------------------------------------------------------

Result<Reply> list_variants(Request& req) {
  const auto id = path_id(req);
  if (!id || !exists(req.db(), "SELECT 1 FROM products WHERE id = ?", *id)) return Error::not_found("Produit introuvable.");
  const bool inactive = req.query("include_inactive").value_or("") == "true";
  db::Statement q(req.db(), "SELECT id FROM variants WHERE product_id = ? AND (is_active = 1 OR ?) ORDER BY id");
  q.bind_all(*id, inactive);
  nlohmann::json out = nlohmann::json::array();
  while (q.step()) out.push_back(*variant_json(req.db(), q.get_int("id")));
  return Reply::json(out);
}

Result<Reply> create_variant(Request& req) {
  const auto id = path_id(req);
  auto kind = id ? product_kind(req.db(), *id) : std::nullopt;
  if (!kind) return Error::not_found("Produit introuvable.");
  auto v = insert_variant(req.db(), *id, kind->product_type, req.body);
  if (!v) return v.error();
  return Reply::json(*variant_json(req.db(), *v), 201);
}

Result<Reply> update_variant(Request& req) {
  if (!req.body.is_object()) return not_object();
  const auto id = path_id(req);
  db::Statement cur(req.db(),
                    "SELECT p.product_type AS product_type, p.is_active AS product_active, v.display_price AS display_price,"
                    " v.floor_price AS floor_price FROM variants v"
                    " JOIN products p ON p.id = v.product_id WHERE v.id = ?");
  cur.bind(1, id.value_or(0));
  if (!id || !cur.step()) return Error::not_found("Variante introuvable.");
  const auto product_type = cur.get_text("product_type");
  const bool product_active = cur.get_bool("product_active");
  BodyReader in(req.body);
  auto f = read_variant(in);
  const auto is_active = in.boolean("is_active");
  if (f.display_price && !*f.display_price) in.refuse("display_price", "Le prix affiché est obligatoire.");
  if (f.floor_price && !*f.floor_price) in.refuse("floor_price", "Le prix plancher est obligatoire.");
  const Money display = f.display_price && *f.display_price ? **f.display_price : cur.get_money("display_price");
  const Money floor = f.floor_price && *f.floor_price ? **f.floor_price : cur.get_money("floor_price");
  check_stock_only_prices(in, product_type, f, display, floor);
  if (is_active && *is_active && !product_active)
    in.refuse("is_active", "Le produit est inactif : réactivez d'abord le produit.");
  if (!in.ok()) return in.error();

  auto set = [&](const char* column, auto value) {
    db::Statement(req.db(), std::string("UPDATE variants SET ") + column + " = ? WHERE id = ?").bind_all(value, *id).run();
  };
  if (f.name) set("name", *f.name);
  if (f.sku) set("sku", *f.sku);
  if (f.barcode) set("barcode", *f.barcode);
  if (f.description) set("description", *f.description);
  if (f.display_price) set("display_price", display.cents());
  if (f.floor_price) set("floor_price", floor.cents());
  if (f.cost_price) set("cost_price", *f.cost_price ? (*f.cost_price)->cents() : std::int64_t{0});
  if (f.wholesale_price)
    set("wholesale_price", *f.wholesale_price ? std::optional((*f.wholesale_price)->cents()) : std::optional<std::int64_t>{});
  if (f.negotiable) set("negotiable", *f.negotiable);
  if (is_active) set("is_active", *is_active);
  return Reply::json(*variant_json(req.db(), *id));
}

Result<Reply> delete_variant(Request& req) {
  const auto id = path_id(req);
  if (!id || !exists(req.db(), "SELECT 1 FROM variants WHERE id = ?", *id)) return Error::not_found("Variante introuvable.");
  if (variant_in_use(req.db(), *id)) {
    db::Statement(req.db(), "UPDATE variants SET is_active = 0 WHERE id = ?").bind(1, *id).run();
    return Reply::json({{"mode", "deactivated"}});
  }
  const auto photos = photo_files(req.db(), "SELECT image_file_id FROM variants WHERE id = ?", *id);
  db::Statement(req.db(), "DELETE FROM variants WHERE id = ?").bind(1, *id).run();
  delete_files(req.db(), photos);
  return Reply::json({{"mode", "deleted"}});
}

Result<Reply> move_variant(Request& req) {
  if (!req.body.is_object()) return not_object();
  const auto id = path_id(req);
  db::Statement cur(req.db(),
                    "SELECT v.product_id AS product_id, p.base_unit AS base_unit FROM variants v"
                    " JOIN products p ON p.id = v.product_id WHERE v.id = ?");
  cur.bind(1, id.value_or(0));
  if (!id || !cur.step()) return Error::not_found("Variante introuvable.");
  const auto from_product = cur.get_int("product_id");
  const auto unit = cur.get_text("base_unit");
  BodyReader in(req.body);
  const auto target = http::id_field(req.body, "target_product_id");
  if (!target) in.refuse("target_product_id", "Choisissez le produit de destination.");
  const auto new_name = in.text("new_name", 120);
  if (!in.ok()) return in.error();
  db::Statement t(req.db(), "SELECT base_unit FROM products WHERE id = ?");
  t.bind(1, *target);
  if (!t.step()) return Error::not_found("Produit de destination introuvable.");
  if (*target == from_product) return field_error("target_product_id", "La variante est déjà dans ce produit.");
  if (t.get_text("base_unit") != unit)
    return field_error("target_product_id", "Les deux produits doivent avoir la même unité de stock (" + unit + ").");
  db::Statement(req.db(), "UPDATE variants SET product_id = ? WHERE id = ?").bind_all(*target, *id).run();
  if (new_name && *new_name) db::Statement(req.db(), "UPDATE variants SET name = ? WHERE id = ?").bind_all(**new_name, *id).run();
  // A product left without an active variant is of no use at the till or in the lists.
  db::Statement left(req.db(), "SELECT 1 FROM variants WHERE product_id = ? AND is_active = 1");
  left.bind(1, from_product);
  if (!left.step()) db::Statement(req.db(), "UPDATE products SET is_active = 0 WHERE id = ?").bind(1, from_product).run();
  return Reply::json({{"product_id", id_text(*target)}});
}

std::vector<std::string> string_list(BodyReader& in, const nlohmann::json& body, const char* name) {
  std::vector<std::string> out;
  auto it = body.find(name);
  if (it == body.end() || it->is_null()) return out;
  if (!it->is_array()) {
    in.refuse(name, "Une liste de textes est attendue.");
    return out;
  }
  for (const auto& v : *it) {
    if (!v.is_string()) {
      in.refuse(name, "Une liste de textes est attendue.");
      return {};
    }
    auto t = http::trim(v.get<std::string>());
    if (t.empty()) continue;
    if (http::char_count(t) > 60) in.refuse(name, "Une valeur dépasse 60 caractères.");
    if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(std::move(t));
  }
  return out;
}

Result<Reply> variant_grid(Request& req) {
  if (!req.body.is_object()) return not_object();
  const auto id = path_id(req);
  auto kind = id ? product_kind(req.db(), *id) : std::nullopt;
  if (!kind) return Error::not_found("Produit introuvable.");
  BodyReader in(req.body);
  const auto sizes = string_list(in, req.body, "sizes");
  const auto colors = string_list(in, req.body, "colors");
  if (in.ok() && sizes.empty() && colors.empty()) in.refuse("sizes", "Donnez au moins une taille ou une couleur.");
  if (sizes.size() * std::max<std::size_t>(colors.size(), 1) > 500) in.refuse("sizes", "Trop de combinaisons (500 au plus).");
  const auto prefix = in.text("sku_prefix", 30);
  // The prices are those of the variant body; the grid sends them for every new variant.
  nlohmann::json base = nlohmann::json::object();
  for (const char* k : {"display_price", "floor_price", "cost_price", "negotiable"})
    if (req.body.contains(k)) base[k] = req.body[k];
  if (!in.ok()) return in.error();

  std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> combos;
  if (!sizes.empty() && !colors.empty()) {
    for (const auto& s : sizes)
      for (const auto& c : colors) combos.emplace_back(s, c);
  } else {
    for (const auto& s : sizes) combos.emplace_back(s, std::nullopt);
    for (const auto& c : colors) combos.emplace_back(std::nullopt, c);
  }
  nlohmann::json created = nlohmann::json::array(), skipped = nlohmann::json::array();
  for (const auto& [size, color] : combos) {
    std::string name = size && color ? *size + " / " + *color : size ? *size : *color;
    db::Statement same(req.db(),
                       "SELECT 1 FROM variants WHERE product_id = ? AND ((size IS ? AND color IS ?) OR name = ?)");
    same.bind_all(*id, size, color, name);
    if (same.step()) {
      skipped.push_back(name);
      continue;
    }
    nlohmann::json body = base;
    body["name"] = name;
    if (prefix && *prefix) {
      std::vector<std::string> values;
      if (size) values.push_back(*size);
      if (color) values.push_back(*color);
      body["sku"] = grid_sku(**prefix, values);
    }
    auto v = insert_variant(req.db(), *id, kind->product_type, body);
    if (!v) return v.error();
    db::Statement(req.db(), "UPDATE variants SET size = ?, color = ? WHERE id = ?").bind_all(size, color, *v).run();
    created.push_back(name);
  }
  return Reply::json({{"created", created}, {"skipped", skipped}});
}

// ---- packagings and tiers ------------------------------------------------------------------------

Result<Reply> get_packagings(Request& req) {
  const auto id = path_id(req);
  if (!id || !exists(req.db(), "SELECT 1 FROM variants WHERE id = ?", *id)) return Error::not_found("Variante introuvable.");
  return Reply::json(packagings_json(req.db(), *id));
}

Result<Reply> put_packagings(Request& req) {
  if (!req.body.is_object()) return not_object();
  const auto id = path_id(req);
  if (!id || !exists(req.db(), "SELECT 1 FROM variants WHERE id = ?", *id)) return Error::not_found("Variante introuvable.");
  auto list = req.body.find("packagings");
  if (list == req.body.end() || !list->is_array())
    return field_error("packagings", "La liste des conditionnements est attendue.");
  struct Row {
    std::string name, unit_label;
    Quantity factor;
    bool is_base = false;
    std::optional<std::string> barcode;
    std::optional<Money> display, floor, cost;
  };
  std::vector<Row> rows;
  BodyReader all(req.body);
  for (std::size_t i = 0; i < list->size(); ++i) {
    const auto& item = (*list)[i];
    const std::string at = "packagings." + std::to_string(i) + ".";
    if (!item.is_object()) {
      all.refuse("packagings", "Chaque conditionnement doit être un objet JSON.");
      continue;
    }
    BodyReader in(item);
    Row r;
    auto name = in.name("name", "Le nom du conditionnement est obligatoire.", 80);
    if (!in.has("name")) in.refuse("name", "Le nom du conditionnement est obligatoire.");
    auto label = in.text("unit_label", 40);
    auto factor = in.quantity("factor");
    if (!in.has("factor")) in.refuse("factor", "Le facteur est obligatoire.");
    else if (factor && factor->milli() <= 0) in.refuse("factor", "Le facteur doit être supérieur à 0.");
    auto base = in.boolean("is_base");
    auto barcode = in.text("barcode", 64);
    auto display = in.money("display_price");
    auto floor = in.money("floor_price");
    auto cost = in.money("cost_price");
    if (!in.ok()) {
      Error e = in.error();
      for (auto& [k, msgs] : e.fields.items())
        for (const auto& m : msgs) all.refuse(at + k, m.get<std::string>());
      continue;
    }
    r.name = *name;
    r.unit_label = label && *label ? **label : r.name;
    r.factor = *factor;
    r.is_base = base.value_or(false);
    r.barcode = barcode.value_or(std::nullopt);
    r.display = display.value_or(std::nullopt);
    r.floor = floor.value_or(std::nullopt);
    r.cost = cost.value_or(std::nullopt);
    rows.push_back(std::move(r));
  }
  if (!all.ok()) return all.error();
  db::Statement(req.db(), "DELETE FROM packagings WHERE variant_id = ?").bind(1, *id).run();
  db::Statement ins(req.db(),
                    "INSERT INTO packagings (variant_id, position, name, unit_label, factor, is_base, barcode,"
                    " display_price, floor_price, cost_price) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  auto cents = [](const std::optional<Money>& m) { return m ? std::optional(m->cents()) : std::optional<std::int64_t>{}; };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& r = rows[i];
    ins.bind_all(*id, static_cast<std::int64_t>(i), r.name, r.unit_label, r.factor.milli(), r.is_base, r.barcode,
                 cents(r.display), cents(r.floor), cents(r.cost));
    ins.run();
    ins.reset();
  }
  return Reply::json(packagings_json(req.db(), *id));
}

nlohmann::json tiers_json(db::Connection& db, std::int64_t variant_id) {
  db::Statement q(db, "SELECT min_quantity, unit_price FROM price_tiers WHERE variant_id = ? ORDER BY min_quantity");
  q.bind(1, variant_id);
  nlohmann::json out = nlohmann::json::array();
  while (q.step()) {
    const auto milli = q.get_int("min_quantity");
    nlohmann::json min = milli % 1000 == 0 ? nlohmann::json(milli / 1000) : nlohmann::json(static_cast<double>(milli) / 1000.0);
    out.push_back({{"min_quantity", min}, {"unit_price", q.get_money("unit_price").to_string()}});
  }
  return out;
}

Result<Reply> get_tiers(Request& req) {
  const auto id = path_id(req);
  if (!id || !exists(req.db(), "SELECT 1 FROM variants WHERE id = ?", *id)) return Error::not_found("Variante introuvable.");
  return Reply::json(tiers_json(req.db(), *id));
}

Result<Reply> put_tiers(Request& req) {
  if (!req.body.is_object()) return not_object();
  const auto id = path_id(req);
  if (!id || !exists(req.db(), "SELECT 1 FROM variants WHERE id = ?", *id)) return Error::not_found("Variante introuvable.");
  auto list = req.body.find("tiers");
  if (list == req.body.end() || !list->is_array()) return field_error("tiers", "La liste des paliers est attendue.");
  BodyReader all(req.body);
  std::vector<std::pair<Quantity, Money>> rows;
  std::set<std::int64_t> minima;
  for (std::size_t i = 0; i < list->size(); ++i) {
    const auto& item = (*list)[i];
    const std::string at = "tiers." + std::to_string(i) + ".";
    if (!item.is_object()) {
      all.refuse("tiers", "Chaque palier doit être un objet JSON.");
      continue;
    }
    BodyReader in(item);
    auto min = in.quantity("min_quantity");
    if (!in.has("min_quantity")) in.refuse("min_quantity", "La quantité minimale est obligatoire.");
    else if (min && min->milli() <= 0) in.refuse("min_quantity", "La quantité minimale doit être supérieure à 0.");
    else if (min && !minima.insert(min->milli()).second) in.refuse("min_quantity", "Deux paliers ont la même quantité minimale.");
    auto price = in.money("unit_price");
    if (!in.has("unit_price") || (price && !*price)) in.refuse("unit_price", "Le prix du palier est obligatoire.");
    if (!in.ok()) {
      Error e = in.error();
      for (auto& [k, msgs] : e.fields.items())
        for (const auto& m : msgs) all.refuse(at + k, m.get<std::string>());
      continue;
    }
    rows.emplace_back(*min, **price);
  }
  if (!all.ok()) return all.error();
  db::Statement(req.db(), "DELETE FROM price_tiers WHERE variant_id = ?").bind(1, *id).run();
  db::Statement ins(req.db(), "INSERT INTO price_tiers (variant_id, min_quantity, unit_price) VALUES (?, ?, ?)");
  for (const auto& [min, price] : rows) {
    ins.bind_all(*id, min.milli(), price.cents());
    ins.run();
    ins.reset();
  }
  return Reply::json(tiers_json(req.db(), *id));
}

// ---- packs -----------------------------------------------------------------------------------------

Result<Reply> get_bundle_items(Request& req) {
  const auto id = path_id(req);
  if (!id || !exists(req.db(), "SELECT 1 FROM variants WHERE id = ?", *id)) return Error::not_found("Variante introuvable.");
  db::Statement q(req.db(),
                  "SELECT b.id AS id, b.component_variant_id AS component_variant_id, p.name || ' — ' || v.name AS component_name,"
                  " v.sku AS sku, b.quantity AS quantity, v.display_price AS display_price"
                  " FROM bundle_items b JOIN variants v ON v.id = b.component_variant_id"
                  " JOIN products p ON p.id = v.product_id WHERE b.bundle_variant_id = ? ORDER BY b.id");
  q.bind(1, *id);
  nlohmann::json out = nlohmann::json::array();
  while (q.step())
    out.push_back({{"id", id_text(q.get_int("id"))},
                   {"component_variant_id", id_text(q.get_int("component_variant_id"))},
                   {"component_name", q.get_text("component_name")},
                   {"component_sku", text_or_null(q.get_optional_text("sku"))},
                   {"quantity", q.get_int("quantity")},
                   {"component_display_price", q.get_money("display_price").to_string()}});
  return Reply::json(out);
}

Result<Reply> add_bundle_item(Request& req) {
  if (!req.body.is_object()) return not_object();
  const auto id = path_id(req);
  if (!id || !exists(req.db(), "SELECT 1 FROM variants WHERE id = ?", *id)) return Error::not_found("Variante introuvable.");
  BodyReader in(req.body);
  const auto component = http::id_field(req.body, "component_variant_id");
  if (!component) in.refuse("component_variant_id", "Choisissez l'article à mettre dans le pack.");
  auto qty = in.integer("quantity");
  if (!in.has("quantity") || (qty && (!*qty || **qty < 1))) in.refuse("quantity", "La quantité est un entier d'au moins 1.");
  if (!in.ok()) return in.error();
  if (!exists(req.db(), "SELECT 1 FROM variants WHERE id = ? AND is_active = 1", *component))
    return Error::not_found("Article du pack introuvable.");
  const bool cycle = makes_cycle(*id, *component, [&](std::int64_t v) {
    std::vector<std::int64_t> next;
    db::Statement q(req.db(), "SELECT component_variant_id FROM bundle_items WHERE bundle_variant_id = ?");
    q.bind(1, v);
    while (q.step()) next.push_back(q.get_int("component_variant_id"));
    return next;
  });
  if (cycle)
    return field_error("component_variant_id", "Un pack ne peut pas se contenir lui-même, même à travers un autre pack.");
  db::Statement dup(req.db(), "SELECT 1 FROM bundle_items WHERE bundle_variant_id = ? AND component_variant_id = ?");
  dup.bind_all(*id, *component);
  if (dup.step()) return Error::conflict("Cet article est déjà dans le pack.");
  db::Statement(req.db(), "INSERT INTO bundle_items (bundle_variant_id, component_variant_id, quantity) VALUES (?, ?, ?)")
      .bind_all(*id, *component, **qty)
      .run();
  db::Statement(req.db(), "UPDATE variants SET is_bundle = 1 WHERE id = ?").bind(1, *id).run();
  return Reply::json({{"id", id_text(req.db().last_insert_id())}}, 201);
}

Result<Reply> delete_bundle_item(Request& req) {
  const auto id = path_id(req);
  const auto item = path_id(req, "itemId");
  db::Statement q(req.db(), "SELECT 1 FROM bundle_items WHERE id = ? AND bundle_variant_id = ?");
  q.bind_all(item.value_or(0), id.value_or(0));
  if (!id || !item || !q.step()) return Error::not_found("Élément du pack introuvable.");
  db::Statement(req.db(), "DELETE FROM bundle_items WHERE id = ?").bind(1, *item).run();
  db::Statement(req.db(),
                "UPDATE variants SET is_bundle = EXISTS (SELECT 1 FROM bundle_items WHERE bundle_variant_id = ?1)"
                " WHERE id = ?1")
      .bind(1, *id)
      .run();
  return Reply::no_content();
}

// ---- vehicles and fitments ---------------------------------------------------------------------------

std::optional<VehicleFields> read_vehicle(BodyReader& in) {
  VehicleFields v;
  auto make = in.name("make", "La marque est obligatoire.", 60);
  if (!in.has("make")) in.refuse("make", "La marque est obligatoire.");
  auto model = in.name("model", "Le modèle est obligatoire.", 60);
  if (!in.has("model")) in.refuse("model", "Le modèle est obligatoire.");
  auto from = in.integer("year_from");
  auto to = in.integer("year_to");
  auto trim = in.text("trim", 80);
  auto year_ok = [](std::optional<std::int64_t> y) { return !y || (*y >= 1900 && *y <= 2100); };
  if (from && !year_ok(*from)) in.refuse("year_from", "Année invalide.");
  if (to && !year_ok(*to)) in.refuse("year_to", "Année invalide.");
  if (from && to && *from && *to && **from > **to) in.refuse("year_to", "L'année de fin précède l'année de début.");
  if (!in.ok()) return std::nullopt;
  v.make = *make;
  v.model = *model;
  v.year_from = from.value_or(std::nullopt);
  v.year_to = to.value_or(std::nullopt);
  v.trim = trim.value_or(std::nullopt);
  return v;
}

constexpr const char* kVehicleLabel = "make, model, year_from, year_to, trim";

std::string label_of(const db::Statement& q) {
  return vehicle_label(q.get_text("make"), q.get_text("model"), q.get_optional_int("year_from"),
                       q.get_optional_int("year_to"), q.get_optional_text("trim"));
}

Result<Reply> list_vehicles(Request& req) {
  db::Statement q(req.db(), std::string("SELECT id, ") + kVehicleLabel +
                              " FROM vehicles WHERE is_active = 1 ORDER BY make COLLATE NOCASE, model COLLATE NOCASE, year_from, id");
  nlohmann::json out = nlohmann::json::array();
  while (q.step()) out.push_back({{"id", id_text(q.get_int("id"))}, {"label", label_of(q)}});
  return Reply::json(out);
}

Result<Reply> create_vehicle(Request& req) {
  if (!req.body.is_object()) return not_object();
  BodyReader in(req.body);
  auto v = read_vehicle(in);
  if (!v) return in.error();
  const auto id = insert_vehicle(req.db(), *v);
  return Reply::json({{"id", id_text(id)}, {"label", vehicle_label(v->make, v->model, v->year_from, v->year_to, v->trim)}}, 201);
}

Result<Reply> delete_vehicle(Request& req) {
  const auto id = path_id(req);
  if (!id || !exists(req.db(), "SELECT 1 FROM vehicles WHERE id = ? AND is_active = 1", *id))
    return Error::not_found("Véhicule introuvable.");
  // Its fitments go with it; a vehicle is only a label for them.
  db::Statement(req.db(), "DELETE FROM fitments WHERE vehicle_id = ?").bind(1, *id).run();
  db::Statement(req.db(), "DELETE FROM vehicles WHERE id = ?").bind(1, *id).run();
  return Reply::no_content();
}

Result<Reply> vehicle_parts(Request& req) {
  const auto id = path_id(req);
  if (!id || !exists(req.db(), "SELECT 1 FROM vehicles WHERE id = ?", *id)) return Error::not_found("Véhicule introuvable.");
  db::Statement q(req.db(),
                  "SELECT v.id AS variant_id, p.name AS product_name, v.name AS name, v.sku AS sku,"
                  " v.display_price AS display_price FROM fitments f JOIN variants v ON v.id = f.variant_id"
                  " JOIN products p ON p.id = v.product_id WHERE f.vehicle_id = ? AND v.is_active = 1 AND p.is_active = 1"
                  " ORDER BY p.name COLLATE NOCASE, v.id");
  q.bind(1, *id);
  nlohmann::json out = nlohmann::json::array();
  while (q.step())
    out.push_back({{"variant_id", id_text(q.get_int("variant_id"))},
                   {"product_name", q.get_text("product_name")},
                   {"name", q.get_text("name")},
                   {"sku", text_or_null(q.get_optional_text("sku"))},
                   {"display_price", q.get_money("display_price").to_string()}});
  return Reply::json(out);
}

Result<Reply> list_fitments(Request& req) {
  const auto id = path_id(req);
  if (!id || !exists(req.db(), "SELECT 1 FROM variants WHERE id = ?", *id)) return Error::not_found("Variante introuvable.");
  db::Statement q(req.db(), std::string("SELECT f.id AS id, f.vehicle_id AS vehicle_id, f.note AS note, ") + kVehicleLabel +
                              " FROM fitments f JOIN vehicles ON vehicles.id = f.vehicle_id WHERE f.variant_id = ? ORDER BY f.id");
  q.bind(1, *id);
  nlohmann::json out = nlohmann::json::array();
  while (q.step())
    out.push_back({{"id", id_text(q.get_int("id"))},
                   {"vehicle_id", id_text(q.get_int("vehicle_id"))},
                   {"note", text_or_null(q.get_optional_text("note"))},
                   {"vehicle_label", label_of(q)}});
  return Reply::json(out);
}

Result<Reply> add_fitment(Request& req) {
  if (!req.body.is_object()) return not_object();
  const auto id = path_id(req);
  if (!id || !exists(req.db(), "SELECT 1 FROM variants WHERE id = ?", *id)) return Error::not_found("Variante introuvable.");
  BodyReader in(req.body);
  auto note = in.text("note", 200);
  std::int64_t vehicle = 0;
  if (req.body.contains("vehicle_id") && !req.body["vehicle_id"].is_null()) {
    auto v = http::id_field(req.body, "vehicle_id");
    if (!v) in.refuse("vehicle_id", "Véhicule invalide.");
    if (!in.ok()) return in.error();
    if (!exists(req.db(), "SELECT 1 FROM vehicles WHERE id = ? AND is_active = 1", *v)) return Error::not_found("Véhicule introuvable.");
    vehicle = *v;
  } else {
    auto v = read_vehicle(in);
    if (!v) return in.error();
    vehicle = insert_vehicle(req.db(), *v);
  }
  if (!in.ok()) return in.error();
  db::Statement dup(req.db(), "SELECT 1 FROM fitments WHERE variant_id = ? AND vehicle_id = ?");
  dup.bind_all(*id, vehicle);
  if (dup.step()) return Error::conflict("Cet article est déjà déclaré compatible avec ce véhicule.");
  db::Statement(req.db(), "INSERT INTO fitments (variant_id, vehicle_id, note) VALUES (?, ?, ?)")
      .bind_all(*id, vehicle, note.value_or(std::nullopt))
      .run();
  return Reply::json({{"id", id_text(req.db().last_insert_id())}}, 201);
}

Result<Reply> delete_fitment(Request& req) {
  const auto id = path_id(req);
  const auto fitment = path_id(req, "fitmentId");
  db::Statement q(req.db(), "SELECT 1 FROM fitments WHERE id = ? AND variant_id = ?");
  q.bind_all(fitment.value_or(0), id.value_or(0));
  if (!id || !fitment || !q.step()) return Error::not_found("Compatibilité introuvable.");
  db::Statement(req.db(), "DELETE FROM fitments WHERE id = ?").bind(1, *fitment).run();
  return Reply::no_content();
}

// ---- reference lists ---------------------------------------------------------------------------------

struct RefList {
  const char* list;
  const char* column;  // the product column that names its entries
  const char* label;
};
constexpr RefList kRefLists[] = {
    {"categories", "category", "Cette catégorie"}, {"families", "family", "Cette famille"},
    {"brands", "brand", "Cette marque"},            {"units", "unit", "Cette unité"},
    {"collections", "collection", "Cette collection"},
};

const RefList* ref_list(const std::string& name) {
  for (const auto& l : kRefLists)
    if (name == l.list) return &l;
  return nullptr;
}

Result<Reply> list_refs(Request& req) {
  const auto* l = ref_list(req.param("list"));
  if (!l) return Error::not_found("Ressource introuvable.");
  db::Statement q(req.db(), "SELECT id, name, description FROM catalogue_refs WHERE list = ? ORDER BY name COLLATE NOCASE");
  q.bind(1, l->list);
  nlohmann::json out = nlohmann::json::array();
  while (q.step()) out.push_back({{"id", id_text(q.get_int("id"))},
                                  {"name", q.get_text("name")},
                                  {"description", text_or_null(q.get_optional_text("description"))}});
  return Reply::json(out);
}

Result<Reply> save_ref(Request& req, const RefList& l, std::optional<std::int64_t> id) {
  if (!req.body.is_object()) return not_object();
  BodyReader in(req.body);
  auto name = in.name("name", "Le nom est obligatoire.", 120);
  if (!in.has("name")) in.refuse("name", "Le nom est obligatoire.");
  auto description = in.text("description", 500);
  if (!in.ok()) return in.error();
  db::Statement dup(req.db(), "SELECT 1 FROM catalogue_refs WHERE list = ? AND name = ? COLLATE NOCASE AND id IS NOT ?");
  dup.bind_all(std::string(l.list), *name, id);
  if (dup.step()) return Error::conflict(std::string(l.label) + " existe déjà.").field("name", std::string(l.label) + " existe déjà.");
  if (!id) {
    db::Statement(req.db(), "INSERT INTO catalogue_refs (list, name, description) VALUES (?, ?, ?)")
        .bind_all(std::string(l.list), *name, description.value_or(std::nullopt))
        .run();
    return Reply::json({{"id", id_text(req.db().last_insert_id())}, {"name", *name}}, 201);
  }
  // Products name their entries: a renamed entry renames them too.
  db::Statement old(req.db(), "SELECT name FROM catalogue_refs WHERE id = ?");
  old.bind(1, *id);
  old.step();
  const auto previous = old.get_text("name");
  db::Statement(req.db(), std::string("UPDATE products SET ") + l.column + " = ? WHERE " + l.column + " = ?")
      .bind_all(*name, previous)
      .run();
  db::Statement(req.db(), "UPDATE catalogue_refs SET name = ?, description = ? WHERE id = ?")
      .bind_all(*name, description.value_or(std::nullopt), *id)
      .run();
  return Reply::json({{"id", id_text(*id)}, {"name", *name}});
}

Result<Reply> create_ref(Request& req) {
  const auto* l = ref_list(req.param("list"));
  if (!l) return Error::not_found("Ressource introuvable.");
  return save_ref(req, *l, std::nullopt);
}

Result<Reply> update_ref(Request& req) {
  const auto* l = ref_list(req.param("list"));
  const auto id = path_id(req);
  db::Statement q(req.db(), "SELECT 1 FROM catalogue_refs WHERE id = ? AND list = ?");
  q.bind_all(id.value_or(0), std::string(l ? l->list : ""));
  if (!l || !id || !q.step()) return Error::not_found("Entrée introuvable.");
  return save_ref(req, *l, id);
}

Result<Reply> delete_ref(Request& req) {
  const auto* l = ref_list(req.param("list"));
  const auto id = path_id(req);
  db::Statement q(req.db(), "SELECT 1 FROM catalogue_refs WHERE id = ? AND list = ?");
  q.bind_all(id.value_or(0), std::string(l ? l->list : ""));
  if (!l || !id || !q.step()) return Error::not_found("Entrée introuvable.");
  // Products keep the name as free text.
  db::Statement(req.db(), "DELETE FROM catalogue_refs WHERE id = ?").bind(1, *id).run();
  return Reply::no_content();
}

// ---- merge ---------------------------------------------------------------------------------------

Result<Reply> merge(Request& req) {
  if (!req.body.is_object()) return not_object();
  BodyReader in(req.body);
  const auto source = http::id_field(req.body, "source_variant_id");
  const auto target = http::id_field(req.body, "target_variant_id");
  if (!source) in.refuse("source_variant_id", "Choisissez la variante à fusionner.");
  if (!target) in.refuse("target_variant_id", "Choisissez la variante à garder.");
  auto factor = in.quantity("factor");
  if (!in.has("factor")) in.refuse("factor", "Le facteur est obligatoire.");
  else if (factor && factor->milli() <= 0) in.refuse("factor", "Le facteur doit être supérieur à 0.");
  auto note = in.text("note", 150);
  if (source && target && *source == *target) in.refuse("target_variant_id", "Une variante ne fusionne pas avec elle-même.");
  if (!in.ok()) return in.error();
  if (!exists(req.db(), "SELECT 1 FROM variants WHERE id = ?", *source)) return Error::not_found("Variante à fusionner introuvable.");
  if (!exists(req.db(), "SELECT 1 FROM variants WHERE id = ? AND is_active = 1", *target))
    return Error::not_found("Variante à garder introuvable ou inactive.");

  const auto now = iso_utc(now_seconds());
  const std::int64_t user = req.user_id();
  const auto note_text = note.value_or(std::nullopt);
  nlohmann::json moved = nlohmann::json::array();
  db::Statement levels(req.db(), "SELECT store_id, quantity FROM stock_levels WHERE variant_id = ? AND quantity <> 0 ORDER BY store_id");
  levels.bind(1, *source);
  std::vector<std::pair<std::int64_t, std::int64_t>> rows;
  while (levels.step()) rows.emplace_back(levels.get_int("store_id"), levels.get_int("quantity"));
  db::Statement move(req.db(),
                     "INSERT INTO stock_movements (store_id, variant_id, kind, quantity, reference, note, user_id, created_at)"
                     " VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  for (const auto& [store, qty] : rows) {
    __extension__ typedef __int128 wide;
    const wide product = static_cast<wide>(qty) * factor->milli();
    const auto credited = static_cast<std::int64_t>((product + (product >= 0 ? 500 : -500)) / 1000);
    db::Statement(req.db(), "UPDATE stock_levels SET quantity = 0 WHERE variant_id = ? AND store_id = ?").bind_all(*source, store).run();
    db::Statement(req.db(),
                  "INSERT INTO stock_levels (store_id, variant_id, quantity) VALUES (?, ?, ?)"
                  " ON CONFLICT (store_id, variant_id) DO UPDATE SET quantity = quantity + excluded.quantity")
        .bind_all(store, *target, credited)
        .run();
    const auto reference = "fusion " + id_text(*source) + " → " + id_text(*target);
    move.bind_all(store, *source, "merge_out", -qty, reference, note_text, user, now);
    move.run();
    move.reset();
    move.bind_all(store, *target, "merge_in", credited, reference, note_text, user, now);
    move.run();
    move.reset();
    moved.push_back({{"store_id", id_text(store)}, {"source_qty", Quantity::from_milli(qty).to_string()},
                     {"target_qty", Quantity::from_milli(credited).to_string()}});
  }
  db::Statement(req.db(), "UPDATE variants SET is_active = 0 WHERE id = ?").bind(1, *source).run();
  return Reply::json({{"moved", moved}});
}

// ---- the price of one line (test control) --------------------------------------------------------------

Result<Reply> price_line_control(Request& req) {
  if (!req.body.is_object()) return not_object();
  BodyReader in(req.body);
  LineRequest r;
  const auto variant = http::id_field(req.body, "variant_id");
  if (!variant) in.refuse("variant_id", "Article manquant.");
  auto qty = in.quantity("quantity");
  if (!in.has("quantity")) in.refuse("quantity", "La quantité est obligatoire.");
  if (req.body.contains("packaging_id") && !req.body["packaging_id"].is_null()) {
    r.packaging_id = http::id_field(req.body, "packaging_id");
    if (!r.packaging_id) in.refuse("packaging_id", "Conditionnement invalide.");
  }
  auto negotiated = in.money("negotiated_price");
  r.wholesale = in.boolean("wholesale").value_or(false);
  if (auto at = in.text("at", 40); at && *at) {
    auto n = normalise_date_time(**at);
    if (!n) in.refuse("at", "Date invalide.");
    else r.now = *n;
  }
  if (!in.ok()) return in.error();
  r.variant_id = *variant;
  r.quantity = *qty;
  r.negotiated_price = negotiated.value_or(std::nullopt);
  const auto& who = *req.principal;
  r.may_negotiate = who.role == Role::Admin ||
                    std::find(who.permissions.begin(), who.permissions.end(), "pos.discount") != who.permissions.end();
  r.floor_approved = who.role == Role::Manager || who.role == Role::Admin;
  auto price = price_sale_line(req.db(), r);
  if (!price) return price.error();
  return Reply::json(line_price_json(*price));
}

}  // namespace

bool variant_in_use(db::Connection& db, std::int64_t variant_id) {
  db::Statement q(db,
                  "SELECT EXISTS (SELECT 1 FROM stock_movements WHERE variant_id = ?1)"
                  " OR EXISTS (SELECT 1 FROM stock_levels WHERE variant_id = ?1 AND quantity <> 0)"
                  " OR EXISTS (SELECT 1 FROM bundle_items WHERE component_variant_id = ?1) AS used");
  q.bind(1, variant_id);
  q.step();
  return q.get_bool("used");
}

std::vector<http::Route> routes() {
  return {
      {Method::Get, "/api/v1/catalogue/products", list_products, kStaff, Mode::Read},
      {Method::Post, "/api/v1/catalogue/products", create_product, kManager, Mode::Write},
      // A literal segment outranks {id} in the router: "popularity" is never taken for a product.
      {Method::Get, "/api/v1/catalogue/products/popularity", popularity, kStaff, Mode::Read},
      {Method::Get, "/api/v1/catalogue/products/{id}", get_product, kStaff, Mode::Read},
      {Method::Patch, "/api/v1/catalogue/products/{id}", update_product, kManager, Mode::Write},
      {Method::Delete, "/api/v1/catalogue/products/{id}", delete_product, kManager, Mode::Write},
      {Method::Post, "/api/v1/catalogue/products/{id}/image", product_photo, kManager, Mode::Write},
      {Method::Get, "/api/v1/catalogue/products/{id}/variants", list_variants, kStaff, Mode::Read},
      {Method::Post, "/api/v1/catalogue/products/{id}/variants", create_variant, kManager, Mode::Write},
      {Method::Post, "/api/v1/catalogue/products/{id}/variant-grid", variant_grid, kManager, Mode::Write},
      {Method::Patch, "/api/v1/catalogue/variants/{id}", update_variant, kManager, Mode::Write},
      {Method::Delete, "/api/v1/catalogue/variants/{id}", delete_variant, kManager, Mode::Write},
      {Method::Post, "/api/v1/catalogue/variants/{id}/image", variant_photo, kManager, Mode::Write},
      {Method::Post, "/api/v1/catalogue/variants/{id}/move", move_variant, kManager, Mode::Write},
      {Method::Get, "/api/v1/catalogue/variants/{id}/packagings", get_packagings, kStaff, Mode::Read},
      {Method::Put, "/api/v1/catalogue/variants/{id}/packagings", put_packagings, kManager, Mode::Write},
      {Method::Get, "/api/v1/catalogue/variants/{id}/bundle-items", get_bundle_items, kStaff, Mode::Read},
      {Method::Post, "/api/v1/catalogue/variants/{id}/bundle-items", add_bundle_item, kManager, Mode::Write},
      {Method::Delete, "/api/v1/catalogue/variants/{id}/bundle-items/{itemId}", delete_bundle_item, kManager, Mode::Write},
      {Method::Get, "/api/v1/catalogue/variants/{id}/fitments", list_fitments, kStaff, Mode::Read},
      {Method::Post, "/api/v1/catalogue/variants/{id}/fitments", add_fitment, kManager, Mode::Write},
      {Method::Delete, "/api/v1/catalogue/variants/{id}/fitments/{fitmentId}", delete_fitment, kManager, Mode::Write},
      {Method::Get, "/api/v1/distribution/variants/{id}/tiers", get_tiers, kStaff, Mode::Read},
      {Method::Put, "/api/v1/distribution/variants/{id}/tiers", put_tiers, kManager, Mode::Write},
      {Method::Get, "/api/v1/catalogue/vehicles", list_vehicles, kStaff, Mode::Read},
      {Method::Post, "/api/v1/catalogue/vehicles", create_vehicle, kManager, Mode::Write},
      {Method::Delete, "/api/v1/catalogue/vehicles/{id}", delete_vehicle, kManager, Mode::Write},
      {Method::Get, "/api/v1/catalogue/vehicles/{id}/parts", vehicle_parts, kStaff, Mode::Read},
      {Method::Get, "/api/v1/catalogue/{list}", list_refs, kStaff, Mode::Read},
      {Method::Post, "/api/v1/catalogue/{list}", create_ref, kManager, Mode::Write},
      {Method::Patch, "/api/v1/catalogue/{list}/{id}", update_ref, kManager, Mode::Write},
      {Method::Delete, "/api/v1/catalogue/{list}/{id}", delete_ref, kManager, Mode::Write},
      {Method::Post, "/api/v1/stock/merge", merge, kManager, Mode::Write},
  };
}

std::vector<http::Route> test_routes() {
  return {{Method::Post, "/api/v1/test/price-line", price_line_control, kStaff, Mode::Read}};
}

}  // namespace zelko::catalogue
