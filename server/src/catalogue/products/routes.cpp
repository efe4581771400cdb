/*
 * Serves the product endpoints: each handler parses and checks its request, calls the service or
 * the records, and answers in JSON. POST and PATCH share read_product, which collects refusals in
 * a BodyReader, so the handler must test in.ok() before it uses the fields. After a write, create
 * and update read the product again for the reply, so the client sees what was stored, including
 * values the service adjusted.
 */
#include "catalogue/products/routes.hpp"

#include "catalogue/handlers.hpp"
#include "catalogue/list_cache.hpp"
#include "catalogue/photos.hpp"
#include "catalogue/products/service.hpp"
#include "catalogue/variants/body.hpp"
#include "http/body.hpp"
#include "stores/records.hpp"

namespace zelko::catalogue::products {

namespace {

// Gives nullopt when the path segment does not parse as an id; the handlers answer that with the
// same 404 as an unknown product.
std::optional<std::int64_t> path_id(const Request& req) { return http::parse_id(req.param("id")); }

// The product fields of POST and PATCH, checked; each nullopt when absent.
ProductChanges read_product(BodyReader& in, const nlohmann::json& body) {
  // Refuses nothing for being absent, as a PATCH may give any subset; create adds its own demands
  // afterwards.
  ProductChanges f;
  f.name = in.name("name", "Le nom du produit est obligatoire.", 200);
  // The outer optional tells whether the field was given, the inner one whether it holds text. A
  // null is therefore kept in the map and clears the column on PATCH.
  for (const char* t : kProductTexts) {
    if (auto v = in.text(t, std::string_view(t) == "description" ? 2000 : 120)) f.texts[t] = *v;
  }
  f.base_unit = in.name("base_unit", "L'unité de stock est obligatoire.", 40);
  // An explicit null is refused here, unlike in the texts: the column is NOT NULL.
  if (auto p = in.integer("quantity_precision")) {
    if (!*p || (**p != 0 && **p != 2 && **p != 3))
      in.refuse("quantity_precision", "La précision des quantités vaut 0, 2 ou 3.");
    else
      f.precision = static_cast<int>(**p);
  }
  f.dimension_mode = read_enum(in, body, "dimension_mode", dimension_mode_from);
  f.product_type = read_enum(in, body, "product_type", product_type_from);
  f.sold_by_weight = in.boolean("sold_by_weight");
  f.is_active = in.boolean("is_active");
  return f;
}

Result<Reply> list(Request& req) {
  ProductFilter filter;
  // An empty product_type means no filter, whereas an empty is_active is refused below.
  if (auto t = req.query("product_type"); t && !t->empty()) {
    if (!product_type_from(*t)) return field_error("product_type", "Type de produit inconnu.");
    filter.product_type = *t;
  }
  if (auto a = req.query("is_active")) {
    if (*a != "true" && *a != "false") return field_error("is_active", "is_active vaut true ou false.");
    filter.active = *a == "true";
  }
  return products_list_reply(req.db(), filter, req.header("Accept-Encoding"));
}

Result<Reply> get(Request& req) {
  const auto id = path_id(req);
  auto p = id ? product_json(req.db(), *id) : std::nullopt;
  if (!p) return Error::not_found("Produit introuvable.");
  return Reply::json(*p);
}

Result<Reply> create(Request& req) {
  if (!req.body.is_object()) return not_object();
  BodyReader in(req.body);
  auto f = read_product(in, req.body);
  // read_product lets a missing name pass, so it is demanded here; *f.name further down relies on
  // it.
  if (!in.has("name")) in.refuse("name", "Le nom du produit est obligatoire.");
  const auto variants = req.body.find("variants");
  if (variants == req.body.end() || !variants->is_array() || variants->size() != 1)
    in.refuse("variants", "Le produit se crée avec exactement une variante.");
  // Must come before the variant is read: past this point variants is known to be an array of one
  // element, so (*variants)[0] exists.
  if (!in.ok()) return in.error();
  NewProduct p;
  p.name = *f.name;
  p.texts = f.texts;
  p.base_unit = f.base_unit.value_or("piece");
  p.precision = f.precision.value_or(0);
  p.dimension_mode = f.dimension_mode.value_or(DimensionMode::None);
  p.product_type = f.product_type.value_or(ProductType::FinishedGood);
  p.sold_by_weight = f.sold_by_weight.value_or(false);
  // The variant reader takes the product's type, so the default type has to be settled first.
  auto first = variants::read_new_variant((*variants)[0], product_type_name(p.product_type));
  if (!first) {
    // Field errors of the variant are named as the form shows them.
    Error e = first.error();
    nlohmann::json fields = nlohmann::json::object();
    // A refusal under "name" comes back as "variants.name", which keeps it apart from the
    // product's own name.
    for (auto& [k, msgs] : e.fields.items()) fields["variants." + k] = msgs;
    e.fields = fields;
    return e;
  }
  auto id = create_product(req.db(), p, first.value());
  if (!id) return id.error();
  return Reply::json(*product_json(req.db(), id.value()), 201);
}

Result<Reply> update(Request& req) {
  if (!req.body.is_object()) return not_object();
  const auto id = path_id(req);
  // Checked before the body, so an unknown product gives 404 even when the fields are wrong too.
  if (!id || !product_exists(req.db(), *id)) return Error::not_found("Produit introuvable.");
  BodyReader in(req.body);
  auto f = read_product(in, req.body);
  if (!in.ok()) return in.error();
  auto done = update_product(req.db(), *id, f);
  if (!done) return done.error();
  return Reply::json(*product_json(req.db(), *id));
}

Result<Reply> remove(Request& req) {
  // An unreadable id becomes 0, which remove_product looks up and reports as not found.
  auto removed = remove_product(req.db(), path_id(req).value_or(0));
  if (!removed) return removed.error();
  return Reply::json({{"mode", removal_name(removed.value())}});
}

Result<Reply> photo(Request& req) {
  auto url = replace_photo(req.db(), PhotoOwner::Product, path_id(req).value_or(0), req.header("Content-Type"),
                           req.upload, "Produit introuvable.");
  if (!url) return url.error();
  return Reply::json({{"image_url", url.value()}});
}

Result<Reply> popularity(Request& req) {
  std::optional<std::int64_t> store;
  if (auto s = req.query("store_id"); s && !s->empty()) {
    // A store that is malformed or unknown gives 404 instead of falling back to the total of all
    // stores, which only an absent or empty store_id asks for.
    store = http::parse_id(*s);
    if (!store || !stores::load_store(req.db(), *store)) return Error::not_found("Magasin introuvable.");
  }
  return Reply::json(popularity_json(req.db(), store));
}

}  // namespace

std::vector<http::Route> routes() {
  return {
      {Method::Get, "/api/v1/catalogue/products", list, kStaff, Mode::Read},
      {Method::Post, "/api/v1/catalogue/products", create, kManager, Mode::Write},
      // A literal segment outranks {id} in the router: "popularity" is never taken for a product.
      {Method::Get, "/api/v1/catalogue/products/popularity", popularity, kStaff, Mode::Read},
      {Method::Get, "/api/v1/catalogue/products/{id}", get, kStaff, Mode::Read},
      {Method::Patch, "/api/v1/catalogue/products/{id}", update, kManager, Mode::Write},
      {Method::Delete, "/api/v1/catalogue/products/{id}", remove, kManager, Mode::Write},
      {Method::Post, "/api/v1/catalogue/products/{id}/image", photo, kManager, Mode::Write},
  };
}

}  // namespace zelko::catalogue::products
