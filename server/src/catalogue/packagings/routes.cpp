/*
 * Answers the requests that read or replace a variant's packagings and its wholesale tiers. Each
 * PUT checks the whole list before it writes: an item has its own reader, whose errors are copied
 * to a shared one under the item's place, and the set is saved only when the shared reader holds
 * none. The reply to a save is read back from the database by the function the GET uses.
 */
#include "catalogue/packagings/routes.hpp"

#include "catalogue/handlers.hpp"
#include "catalogue/packagings/service.hpp"
#include "http/body.hpp"

#include <set>

namespace zelko::catalogue::packagings {

namespace {

// The variant of the path when it exists.
std::optional<std::int64_t> variant_of(Request& req) {
  const auto id = http::parse_id(req.param("id"));
  // A malformed id and an unknown variant give the same empty result, and the callers answer both
  // with a 404. The test of id comes first because the query dereferences it.
  if (!id || !variant_exists(req.db(), *id)) return std::nullopt;
  return id;
}

Error variant_missing() { return Error::not_found("Variante introuvable."); }

// The field errors of one item of a list, named after its place ("packagings.0.name").
void refuse_item(BodyReader& all, const std::string& at, const Error& e) {
  // The errors are an object of field names, each with an array of messages. The prefix ends with
  // its own dot: "packagings.2." and "factor" give "packagings.2.factor".
  for (auto& [k, msgs] : e.fields.items())
    for (const auto& m : msgs) all.refuse(at + k, m.get<std::string>());
}

Result<Reply> get_packagings(Request& req) {
  const auto id = variant_of(req);
  if (!id) return variant_missing();
  return Reply::json(packagings_json(req.db(), *id));
}

Result<Reply> put_packagings(Request& req) {
  if (!req.body.is_object()) return not_object();
  const auto id = variant_of(req);
  if (!id) return variant_missing();
  auto list = req.body.find("packagings");
  if (list == req.body.end() || !list->is_array())
    return field_error("packagings", "La liste des conditionnements est attendue.");
  std::vector<NewPackaging> rows;
  // Collects the refusals of every item, so that one reply can report the errors of several rows.
  BodyReader all(req.body);
  for (std::size_t i = 0; i < list->size(); ++i) {
    const auto& item = (*list)[i];
    if (!item.is_object()) {
      all.refuse("packagings", "Chaque conditionnement doit être un objet JSON.");
      continue;
    }
    BodyReader in(item);
    auto name = in.name("name", "Le nom du conditionnement est obligatoire.", 80);
    if (!in.has("name")) in.refuse("name", "Le nom du conditionnement est obligatoire.");
    auto label = in.text("unit_label", 40);
    auto factor = in.quantity("factor");
    // A missing factor and one of zero or less have their own messages. A field that is present
    // but gave no value adds nothing here, and the second test checks factor before reading it.
    if (!in.has("factor"))
      in.refuse("factor", "Le facteur est obligatoire.");
    else if (factor && factor->milli() <= 0)
      in.refuse("factor", "Le facteur doit être supérieur à 0.");
    auto base = in.boolean("is_base");
    auto barcode = in.text("barcode", 64);
    auto display = in.money("display_price");
    auto floor = in.money("floor_price");
    auto cost = in.money("cost_price");
    // The loop goes on after a bad item to gather the errors of the later ones. The rows are then
    // fewer than the items and their places no longer match, but they are not used once the shared
    // reader holds an error.
    if (!in.ok()) {
      refuse_item(all, "packagings." + std::to_string(i) + ".", in.error());
      continue;
    }
    NewPackaging r;
    r.name = *name;
    // The label is an optional within an optional, and an empty one at either level falls back to
    // the name: "Carton" sent without a label is saved with "Carton" as its label. The fields
    // below treat both levels alike too, but end with no value.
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
  // The save can still refuse a list whose items all passed one by one, so its error is handed on.
  auto done = set_packagings(req.db(), *id, rows);
  if (!done) return done.error();
  return Reply::json(packagings_json(req.db(), *id));
}

Result<Reply> get_tiers(Request& req) {
  const auto id = variant_of(req);
  if (!id) return variant_missing();
  return Reply::json(tiers_json(req.db(), *id));
}

Result<Reply> put_tiers(Request& req) {
  if (!req.body.is_object()) return not_object();
  const auto id = variant_of(req);
  if (!id) return variant_missing();
  auto list = req.body.find("tiers");
  if (list == req.body.end() || !list->is_array()) return field_error("tiers", "La liste des paliers est attendue.");
  BodyReader all(req.body);
  std::vector<NewTier> rows;
  // The minimum quantities met so far, in thousandths: 10 and 10.0 are both 10000 and count as the
  // same. Catching the second here gives it a field error, where the table's UNIQUE constraint
  // would fail the insert.
  std::set<std::int64_t> minima;
  for (std::size_t i = 0; i < list->size(); ++i) {
    const auto& item = (*list)[i];
    if (!item.is_object()) {
      all.refuse("tiers", "Chaque palier doit être un objet JSON.");
      continue;
    }
    BodyReader in(item);
    auto min = in.quantity("min_quantity");
    // The tests go from absent to not positive to repeated, so only a positive minimum enters the
    // set. A minimum is recorded even if its item is then refused for its price, and a later item
    // with the same minimum is still reported.
    if (!in.has("min_quantity"))
      in.refuse("min_quantity", "La quantité minimale est obligatoire.");
    else if (min && min->milli() <= 0)
      in.refuse("min_quantity", "La quantité minimale doit être supérieure à 0.");
    else if (min && !minima.insert(min->milli()).second)
      in.refuse("min_quantity", "Deux paliers ont la même quantité minimale.");
    auto price = in.money("unit_price");
    // A price that was read but holds null is refused like an absent one: a tier has no other
    // price to fall back on, and **price below needs an amount.
    if (!in.has("unit_price") || (price && !*price)) in.refuse("unit_price", "Le prix du palier est obligatoire.");
    if (!in.ok()) {
      refuse_item(all, "tiers." + std::to_string(i) + ".", in.error());
      continue;
    }
    rows.push_back({*min, **price});
  }
  if (!all.ok()) return all.error();
  auto done = set_tiers(req.db(), *id, rows);
  if (!done) return done.error();
  return Reply::json(tiers_json(req.db(), *id));
}

}  // namespace

std::vector<http::Route> routes() {
  return {
      {Method::Get, "/api/v1/catalogue/variants/{id}/packagings", get_packagings, kStaff, Mode::Read},
      {Method::Put, "/api/v1/catalogue/variants/{id}/packagings", put_packagings, kManager, Mode::Write},
      {Method::Get, "/api/v1/distribution/variants/{id}/tiers", get_tiers, kStaff, Mode::Read},
      {Method::Put, "/api/v1/distribution/variants/{id}/tiers", put_tiers, kManager, Mode::Write},
  };
}

}  // namespace zelko::catalogue::packagings
