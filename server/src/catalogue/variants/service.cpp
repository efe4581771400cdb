/*
 * Applies the catalogue's rules to variants and packs: creation singly or by grid, changes,
 * removal, moves and pack items. Each operation reads the current state and runs its checks before
 * its first write, so a refusal leaves the rows as they were. The first check that fails decides
 * the answer, and refusals tied to a form field name that field.
 */
#include "catalogue/variants/service.hpp"

#include "catalogue/photos.hpp"
#include "catalogue/records.hpp"
#include "catalogue/rules.hpp"
#include "pos/popularity.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace zelko::catalogue::variants {

// The list must not be empty, since its first text becomes the message of the whole error. Each
// refusal is also attached to its own field.
Error refusal_error(const Refusals& refusals) {
  Error e = Error::bad_input(refusals.front().second);
  for (const auto& [field, text] : refusals) e.field(field, text);
  return e;
}

namespace {

Error sku_taken(const std::string& sku, const std::string& other) {
  const auto text = "Le SKU « " + sku + " » est déjà celui de « " + other + " ».";
  return Error::conflict(text).field("sku", text);
}

// A SKU or a barcode belongs to one variant of the shop, case aside.
Status codes_free(db::Connection& db, const std::optional<std::string>& sku, const std::optional<std::string>& barcode,
                  std::optional<std::int64_t> except) {
  // A code that is nullopt is not looked up. `except` lets a variant keep its own code during an
  // update. When both codes clash, only the SKU is reported.
  if (sku)
    if (auto other = variant_with_code(db, VariantCode::Sku, *sku, except)) return sku_taken(*sku, *other);
  if (barcode)
    if (auto other = variant_with_code(db, VariantCode::Barcode, *barcode, except)) {
      const auto text = "Le code-barres « " + *barcode + " » est déjà celui de « " + *other + " ».";
      return Error::conflict(text).field("barcode", text);
    }
  return ok_status();
}

// Looks at active variants only, so the name of a deactivated one can be taken again.
Status name_free(db::Connection& db, std::int64_t product_id, std::string_view name, std::optional<std::int64_t> self) {
  if (auto existing = name_taken(active_names(db, product_id), name, self)) {
    const auto text = name_taken_text(*existing);
    return Error::conflict(text).field("name", text);
  }
  return ok_status();
}

// A code left alone and a code being cleared both give nullopt: neither needs a lookup.
std::optional<std::string> inner(const std::optional<std::optional<std::string>>& change) {
  return change ? *change : std::nullopt;
}

}  // namespace

Result<std::int64_t> create_variant(db::Connection& db, std::int64_t product_id, const NewVariant& v) {
  const auto kind = product_kind(db, product_id);
  if (!kind) return Error::not_found("Produit introuvable.");
  // Checked here as well, so the price rule holds whichever caller built the variant.
  if (auto r = price_refusals(kind->product_type, v.display_price, v.floor_price); !r.empty()) return refusal_error(r);
  if (auto free = name_free(db, product_id, v.name, std::nullopt); !free) return free.error();
  if (auto free = codes_free(db, v.sku, v.barcode, std::nullopt); !free) return free.error();
  return insert_variant(db, product_id, v);
}

Status update_variant(db::Connection& db, std::int64_t variant_id, const VariantChanges& c) {
  const auto state = variant_state(db, variant_id);
  if (!state) return Error::not_found("Variante introuvable.");
  if (auto r = change_refusals(*state, c.display_price, c.floor_price, c.is_active); !r.empty())
    return refusal_error(r);
  // Only a rename or a reactivation can bring a second active variant of one name.
  const bool renamed = c.name && !same_name(*c.name, state->name);
  const bool reactivated = c.is_active && *c.is_active && !state->active;
  // An inactive variant that stays inactive may take a name already in use. The clash is caught
  // when it is reactivated, by testing its stored name if no new one is given. Going from "Noir"
  // to "NOIR" is not a rename and needs no lookup.
  const bool active_after = c.is_active.value_or(state->active);
  if ((renamed || reactivated) && active_after)
    if (auto free = name_free(db, state->product_id, c.name.value_or(state->name), variant_id); !free)
      return free.error();
  // Unlike the name, a code that is sent is checked even when the variant is or becomes inactive.
  if (auto free = codes_free(db, inner(c.sku), inner(c.barcode), variant_id); !free) return free.error();
  update_variant_row(db, variant_id, c);
  return ok_status();
}

Result<Removal> remove_variant(db::Connection& db, std::int64_t variant_id) {
  if (!variant_exists(db, variant_id)) return Error::not_found("Variante introuvable.");
  // Must come before the test of use: otherwise a variant in an open sale could be deactivated or
  // deleted under it.
  if (variant_in_open_sale(db, variant_id)) return Error::conflict(kInOpenSale);
  // A variant in use keeps its row and is only switched off; the result tells the caller which of
  // the two happened.
  if (variant_in_use(db, variant_id)) {
    set_variant_active(db, variant_id, false);
    return Removal::Deactivated;
  }
  // The files are listed while the row still exists and deleted after it. If deleting the row
  // throws, the photos are still there.
  const auto photos = photo_files_with(db, PhotoOwner::Variant, variant_id);
  delete_variant_row(db, variant_id);
  delete_photo_files(db, photos);
  return Removal::Deleted;
}

Status move_variant(db::Connection& db, std::int64_t variant_id, std::int64_t target,
                    const std::optional<std::string>& new_name) {
  // Kept for the whole move: once the row has changed, this is what still tells the product it
  // came from.
  const auto from = placement(db, variant_id);
  if (!from) return Error::not_found("Variante introuvable.");
  const auto unit = product_base_unit(db, target);
  if (!unit) return Error::not_found("Produit de destination introuvable.");
  if (target == from->product_id) return field_error("target_product_id", "La variante est déjà dans ce produit.");
  // Compared as exact text, case included.
  if (*unit != from->base_unit)
    return field_error("target_product_id",
                       "Les deux produits doivent avoir la même unité de stock (" + from->base_unit + ").");
  const auto name = new_name ? *new_name : from->name;
  // Inactive variants count here too, which is stricter than name_free: a deactivated variant of
  // the same name in the target blocks the move.
  for (const auto& other : variant_namings(db, target))
    if (same_name(other.name, name)) {
      const auto text =
          "Le produit de destination a déjà une variante « " + other.name + " » : donnez-lui un autre nom.";
      return Error::conflict(text).field("new_name", text);
    }
  set_variant_product(db, variant_id, target);
  // Both products are recounted, and only after the row has changed, so that the counts can see
  // the variant in its new place.
  pos::recount_popularity(db, from->product_id);
  pos::recount_popularity(db, target);
  if (new_name) rename_variant(db, variant_id, *new_name);
  // A product left without an active variant is of no use at the till or in the lists.
  if (!has_active_variant(db, from->product_id)) set_product_active(db, from->product_id, false);
  return ok_status();
}

// The product, its names and its active names are read once for the whole grid, folded once into
// keys and kept up to date as variants are made: each combination then costs its lookups in
// memory, not a comparison with every variant made before it; the new rows go in together.
Result<GridResult> create_grid(db::Connection& db, std::int64_t product_id, const std::vector<NewVariant>& grid) {
  const auto kind = product_kind(db, product_id);
  if (!kind) return Error::not_found("Produit introuvable.");
  using Combination = std::pair<std::optional<std::string>, std::optional<std::string>>;
  // An absent value stays absent, so "no colour" equals another "no colour" but no actual colour.
  auto key = [](const std::optional<std::string>& value) {
    return value ? std::optional<std::string>(name_key(*value)) : std::nullopt;
  };
  // What a combination is skipped on: a name, or a size and a colour.
  std::set<std::string> names;
  std::set<Combination> combinations;
  // Inactive variants are included, so a grid skips a combination that was deactivated instead of
  // making it again.
  for (const auto& e : variant_namings(db, product_id)) {
    names.insert(name_key(e.name));
    // A variant without size or colour adds an empty pair. It matches nothing the grid handler
    // sends, as each of its combinations has at least one side.
    combinations.emplace(key(e.size), key(e.color));
  }
  // An active variant's name by its key, the first by id as name_taken finds it.
  std::map<std::string, std::string> active;
  // std::move is only a cast here: name_key has read the name before emplace takes it, in whatever
  // order the arguments are evaluated.
  for (auto& [id, name] : active_names(db, product_id)) active.emplace(name_key(name), std::move(name));
  // The grid's SKUs looked up at once; each one made is taken for the rest of the grid.
  std::vector<std::string> skus;
  for (const auto& v : grid)
    if (v.sku) skus.push_back(*v.sku);
  auto skus_taken = variants_with_skus(db, skus);
  const auto product = product_name(db, product_id).value_or("");
  GridResult out;
  // Written together once every combination is checked: a refusal leaves nothing to undo.
  std::vector<const NewVariant*> made;
  for (const auto& v : grid) {
    auto name = name_key(v.name);
    Combination combination{key(v.size), key(v.color)};
    // Either match is enough: a variant of size S and colour Noir renamed "Petit" still makes "S /
    // Noir" a skip. A skip is reported and the grid goes on, while the refusals below end it
    // entirely.
    if (names.contains(name) || combinations.contains(combination)) {
      out.skipped.push_back(v.name);
      continue;
    }
    if (auto r = price_refusals(kind->product_type, v.display_price, v.floor_price); !r.empty())
      return refusal_error(r);
    if (const auto taken = active.find(name); taken != active.end()) {
      const auto text = name_taken_text(taken->second);
      return Error::conflict(text).field("name", text);
    }
    // The lookup must use sku_key, like the entries added below, or a SKU differing only in case
    // would be missed.
    if (v.sku)
      if (const auto other = skus_taken.find(sku_key(*v.sku)); other != skus_taken.end())
        return sku_taken(*v.sku, other->second);
    // The SKU is passed as nullopt because the map above has already settled it; only a barcode
    // costs a query.
    if (auto free = codes_free(db, std::nullopt, v.barcode, std::nullopt); !free) return free.error();
    // These pointers refer to elements of `grid`, which stays unchanged until the insert at the
    // end.
    made.push_back(&v);
    // If two combinations give the same SKU, the second is refused with the first one's name,
    // though neither is in the database yet.
    if (v.sku && !v.sku->empty()) skus_taken.emplace(sku_key(*v.sku), product + " — " + v.name);
    active.emplace(name, v.name);
    // The name and the combination are moved from here, so they must not be read afterwards in
    // this pass.
    names.insert(std::move(name));
    combinations.insert(std::move(combination));
    out.created.push_back(v.name);
  }
  // When every combination was skipped this receives an empty list, and the result still names the
  // skips.
  insert_variants(db, product_id, made);
  return out;
}

Result<std::int64_t> add_to_pack(db::Connection& db, std::int64_t bundle_id, std::int64_t component_id,
                                 std::int64_t quantity) {
  if (!variant_exists(db, bundle_id)) return Error::not_found("Variante introuvable.");
  // The component must be active, whereas the pack itself only has to exist.
  if (!active_variant_exists(db, component_id)) return Error::not_found("Article du pack introuvable.");
  // The lambda gives the walk each variant's components. If pack 1 holds 2 and 2 holds 3, adding 1
  // to 3 is refused because 1 already leads to 3.
  if (makes_cycle(bundle_id, component_id, [&](std::int64_t v) { return component_ids(db, v); }))
    return field_error("component_variant_id",
                       "Un pack ne peut pas se contenir lui-même, même à travers un autre pack.");
  if (bundle_item_exists(db, bundle_id, component_id)) return Error::conflict("Cet article est déjà dans le pack.");
  return insert_bundle_item(db, bundle_id, component_id, quantity);
}

Status remove_from_pack(db::Connection& db, std::int64_t bundle_id, std::int64_t item_id) {
  // An item of another pack is answered as not found, so a wrong pair of ids deletes nothing.
  if (!is_item_of(db, item_id, bundle_id)) return Error::not_found("Élément du pack introuvable.");
  delete_bundle_item_row(db, item_id);
  // Must follow the deletion: before it, the last item would still count and the flag would stay
  // set.
  refresh_bundle_flag(db, bundle_id);
  return ok_status();
}

}  // namespace zelko::catalogue::variants
