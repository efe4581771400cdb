/*
 * Reads production requests into checked inputs and applies them to recipes, orders, batches and
 * shares. The read functions work on JSON or text alone; the others take a connection, check the
 * references against the stored rows, then write. Completing an order is the central path: it
 * scales the recipe to what was really produced, values the materials, moves stock, creates the
 * batch, records the cost and opens a draft order for the next step of the chain. The shares of a
 * batch are tied to payroll, since each new share creates a bonus whose id it keeps. Errors are
 * returned as results, and the first one ends the operation.
 */
#include "production/service.hpp"

#include "customers/rules.hpp"
#include "http/body.hpp"
#include "http/body_reader.hpp"
#include "invoicing/records.hpp"
#include "payroll/records.hpp"
#include "payroll/service.hpp"
#include "stock/records.hpp"
#include "stock/service.hpp"
#include "stores/records.hpp"
#include "tenant/records.hpp"

#include <algorithm>
#include <set>

namespace zelko::production {

namespace {

constexpr const char* kNotObject = "Le corps de la requête doit être un objet JSON.";
// A shelf life within this bound also fits the int that complete_order casts it to when it
// computes the expiry date.
constexpr std::int64_t kMaxShelfLife = 36'500;
constexpr std::size_t kNameMax = 200, kNoteMax = 200;

// The lines of a recipe's list: objects {variant_id, quantity above 0, note}; labels come later.
std::vector<RecipeLine> read_lines(const nlohmann::json& body, const char* name, bool with_note, BodyReader& in) {
  std::vector<RecipeLine> out;
  // An absent or null list is read as empty without an error; whether it may be empty is for the
  // caller to decide.
  if (!body.contains(name) || body[name].is_null()) return out;
  if (!body[name].is_array()) {
    in.refuse(name, "Une liste est attendue.");
    return out;
  }
  for (const auto& item : body[name]) {
    if (!item.is_object()) {
      in.refuse(name, "Chaque ligne doit être un objet JSON.");
      return out;
    }
    // Each line gets a reader of its own. Its error is then reported under the list's name, which
    // is the field the client knows.
    BodyReader line(item);
    RecipeLine l;
    const auto variant = http::id_field(item, "variant_id");
    if (!variant) line.refuse("variant_id", "Choisissez l'article de chaque ligne.");
    auto q = line.quantity("quantity");
    if (!line.has("quantity")) line.refuse("quantity", "La quantité de chaque ligne est obligatoire.");
    if (q && q->milli() <= 0) line.refuse("quantity", "Chaque quantité doit être supérieure à 0.");
    // Without `with_note`, a note sent on a line is ignored, as for components.
    if (with_note)
      if (auto note = line.text("note", kNoteMax)) l.note = *note;
    // Must come before the two dereferences below: a missing variant or quantity has been refused
    // by this point, and reading on would access an empty optional.
    if (!line.ok()) {
      in.refuse(name, line.error().message);
      return out;
    }
    l.variant_id = *variant;
    l.quantity = *q;
    out.push_back(std::move(l));
  }
  return out;
}

// Every line's variant exists (its label is filled in) and appears once per list.
Status check_lines(db::Connection& db, std::vector<RecipeLine>& lines, const char* where) {
  // The set lives for one call, so a variant cannot repeat within a list but may stand both among
  // the components and among the by-products.
  std::set<std::int64_t> seen;
  for (auto& l : lines) {
    auto label = variant_label(db, l.variant_id);
    if (!label) return Error::invalid(std::string("Article introuvable dans les ") + where + ".");
    l.label = *label;
    if (!seen.insert(l.variant_id).second)
      return Error::invalid("« " + l.label + " » figure deux fois dans les " + where + ".");
  }
  return ok_status();
}

// The recipe's references, for a new recipe (`id` 0) or an edit of `current`.
Status check_recipe(db::Connection& db, Recipe& r, const std::optional<std::int64_t>& current_next) {
  // Besides checking, this fills in the labels of the recipe and its lines, which is why the
  // recipe is taken by reference.
  auto output = variant_label(db, r.output_variant_id);
  if (!output) return Error::invalid("Produit fini introuvable.");
  r.output_label = *output;
  if (auto s = check_lines(db, r.components, "composants"); !s) return s;
  if (auto s = check_lines(db, r.by_products, "co-produits"); !s) return s;
  if (!r.next_bom_id) return ok_status();
  const auto next = *r.next_bom_id;
  // closes_cycle would catch this too; testing it first gives a clearer message.
  if (next == r.id) return Error::invalid("Une nomenclature ne peut pas être sa propre étape suivante.");
  const auto found = load_recipe(db, next);
  // A step deleted since it was chosen may stay where it is, never be chosen anew.
  if (!found || (found->archived && current_next != next)) return Error::invalid("Étape suivante introuvable.");
  // A new recipe has no id yet, so no stored recipe can point at it and no loop can pass through
  // it.
  if (r.id != 0 && closes_cycle(next_links(db), r.id, next))
    return Error::invalid("Cette étape suivante crée une boucle.");
  return ok_status();
}

// Treats an archived recipe as absent. Code that must still reach one calls load_recipe directly.
Result<Recipe> find_recipe(db::Connection& db, std::int64_t id) {
  auto r = load_recipe(db, id);
  if (!r || r->archived) return Error::not_found("Nomenclature introuvable.");
  return std::move(*r);
}

Result<OrderRow> find_order(db::Connection& db, std::int64_t id) {
  auto o = load_order(db, id);
  if (!o) return Error::not_found("Ordre de fabrication introuvable.");
  return std::move(*o);
}

// Used for both lists of a completion. A zero quantity passes, to say that a line moved nothing;
// negative ones and variants foreign to the recipe are refused later by line_quantities, which
// knows the lines.
std::vector<Correction> read_corrections(const nlohmann::json& body, const char* name, BodyReader& in) {
  std::vector<Correction> out;
  if (!body.contains(name) || body[name].is_null()) return out;
  if (!body[name].is_array()) {
    in.refuse(name, "Une liste est attendue.");
    return out;
  }
  for (const auto& item : body[name]) {
    const auto variant = item.is_object() ? http::id_field(item, "variant_id") : std::nullopt;
    if (!variant) {
      in.refuse(name, "Chaque ligne doit nommer un article.");
      return out;
    }
    BodyReader line(item);
    auto q = line.quantity("quantity");
    if (!line.has("quantity")) line.refuse("quantity", "La quantité de chaque ligne est obligatoire.");
    if (!line.ok()) {
      in.refuse(name, line.error().message);
      return out;
    }
    out.push_back({*variant, *q});
  }
  return out;
}

// Fills what the movements of one completion have in common. The unit cost is left unset here;
// complete_order sets it on the finished product alone.
stock::Movement production_movement(const OrderRow& o, std::int64_t variant, stock::MovementKind kind,
                                    Quantity quantity, std::optional<std::int64_t> user, const std::string& now) {
  stock::Movement m;
  m.store_id = o.store_id;
  m.variant_id = variant;
  m.kind = kind;
  m.quantity = quantity;
  m.reference = o.reference;
  m.user_id = user;
  m.created_at = now;
  return m;
}

}  // namespace

// Reads a complete recipe in both cases: an edit must send the name, the yield and the components
// again, since the result replaces the stored fields and lines. Refusals gather in one reader, and
// the values are taken out only once it reports no error.
Result<Recipe> read_recipe(const nlohmann::json& body, bool creating) {
  if (!body.is_object()) return Error::bad_input(kNotObject);
  BodyReader in(body);
  Recipe r;
  auto name = in.name("name", "Le nom de la nomenclature est obligatoire.", kNameMax);
  if (!in.has("name")) in.refuse("name", "Le nom de la nomenclature est obligatoire.");
  if (creating) {
    const auto output = http::id_field(body, "output_variant_id");
    if (!output) in.refuse("output_variant_id", "Sélectionnez le produit fini.");
    r.output_variant_id = output.value_or(0);
  }
  auto yield = in.quantity("output_quantity");
  if (!in.has("output_quantity")) in.refuse("output_quantity", "Le rendement est obligatoire.");
  if (yield && yield->milli() <= 0) in.refuse("output_quantity", "Le rendement doit être supérieur à 0.");
  auto labor = in.money("labor_cost");
  auto overhead = in.money("overhead_cost");
  auto shelf = in.integer("shelf_life_days");
  // The value is doubly optional, so both levels are tested before the number is compared.
  if (shelf && *shelf && (**shelf < 1 || **shelf > kMaxShelfLife))
    in.refuse("shelf_life_days", "La péremption va de 1 à 36 500 jours.");
  r.components = read_lines(body, "components", false, in);
  r.by_products = read_lines(body, "by_products", true, in);
  // Asked only when nothing else was refused; otherwise a list emptied by a bad line would also be
  // reported as having no component.
  if (in.ok() && r.components.empty()) in.refuse("components", "Ajoutez au moins un composant.");
  std::optional<std::int64_t> next;
  // Absent, null and the empty string all mean "no next step". Anything else must be a readable
  // id, so that a wrong one is refused and does not silently unlink the chain.
  if (body.contains("next_bom_id") && !body["next_bom_id"].is_null() &&
      !(body["next_bom_id"].is_string() && body["next_bom_id"].get<std::string>().empty())) {
    next = http::id_field(body, "next_bom_id");
    if (!next) in.refuse("next_bom_id", "Étape suivante introuvable.");
  }
  if (!in.ok()) return in.error();
  r.name = *name;
  r.output_quantity = *yield;
  // A cost that was left out is stored as a default Money, on an edit as well.
  r.labor_cost = labor && *labor ? **labor : Money();
  r.overhead_cost = overhead && *overhead ? **overhead : Money();
  if (shelf) r.shelf_life_days = *shelf;
  r.next_bom_id = next;
  return r;
}

Result<std::int64_t> create_recipe(db::Connection& db, Recipe recipe, const std::string& now) {
  // Id 0 is what makes save_recipe insert a row and check_recipe skip the loop check.
  recipe.id = 0;
  if (auto s = check_recipe(db, recipe, std::nullopt); !s) return s.error();
  return save_recipe(db, recipe, now);
}

Status update_recipe(db::Connection& db, std::int64_t id, Recipe recipe, const std::string& now) {
  auto current = find_recipe(db, id);
  if (!current) return current.error();
  recipe.id = id;
  // An edit never reads the finished product from the body, so the field is still 0 here. It must
  // be copied from the stored recipe before check_recipe looks it up.
  recipe.output_variant_id = current->output_variant_id;
  // The stored next step is passed along so that an edit which leaves it alone is accepted even if
  // that step has since been archived.
  if (auto s = check_recipe(db, recipe, current->next_bom_id); !s) return s;
  save_recipe(db, recipe, now);
  return ok_status();
}

Status delete_recipe(db::Connection& db, std::int64_t id, const std::string& now) {
  auto current = find_recipe(db, id);
  if (!current) return current.error();
  if (recipe_has_open_orders(db, id))
    return Error::conflict("Des ordres de fabrication en brouillon ou en cours utilisent cette nomenclature.");
  // The row is kept, so completed orders can still load their recipe. Recipes pointing at this one
  // are not changed here; plan simply ends its chain when it meets an archived step.
  archive_recipe(db, id, now);
  return ok_status();
}

// Missing, empty, unreadable and non-positive text share one message. A number that is too large
// gets the message of check_quantity instead.
Result<Quantity> read_plan_quantity(const std::optional<std::string>& text) {
  const char* refused = "La quantité du plan doit être un nombre supérieur à 0.";
  if (!text || text->empty()) return field_error("quantity", refused);
  const auto q = Quantity::parse(http::trim(*text));
  if (!q || q->milli() <= 0) return field_error("quantity", refused);
  if (auto s = http::check_quantity(*q); !s) return field_error("quantity", s.error().message);
  return *q;
}

Result<std::vector<PlanStep>> plan_of(db::Connection& db, std::int64_t bom_id, Quantity quantity) {
  // Needed because plan returns an empty list for a missing or archived first recipe; checking
  // here turns that into a 404.
  if (auto r = find_recipe(db, bom_id); !r) return r.error();
  return plan(load_chain(db, bom_id), bom_id, quantity);
}

Result<OrderInput> read_order(const nlohmann::json& body) {
  if (!body.is_object()) return Error::bad_input(kNotObject);
  BodyReader in(body);
  const auto bom = http::id_field(body, "bom_id");
  const auto store = http::id_field(body, "store_id");
  if (!bom) in.refuse("bom_id", "Choisissez une nomenclature.");
  if (!store) in.refuse("store_id", "Choisissez un magasin.");
  auto q = in.quantity("planned_quantity");
  if (!in.has("planned_quantity")) in.refuse("planned_quantity", "La quantité est obligatoire.");
  if (q && q->milli() <= 0) in.refuse("planned_quantity", "La quantité doit être supérieure à 0.");
  if (!in.ok()) return in.error();
  return OrderInput{*bom, *store, *q};
}

Result<std::int64_t> create_order(db::Connection& db, const OrderInput& input, std::optional<std::int64_t> user,
                                  const std::string& now) {
  // The id comes from the body and not from the path, so an unknown recipe is reported as invalid
  // input and find_recipe's 404 is not passed on.
  if (auto r = find_recipe(db, input.bom_id); !r) return Error::invalid("Nomenclature introuvable.");
  if (!stores::is_active_store(db, input.store_id)) return Error::invalid("Magasin introuvable.");
  OrderRow o;
  // Asked for after both checks, so a refused order requests no number. The status is left at
  // OrderRow's default, Draft.
  o.reference = stock::next_number(db, "OF");
  o.bom_id = input.bom_id;
  o.store_id = input.store_id;
  o.planned_quantity = input.planned_quantity;
  return insert_order(db, o, user, now);
}

// For Start and Cancel only: whatever is not Start is stored as cancelled. A completion has to go
// through complete_order, which also handles stock, batch and cost.
Status move_order(db::Connection& db, std::int64_t id, Transition to, const std::string& now) {
  auto o = find_order(db, id);
  if (!o) return o.error();
  if (auto s = may_move(o->status, to); !s) return s;
  set_order_status(db, id, to == Transition::Start ? OrderStatus::InProgress : OrderStatus::Cancelled, now);
  return ok_status();
}

Result<CompletionInput> read_completion(const nlohmann::json& body) {
  if (!body.is_object()) return Error::bad_input(kNotObject);
  BodyReader in(body);
  CompletionInput c;
  auto produced = in.quantity("produced_quantity");
  if (!in.has("produced_quantity")) in.refuse("produced_quantity", "La quantité produite est obligatoire.");
  c.consumptions = read_corrections(body, "consumptions", in);
  c.by_products = read_corrections(body, "by_products", in);
  if (!in.ok()) return in.error();
  // Tested after the reader's errors, since `produced` may be empty until then.
  if (produced->milli() <= 0) return Error::invalid("La quantité produite doit être positive.");
  c.produced = *produced;
  return c;
}

Status complete_order(db::Connection& db, std::int64_t id, const CompletionInput& input,
                      std::optional<std::int64_t> user, const std::string& now) {
  auto order = find_order(db, id);
  if (!order) return order.error();
  if (auto s = may_move(order->status, Transition::Complete); !s) return s;
  // Loaded without the archived check, so an order does not depend on its recipe still being
  // active.
  const auto recipe = load_recipe(db, order->bom_id);
  if (!recipe) return Error::not_found("Nomenclature introuvable.");
  // Runs follow what was really produced and not the planned quantity. With a yield of 10 and 25
  // produced, that is 2.5 runs, and a component of 0.400 per run consumes 1.000 unless the input
  // corrects it.
  const auto runs = runs_for(input.produced, recipe->output_quantity);
  auto consumed = line_quantities(recipe->components, input.consumptions, runs);
  if (!consumed) return consumed.error();
  auto made = line_quantities(recipe->by_products, input.by_products, runs);
  if (!made) return made.error();

  const auto settings = tenant::production_settings(db);
  // An unrecognised setting falls back to the weighted average, so a completion is not blocked by
  // it.
  const auto method = cost_method_of(settings.ingredient_cost_method).value_or(CostMethod::WeightedAverage);
  // Materials are valued before any movement below is written, so this completion's own movements
  // cannot alter the costs it is based on. The cost and its limit are settled here as well, ahead
  // of the first write.
  std::vector<Consumed> materials;
  for (std::size_t i = 0; i < recipe->components.size(); ++i) {
    const auto variant = recipe->components[i].variant_id;
    std::vector<CostedEntry> entries;
    // The order of the entries matters: with the last-purchase method, material_cost takes the
    // final one as the most recent.
    for (const auto& e : stock::costed_entries(db, variant)) entries.push_back({e.quantity, e.unit_cost});
    materials.push_back({consumed.value()[i], material_cost(method, entries, stock::cost_price_of(db, variant))});
  }
  auto costing = cost_of(materials, recipe->labor_cost, recipe->overhead_cost, runs, input.produced);
  if (!costing) return costing.error();
  if (auto s = http::check_amount(costing->total); !s) return s;

  for (std::size_t i = 0; i < recipe->components.size(); ++i) {
    const auto q = consumed.value()[i];
    // A line corrected to 0, or scaled down to less than half a thousandth, leaves no movement.
    if (q.is_zero()) continue;
    if (auto s = http::check_quantity(q); !s) return s;
    // Stock going out is a negative movement, obtained here by subtracting from zero; by-products
    // and the finished product go in with positive quantities.
    auto out = Quantity().minus(q);
    if (!out) return out.error();
    const stock::MovementDetails details{std::nullopt, std::nullopt, "production_order", order->id, std::nullopt};
    auto m = production_movement(*order, recipe->components[i].variant_id, stock::MovementKind::ProductionOut,
                                 out.value(), user, now);
    if (auto s = stock::move(db, m, details); !s) return s;
  }
  const stock::MovementDetails details{std::nullopt, std::nullopt, "production_order", order->id, std::nullopt};
  if (auto s = http::check_quantity(input.produced); !s) return s;
  auto output = production_movement(*order, recipe->output_variant_id, stock::MovementKind::ProductionIn,
                                    input.produced, user, now);
  // The finished product bears the whole cost of the run. By-products enter stock further down
  // without a unit cost.
  output.unit_cost = costing->unit.cents();
  if (auto s = stock::move(db, output, details); !s) return s;
  // Adds the by-products up into one figure for the batch, whichever variants they are.
  Quantity secondary;
  for (std::size_t i = 0; i < recipe->by_products.size(); ++i) {
    const auto q = made.value()[i];
    if (q.is_zero()) continue;
    if (auto s = http::check_quantity(q); !s) return s;
    auto sum = secondary.plus(q);
    if (!sum) return sum.error();
    secondary = sum.value();
    auto m =
        production_movement(*order, recipe->by_products[i].variant_id, stock::MovementKind::ProductionIn, q, user, now);
    if (auto s = stock::move(db, m, details); !s) return s;
  }

  const auto today = now.substr(0, 10);
  BatchRow batch;
  batch.order_id = order->id;
  // The sequence is counted under this day prefix, which must stay identical to the one batch_code
  // builds. For 2026-03-15 the key is LOT-260315, and sequence 7 gives LOT-260315-007.
  const auto day = "LOT-" + today.substr(2, 2) + today.substr(5, 2) + today.substr(8, 2);
  batch.batch_code = batch_code(today, invoicing::next_sequence(db, day, std::stoi(today.substr(0, 4))));
  batch.variant_id = recipe->output_variant_id;
  batch.store_id = order->store_id;
  batch.quantity = input.produced;
  batch.secondary_quantity = secondary;
  // Counted from the day of completion. A recipe without a shelf life gives a batch without an
  // expiry date.
  if (recipe->shelf_life_days)
    batch.expiry_date = customers::add_days(today, static_cast<int>(*recipe->shelf_life_days));
  batch.created_at = now;
  insert_batch(db, batch);
  record_completion(db, order->id, input.produced, costing->unit, costing->total, now);

  if (recipe->next_bom_id) {
    // The chain is planned again from the quantity really produced, and only its second step is
    // used; later steps get their orders when the child order is itself completed. If 25 were made
    // and the next recipe takes 5 per run to yield 2, the child is planned for 10.
    auto steps = plan(load_chain(db, recipe->id), recipe->id, input.produced);
    if (!steps) return steps.error();
    // Fewer than two steps means the next recipe is archived or missing: the completion then
    // stands without a child order. An output that rounds to zero opens none either.
    if (steps->size() >= 2 && steps.value()[1].output_quantity.milli() > 0) {
      OrderRow child;
      child.reference = stock::next_number(db, "OF");
      child.bom_id = steps.value()[1].bom_id;
      child.store_id = order->store_id;
      child.planned_quantity = steps.value()[1].output_quantity;
      // Ties the new draft to the order that supplies it. It is placed in the same store.
      child.parent_order_id = order->id;
      insert_order(db, child, user, now);
    }
  }
  return ok_status();
}

Result<std::vector<ShareInput>> read_shares(const nlohmann::json& body) {
  if (!body.is_object()) return Error::bad_input(kNotObject);
  // The list must be present, but it may be empty: replace_shares then removes the shares whose
  // bonus is not yet taken.
  if (!body.contains("contributions") || !body["contributions"].is_array())
    return field_error("contributions", "La liste des parts est attendue.");
  std::vector<ShareInput> out;
  for (const auto& item : body["contributions"]) {
    const auto employee = item.is_object() ? http::id_field(item, "employee_id") : std::nullopt;
    if (!employee) return field_error("contributions", "Chaque part doit nommer une employée.");
    BodyReader line(item);
    auto q = line.quantity("quantity");
    if (!line.has("quantity")) line.refuse("quantity", "La quantité de chaque part est obligatoire.");
    if (!line.ok()) return line.error();
    if (q->milli() <= 0) return Error::invalid("La quantité d'une part doit être supérieure à 0.");
    out.push_back({*employee, *q});
  }
  return out;
}

// The sent list is the full new state of the batch. Suppose A has 5 with a bonus already taken and
// B has 3 without, and A 5 and C 4 are sent: A's share is left untouched, B's bonus is withdrawn
// and the share deleted, and C gets a new share and bonus.
Status replace_shares(db::Connection& db, std::int64_t batch_id, const std::vector<ShareInput>& shares,
                      const std::string& now) {
  const auto batch = load_batch(db, batch_id);
  if (!batch) return Error::not_found("Lot introuvable.");
  // The whole list is checked before the first share is touched, so a wrong employee changes
  // nothing.
  for (const auto& s : shares) {
    const auto e = payroll::load_employee(db, s.employee_id);
    if (!e) return Error::invalid("Employée introuvable.");
    if (!e->is_active) return Error::invalid(e->name + " n'est plus active : choisissez une employée active.");
  }
  // Starts as all the shares sent and loses those that match a paid one; what remains is inserted
  // at the end.
  auto added = shares;
  for (const auto& old : batch_shares(db, batch_id)) {
    if (old.bonus_id && payroll::bonus_taken(db, *old.bonus_id)) {
      // Paid already: the share stays only as it was.
      auto same = std::find_if(added.begin(), added.end(), [&](const ShareInput& s) {
        return s.employee_id == old.employee_id && s.quantity == old.quantity;
      });
      if (same == added.end()) {
        const auto e = payroll::load_employee(db, old.employee_id);
        return Error::conflict("La prime de " + (e ? e->name : std::string("cette employée")) +
                               " est déjà rattachée à un cycle de paie : sa part ne peut plus changer.");
      }
      // Removing the match keeps the paid share from being inserted again with a second bonus. One
      // entry is removed per paid share, so two identical paid shares need two identical entries.
      added.erase(same);
      continue;
    }
    // The bonus is withdrawn before its share is deleted, as the share is where its id is held. A
    // refusal from payroll leaves this share in place.
    if (old.bonus_id)
      if (auto s = payroll::withdraw_bonus(db, *old.bonus_id); !s) return s;
    delete_share(db, old.id);
  }
  // Shares not yet paid are created again even when unchanged, so they take the rate in force now;
  // paid ones keep the bonus they had.
  const auto rate = tenant::production_settings(db).production_bonus_rate;
  for (const auto& s : added) {
    payroll::PieceBonus bonus;
    bonus.employee_id = s.employee_id;
    bonus.source = payroll::BonusSource::Production;
    bonus.quantity = s.quantity;
    bonus.rate = rate;
    bonus.reference = batch->batch_code;
    // The bonus comes first because the share stores its id, which a later replacement uses to
    // tell whether it was taken or to withdraw it.
    auto id = payroll::add_piece_bonus(db, bonus, now);
    if (!id) return id.error();
    insert_share(db, batch_id, {0, s.employee_id, s.quantity, id.value()}, now);
  }
  return ok_status();
}

}  // namespace zelko::production
