/*
 * Turns HTTP requests on variants, packs and vehicle fitments into calls on the catalogue's
 * services, and their results into JSON replies. A handler that takes fields resolves the ids of
 * the path first, then gathers its refusals in a BodyReader so that one answer can report several
 * fields, and calls the service only once the reader is ok. Errors of the service go back
 * unchanged. The table in routes() ties the handlers to their paths: staff may read, managers
 * write.
 */
#include "catalogue/variants/routes.hpp"

#include "catalogue/handlers.hpp"
#include "catalogue/photos.hpp"
#include "catalogue/rules.hpp"
#include "catalogue/variants/body.hpp"
#include "catalogue/variants/service.hpp"
#include "catalogue/vehicles/body.hpp"
#include "catalogue/vehicles/service.hpp"
#include "http/body.hpp"

#include <algorithm>

namespace zelko::catalogue::variants {

namespace {

// Gives nullopt when the parameter does not parse. Some handlers answer 404 on it at once; those
// that leave the existence check to the service pass 0 in its place.
std::optional<std::int64_t> path_id(const Request& req, const char* name = "id") {
  return http::parse_id(req.param(name));
}

Error variant_missing() { return Error::not_found("Variante introuvable."); }

Result<Reply> list(Request& req) {
  const auto id = path_id(req);
  if (!id || !product_exists(req.db(), *id)) return Error::not_found("Produit introuvable.");
  // Only the exact text "true" brings the inactive variants; "1" or "TRUE" lists the active ones
  // alone.
  const bool inactive = req.query("include_inactive").value_or("") == "true";
  nlohmann::json out = nlohmann::json::array();
  // The ids were read just before on the same connection, so each is expected to still have its
  // row when variant_json is dereferenced.
  for (auto v : variant_ids(req.db(), *id, inactive)) out.push_back(*variant_json(req.db(), v));
  return Reply::json(out);
}

Result<Reply> create(Request& req) {
  const auto id = path_id(req);
  // One lookup serves twice: it proves that the product exists and gives the type by which the
  // body is read.
  auto kind = id ? product_kind(req.db(), *id) : std::nullopt;
  if (!kind) return Error::not_found("Produit introuvable.");
  auto v = read_new_variant(req.body, kind->product_type);
  if (!v) return v.error();
  auto created = create_variant(req.db(), *id, *v);
  if (!created) return created.error();
  // The row is read back after the insert, so the reply shows what was stored and not what was
  // sent.
  return Reply::json(*variant_json(req.db(), created.value()), 201);
}

// Reads an array of texts, trimmed and without repeats, the first spelling kept: [" S ", "", "s",
// "M"] gives S and M. A missing or null field is an empty list. A wrong type is recorded on the
// reader, so the caller must look at in.ok() before it trusts the result.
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
    // Blank entries are dropped without a refusal.
    if (t.empty()) continue;
    // The loop goes on after this refusal and the long value still enters the list; the caller's
    // check of in.ok() is what stops it from being used.
    if (http::char_count(t) > 60) in.refuse(name, "Une valeur dépasse 60 caractères.");
    // "noir" and "NOIR" are one value.
    if (std::none_of(out.begin(), out.end(), [&](const std::string& o) { return same_name(o, t); }))
      out.push_back(std::move(t));
  }
  return out;
}

Result<Reply> grid(Request& req) {
  // Checked before anything else because the field lookups below expect an object.
  if (!req.body.is_object()) return not_object();
  const auto id = path_id(req);
  auto kind = id ? product_kind(req.db(), *id) : std::nullopt;
  if (!kind) return Error::not_found("Produit introuvable.");
  BodyReader in(req.body);
  const auto sizes = string_list(in, req.body, "sizes");
  const auto colors = string_list(in, req.body, "colors");
  // Asked only while the reader is ok, so a malformed list is not also reported as a missing one.
  if (in.ok() && sizes.empty() && colors.empty()) in.refuse("sizes", "Donnez au moins une taille ou une couleur.");
  if (sizes.size() * std::max<std::size_t>(colors.size(), 1) > 500)
    in.refuse("sizes", "Trop de combinaisons (500 au plus).");
  // Two levels of optional: the outer one tells whether the field was sent, the inner one whether
  // it holds a value.
  const auto prefix = in.text("sku_prefix", 30);
  // The prices are those of the variant body; the grid sends them for every new variant.
  nlohmann::json base = nlohmann::json::object();
  // Only these keys are copied, so a name or a SKU sent beside the lists has no effect. A key that
  // was not sent stays absent, which leaves its treatment to read_new_variant.
  for (const char* k : {"display_price", "floor_price", "cost_price", "negotiable"})
    if (req.body.contains(k)) base[k] = req.body[k];
  if (!in.ok()) return in.error();

  std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> combos;
  // Sizes lead: S and M with Noir and Blanc give S/Noir, S/Blanc, M/Noir, M/Blanc, the order in
  // which create_grid checks and reports them.
  if (!sizes.empty() && !colors.empty()) {
    for (const auto& s : sizes)
      for (const auto& c : colors) combos.emplace_back(s, c);
  } else {
    // At least one list is empty here, so at most one of the two loops adds anything. The missing
    // side stays nullopt, which create_grid compares as "no value".
    for (const auto& s : sizes) combos.emplace_back(s, std::nullopt);
    for (const auto& c : colors) combos.emplace_back(std::nullopt, c);
  }
  std::vector<NewVariant> variants;
  for (const auto& [size, color] : combos) {
    nlohmann::json body = base;
    // Gives "S / Noir" for a pair, or the single value alone. The last dereference holds because a
    // combination has at least one side.
    body["name"] = size && color ? *size + " / " + *color : size ? *size : *color;
    // Without a prefix no SKU is put in the body. The values go in size first, then colour.
    if (prefix && *prefix) {
      std::vector<std::string> values;
      if (size) values.push_back(*size);
      if (color) values.push_back(*color);
      body["sku"] = grid_sku(**prefix, values);
    }
    // The reader of a single creation is used again, so both ways of creating share its checks.
    // The first combination it refuses ends the request, before anything is written.
    auto v = read_new_variant(body, kind->product_type);
    if (!v) return v.error();
    // Set by hand, since the body built above carries them only inside the name.
    v->size = size;
    v->color = color;
    variants.push_back(std::move(v.value()));
  }
  auto made = create_grid(req.db(), *id, variants);
  if (!made) return made.error();
  return Reply::json({{"created", made->created}, {"skipped", made->skipped}});
}

Result<Reply> update(Request& req) {
  if (!req.body.is_object()) return not_object();
  const auto id = path_id(req);
  // Read before the fields because a price sent alone is judged against the stored value of the
  // other.
  const auto state = id ? variant_state(req.db(), *id) : std::nullopt;
  if (!state) return variant_missing();
  BodyReader in(req.body);
  const auto f = read_variant_fields(in);
  VariantChanges c;
  c.is_active = in.boolean("is_active");
  // A price that was sent without a value is refused: unlike the cost or wholesale price, it
  // cannot be cleared. A price that was not sent passes and stays as it is.
  if (f.display_price && !*f.display_price) in.refuse("display_price", "Le prix affiché est obligatoire.");
  if (f.floor_price && !*f.floor_price) in.refuse("floor_price", "Le prix plancher est obligatoire.");
  if (f.display_price && *f.display_price) c.display_price = **f.display_price;
  if (f.floor_price && *f.floor_price) c.floor_price = **f.floor_price;
  // These refusals join those of the reader, so the form gets both at once. update_variant applies
  // the same rules again for its other callers.
  refuse_all(in, change_refusals(*state, c.display_price, c.floor_price, c.is_active));
  if (!in.ok()) return in.error();
  c.name = f.name;
  c.sku = f.sku;
  c.barcode = f.barcode;
  c.description = f.description;
  // Both levels are kept here, so that a cleared price stays distinct from one left alone.
  c.cost_price = f.cost_price;
  c.wholesale_price = f.wholesale_price;
  c.negotiable = f.negotiable;
  auto done = update_variant(req.db(), *id, c);
  if (!done) return done.error();
  return Reply::json(*variant_json(req.db(), *id));
}

Result<Reply> remove(Request& req) {
  // The mode in the reply tells whether the variant was deleted or only deactivated, a choice
  // remove_variant makes.
  auto removed = remove_variant(req.db(), path_id(req).value_or(0));
  if (!removed) return removed.error();
  return Reply::json({{"mode", removal_name(removed.value())}});
}

Result<Reply> photo(Request& req) {
  // The image comes from req.upload with its type in the header, so no JSON body is read.
  auto url = replace_photo(req.db(), PhotoOwner::Variant, path_id(req).value_or(0), req.header("Content-Type"),
                           req.upload, "Variante introuvable.");
  if (!url) return url.error();
  return Reply::json({{"image_url", url.value()}});
}

Result<Reply> move(Request& req) {
  if (!req.body.is_object()) return not_object();
  const auto id = path_id(req);
  // Serves only as an existence check; move_variant reads the placement again for its own work.
  if (!id || !placement(req.db(), *id)) return variant_missing();
  BodyReader in(req.body);
  // id_field does not go through the reader, so its failure has to be recorded by hand.
  const auto target = http::id_field(req.body, "target_product_id");
  if (!target) in.refuse("target_product_id", "Choisissez le produit de destination.");
  const auto new_name = in.text("new_name", 120);
  if (!in.ok()) return in.error();
  // A name not sent and a name cleared both become nullopt, which means keeping the current name.
  auto done = move_variant(req.db(), *id, *target, new_name.value_or(std::nullopt));
  if (!done) return done.error();
  return Reply::json({{"product_id", id_text(*target)}});
}

// ---- packs ----

Result<Reply> bundle_items(Request& req) {
  const auto id = path_id(req);
  // Tells an unknown variant, a 404, from one that has no items.
  if (!id || !variant_exists(req.db(), *id)) return variant_missing();
  return Reply::json(bundle_items_json(req.db(), *id));
}

Result<Reply> add_bundle_item(Request& req) {
  if (!req.body.is_object()) return not_object();
  const auto id = path_id(req);
  if (!id || !variant_exists(req.db(), *id)) return variant_missing();
  BodyReader in(req.body);
  const auto component = http::id_field(req.body, "component_variant_id");
  if (!component) in.refuse("component_variant_id", "Choisissez l'article à mettre dans le pack.");
  // A missing quantity, a null one or one below 1 is refused here. One that was sent but gave no
  // result leaves qty empty and is left to the reader's own refusal. The double dereference
  // further down relies on in.ok() having stopped all these cases.
  auto qty = in.integer("quantity");
  if (!in.has("quantity") || (qty && (!*qty || **qty < 1)))
    in.refuse("quantity", "La quantité est un entier d'au moins 1.");
  if (!in.ok()) return in.error();
  auto item = add_to_pack(req.db(), *id, *component, **qty);
  if (!item) return item.error();
  return Reply::json({{"id", id_text(item.value())}}, 201);
}

Result<Reply> delete_bundle_item(Request& req) {
  // Both ids are passed on, so that an item is removed only through the pack that holds it.
  auto done = remove_from_pack(req.db(), path_id(req).value_or(0), path_id(req, "itemId").value_or(0));
  if (!done) return done.error();
  return Reply::no_content();
}

// ---- vehicle fitments ----

Result<Reply> fitments(Request& req) {
  const auto id = path_id(req);
  if (!id || !variant_exists(req.db(), *id)) return variant_missing();
  return Reply::json(vehicles::fitments_json(req.db(), *id));
}

Result<Reply> add_fitment(Request& req) {
  if (!req.body.is_object()) return not_object();
  const auto id = path_id(req);
  if (!id || !variant_exists(req.db(), *id)) return variant_missing();
  BodyReader in(req.body);
  auto note = in.text("note", 200);
  vehicles::FitmentTarget target;
  // An existing vehicle takes precedence: when vehicle_id is sent and not null, the fields of a
  // new vehicle are not read. A null counts as not sent.
  if (req.body.contains("vehicle_id") && !req.body["vehicle_id"].is_null()) {
    target.vehicle_id = http::id_field(req.body, "vehicle_id");
    if (!target.vehicle_id) in.refuse("vehicle_id", "Véhicule invalide.");
  } else if (auto v = vehicles::read_vehicle(in)) {
    target.new_vehicle = *v;
  }
  if (!in.ok()) return in.error();
  auto fitment = vehicles::add_fitment(req.db(), *id, target, note.value_or(std::nullopt));
  if (!fitment) return fitment.error();
  return Reply::json({{"id", id_text(fitment.value())}}, 201);
}

Result<Reply> delete_fitment(Request& req) {
  auto done = vehicles::remove_fitment(req.db(), path_id(req).value_or(0), path_id(req, "fitmentId").value_or(0));
  if (!done) return done.error();
  return Reply::no_content();
}

}  // namespace

// In the first three paths {id} is a product, in the others a variant. The names in braces must
// match those the handlers give to path_id: "id", "itemId" and "fitmentId".
std::vector<http::Route> routes() {
  return {
      {Method::Get, "/api/v1/catalogue/products/{id}/variants", list, kStaff, Mode::Read},
      {Method::Post, "/api/v1/catalogue/products/{id}/variants", create, kManager, Mode::Write},
      {Method::Post, "/api/v1/catalogue/products/{id}/variant-grid", grid, kManager, Mode::Write},
      {Method::Patch, "/api/v1/catalogue/variants/{id}", update, kManager, Mode::Write},
      {Method::Delete, "/api/v1/catalogue/variants/{id}", remove, kManager, Mode::Write},
      {Method::Post, "/api/v1/catalogue/variants/{id}/image", photo, kManager, Mode::Write},
      {Method::Post, "/api/v1/catalogue/variants/{id}/move", move, kManager, Mode::Write},
      {Method::Get, "/api/v1/catalogue/variants/{id}/bundle-items", bundle_items, kStaff, Mode::Read},
      {Method::Post, "/api/v1/catalogue/variants/{id}/bundle-items", add_bundle_item, kManager, Mode::Write},
      {Method::Delete, "/api/v1/catalogue/variants/{id}/bundle-items/{itemId}", delete_bundle_item, kManager,
       Mode::Write},
      {Method::Get, "/api/v1/catalogue/variants/{id}/fitments", fitments, kStaff, Mode::Read},
      {Method::Post, "/api/v1/catalogue/variants/{id}/fitments", add_fitment, kManager, Mode::Write},
      {Method::Delete, "/api/v1/catalogue/variants/{id}/fitments/{fitmentId}", delete_fitment, kManager, Mode::Write},
  };
}

}  // namespace zelko::catalogue::variants
