/*
 * Carries out the stock operations, mostly in two steps. The `read_...` functions check a body
 * without the database and return typed input; the operations then check ids against the database,
 * work out a signed quantity in stock units and record it through `move`. Goods that enter pass
 * through `receive_goods`, which settles the variant's average cost before the level changes. A
 * transfer makes two movements under one number, then books its charges as expenses. Changing a
 * threshold does both steps at once and moves nothing.
 */
#include "stock/service.hpp"

#include "catalogue/records.hpp"
#include "core/clock.hpp"
#include "expenses/service.hpp"
#include "http/body.hpp"
#include "http/body_reader.hpp"
#include "invoicing/records.hpp"
#include "stock/records.hpp"
#include "stores/records.hpp"
#include "suppliers/records.hpp"
#include "treasury/records.hpp"

#include <cstdio>

namespace zelko::stock {

namespace {

constexpr const char* kNotObject = "Le corps de la requête doit être un objet JSON.";

// The same message serves the whole error and the field, so a client can show it in either place.
Error refusal(const std::string& field, const std::string& message) {
  return Error::invalid(message).field(field, message);
}

// A quantity that must be above 0: absent, malformed or not positive is refused.
std::optional<Quantity> positive_quantity(BodyReader& in, const char* name) {
  // The result can be empty, so callers test `in.ok()` before they dereference it.
  auto q = in.quantity(name);
  if (!in.has(name))
    in.refuse(name, "La quantité est obligatoire.");
  else if (q && q->milli() <= 0) {
    in.refuse(name, "La quantité doit être supérieure à 0.");
    return std::nullopt;
  }
  return q;
}

std::optional<std::int64_t> optional_id(const nlohmann::json& body, BodyReader& in, const char* name,
                                        const char* message) {
  // Absent, null and an empty string all mean that none was given. `contains` has to come first:
  // indexing a const JSON object by a missing key is undefined.
  if (!body.contains(name) || body[name].is_null() || (body[name].is_string() && body[name].get<std::string>().empty()))
    return std::nullopt;
  auto id = http::id_field(body, name);
  if (!id) in.refuse(name, message);
  return id;
}

// Folds the two layers into one: whichever of them is empty, the result is no text.
std::optional<std::string> inner(const std::optional<std::optional<std::string>>& t) { return t ? *t : std::nullopt; }

Status known_store_and_variant(db::Connection& db, std::int64_t store, std::int64_t variant) {
  if (!stores::is_active_store(db, store)) return Error::not_found("Magasin introuvable.");
  if (!variant_exists(db, variant)) return Error::not_found("Article introuvable.");
  return ok_status();
}

// Subtracts from 0 in checked arithmetic, so a quantity with no opposite gives an error instead of
// wrapping around.
Result<Quantity> negated(Quantity q) { return Quantity().minus(q); }

// Each charge above 0 is an expense of its category (else the kind's default, by its exact name)
// paid from its account, so the transfer's cost shows in the expenses and the treasury alike.
Status book_charges(db::Connection& db, const std::vector<Charge>& charges, const std::string& reference,
                    std::optional<std::int64_t> user) {
  for (const auto& c : charges) {
    // A charge of 0 makes no expense, and may therefore have come without an account.
    if (c.amount.cents() <= 0) continue;
    expenses::ExpenseInput e;
    e.category_id =
        c.category_id ? *c.category_id : expenses::category_for(db, std::string(default_category(c.kind))).id;
    e.amount = c.amount;
    e.account_id = c.account_id;
    e.description = "Transfert " + reference + " : " + std::string(charge_label(c.kind)) +
                    (c.description ? " — " + *c.description : std::string());
    e.reference = reference;
    // Stops at the first expense refused. Those added before it are not undone here.
    if (auto added = expenses::add_expense(db, e, user); !added) return added.error();
  }
  return ok_status();
}

}  // namespace

Result<RestockInput> read_restock(const nlohmann::json& body) {
  if (!body.is_object()) return Error::bad_input(kNotObject);
  BodyReader in(body);
  RestockInput r;
  const auto store = http::id_field(body, "store_id");
  const auto variant = http::id_field(body, "variant_id");
  // Refusals pile up in `in` instead of returning at once, so one reply can name several wrong
  // fields.
  if (!store) in.refuse("store_id", "Choisissez le magasin.");
  if (!variant) in.refuse("variant_id", "Choisissez l'article.");
  auto qty = positive_quantity(in, "quantity");
  r.packaging_id = optional_id(body, in, "packaging_id", "Conditionnement invalide.");
  r.supplier_id = optional_id(body, in, "supplier_id", "Fournisseur invalide.");
  auto cost = in.money("unit_cost");
  r.note = inner(in.text("note", 500));
  r.reference = inner(in.text("reference", 80));
  // Past this test the ids and the quantity are set, since a missing one was refused above; the
  // dereferences below rely on it.
  if (!in.ok()) return in.error();
  r.store_id = *store;
  r.variant_id = *variant;
  r.quantity = *qty;
  if (cost) r.unit_cost = *cost;
  return r;
}

// Expects a quantity already in stock units and ids already checked. Without a unit cost the
// variant's cost price stays as it is, and only the level moves.
Status receive_goods(db::Connection& db, const Entry& e, std::optional<std::int64_t> user) {
  if (e.unit_cost) {
    const auto held = cost_price_of(db, e.variant_id);
    // Must run before `move`: the total has to be the stock without this entry, or the incoming
    // goods would be weighed twice. It spans every store because the cost belongs to the variant,
    // not to a level. With 10 on hand at 100.00, another 10 at 120.00 bring the cost to 110.00.
    const auto cost = weighted_cost(total_on_hand(db, e.variant_id), held, e.quantity, *e.unit_cost);
    if (!cost) return cost.error();
    // An unchanged cost leaves the variant's row, and the catalogue's revision, as they are.
    if (cost.value() != held) set_cost_price(db, e.variant_id, cost.value());
  }
  Movement m;
  m.store_id = e.store_id;
  m.variant_id = e.variant_id;
  m.kind = MovementKind::Restock;
  m.quantity = e.quantity;
  if (e.unit_cost) m.unit_cost = e.unit_cost->cents();
  m.reference = e.reference;
  m.note = e.note;
  m.user_id = user;
  m.created_at = iso_utc(now_seconds());
  // The details are given by position: no loss reason and no transfer reference, then the source's
  // type and id, then the supplier.
  return move(db, m, {std::nullopt, std::nullopt, e.source_type, e.source_id, e.supplier_id});
}

// Turns a count of packagings into stock units and a price per packaging into one per unit, then
// hands both to `receive_goods`. For 3 packagings of 12 units at 60.00 each, that is 36 units at
// 5.00.
Status restock(db::Connection& db, const RestockInput& r, std::optional<std::int64_t> user) {
  if (auto s = known_store_and_variant(db, r.store_id, r.variant_id); !s) return s;
  // Without a packaging the factor is 1: the quantity and the cost are taken as already per stock
  // unit.
  Quantity factor = Quantity::from_units(1);
  if (r.packaging_id) {
    // Looked up together with the variant, so a packaging of another article counts as not found.
    const auto f = packaging_factor(db, *r.packaging_id, r.variant_id);
    if (!f) return Error::not_found("Conditionnement introuvable pour cet article.");
    factor = *f;
  }
  if (r.supplier_id && !suppliers::supplier_exists(db, *r.supplier_id))
    return Error::not_found("Fournisseur introuvable.");
  const auto units = in_stock_units(r.quantity, factor);
  if (!units) return field_error("quantity", units.error().message);
  // Checks the converted quantity, the one the ledger will hold, and not the count the client
  // typed.
  if (auto s = http::check_quantity(units.value()); !s) return field_error("quantity", s.error().message);
  // A count above 0 can still round to nothing: 0.001 of a packaging of 0.400 unit is 0.0004,
  // which becomes 0.
  if (units->milli() <= 0) return refusal("quantity", "La quantité doit être supérieure à 0.");
  std::optional<Money> unit_cost;
  if (r.unit_cost) {
    const auto per_unit = cost_per_stock_unit(*r.unit_cost, factor);
    if (!per_unit) return field_error("unit_cost", per_unit.error().message);
    unit_cost = per_unit.value();
  }
  return receive_goods(db,
                       {r.store_id, r.variant_id, units.value(), unit_cost, r.note, r.reference, std::nullopt,
                        std::nullopt, r.supplier_id},
                       user);
}

Result<CountInput> read_count(const nlohmann::json& body) {
  if (!body.is_object()) return Error::bad_input(kNotObject);
  BodyReader in(body);
  const auto store = http::id_field(body, "store_id");
  const auto variant = http::id_field(body, "variant_id");
  if (!store) in.refuse("store_id", "Choisissez le magasin.");
  if (!variant) in.refuse("variant_id", "Choisissez l'article.");
  auto counted = in.quantity("counted_quantity");
  // Unlike a restock or a loss, a count may be 0: an empty shelf is a valid result.
  if (!in.has("counted_quantity"))
    in.refuse("counted_quantity", "La quantité comptée est obligatoire.");
  else if (counted && counted->is_negative())
    in.refuse("counted_quantity", "La quantité comptée ne peut pas être négative.");
  auto note = in.text("note", 500);
  if (!in.ok()) return in.error();
  return CountInput{*store, *variant, *counted, inner(note)};
}

// Brings the level to what was counted by recording the gap as an adjustment: a level of 12
// counted at 9 moves by -3, a level of -2 counted at 5 moves by +7. A count that matches still
// goes to `move`, with a quantity of 0.
Status count(db::Connection& db, const CountInput& c, std::optional<std::int64_t> user) {
  if (auto s = known_store_and_variant(db, c.store_id, c.variant_id); !s) return s;
  // The gap holds only for the level read here. Should another movement slip in before `move`, the
  // level would not end at the counted quantity.
  const auto difference = c.counted.minus(level_of(db, c.store_id, c.variant_id));
  if (!difference) return refusal("counted_quantity", difference.error().message);
  Movement m;
  m.store_id = c.store_id;
  m.variant_id = c.variant_id;
  m.kind = MovementKind::Adjustment;
  m.quantity = difference.value();
  m.note = c.note;
  m.user_id = user;
  m.created_at = iso_utc(now_seconds());
  return move(db, m);
}

Result<LossInput> read_loss(const nlohmann::json& body) {
  if (!body.is_object()) return Error::bad_input(kNotObject);
  BodyReader in(body);
  const auto store = http::id_field(body, "store_id");
  const auto variant = http::id_field(body, "variant_id");
  if (!store) in.refuse("store_id", "Choisissez le magasin.");
  if (!variant) in.refuse("variant_id", "Choisissez l'article.");
  auto qty = positive_quantity(in, "quantity");
  std::optional<std::string> reason;
  // The reason is optional, but one that is given must be a known code; a value that is not a
  // string is refused like an unknown code.
  if (body.contains("reason") && !body["reason"].is_null()) {
    reason = body["reason"].is_string() ? std::optional(body["reason"].get<std::string>()) : std::nullopt;
    if (!reason || !is_loss_reason(*reason)) {
      // Refusals already gathered go out first, as the return below would drop them.
      if (!in.ok()) return in.error();
      return refusal("reason", "Motif de perte inconnu : casse, perte, démarque, péremption, vol ou autre.");
    }
  }
  auto note = in.text("note", 500);
  if (!in.ok()) return in.error();
  return LossInput{*store, *variant, *qty, reason, inner(note)};
}

// The input's quantity is positive and is negated here: a loss of 3 is recorded as -3. The current
// level is not consulted, so a loss larger than the stock goes through, and the variant's cost
// price is left alone.
Status record_loss(db::Connection& db, const LossInput& l, std::optional<std::int64_t> user) {
  if (auto s = known_store_and_variant(db, l.store_id, l.variant_id); !s) return s;
  const auto out = negated(l.quantity);
  if (!out) return out.error();
  Movement m;
  m.store_id = l.store_id;
  m.variant_id = l.variant_id;
  m.kind = MovementKind::Loss;
  m.quantity = out.value();
  m.note = l.note;
  m.user_id = user;
  m.created_at = iso_utc(now_seconds());
  return move(db, m, {l.reason, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
}

Result<TransferInput> read_transfer(const nlohmann::json& body) {
  if (!body.is_object()) return Error::bad_input(kNotObject);
  BodyReader in(body);
  TransferInput t;
  const auto source = http::id_field(body, "source_store_id");
  const auto target = http::id_field(body, "target_store_id");
  const auto variant = http::id_field(body, "variant_id");
  if (!source) in.refuse("source_store_id", "Choisissez le magasin source.");
  if (!target) in.refuse("target_store_id", "Choisissez le magasin destination.");
  if (!variant) in.refuse("variant_id", "Choisissez l'article.");
  auto qty = positive_quantity(in, "quantity");
  t.note = inner(in.text("note", 500));
  // A faulty charge returns at once, ahead of any refusals gathered for the transfer's own fields.
  if (body.contains("charges") && !body["charges"].is_null()) {
    if (!body["charges"].is_array()) return Error::bad_input("Les frais doivent être une liste.");
    for (const auto& c : body["charges"]) {
      if (!c.is_object()) return Error::bad_input("Chaque frais doit être un objet JSON.");
      const auto kind =
          c.contains("kind") && c["kind"].is_string() ? charge_kind_of(c["kind"].get<std::string>()) : std::nullopt;
      if (!kind) return refusal("charges", "Type de frais inconnu.");
      Charge charge;
      charge.kind = *kind;
      // A missing amount is passed on as a JSON null, which leaves the verdict to `money_value`.
      const auto amount =
          http::money_value(c.contains("amount") ? c["amount"] : nlohmann::json(), "Montant de frais invalide.");
      if (!amount) return amount.error();
      if (amount->is_negative()) return refusal("charges", "Un frais ne peut pas être négatif.");
      charge.amount = amount.value();
      BodyReader cin(c);
      charge.category_id = optional_id(c, cin, "category_id", "Catégorie de dépense invalide.");
      charge.account_id = optional_id(c, cin, "account_id", "Compte de trésorerie invalide.");
      // Only the `Other` kind keeps a description; one sent with another kind is ignored without
      // an error.
      if (charge.kind == ChargeKind::Other) charge.description = inner(cin.text("description", 200));
      if (!cin.ok()) return cin.error();
      // `transfer` dereferences the account of each charge above 0 and counts on this check.
      if (charge.amount.cents() > 0 && !charge.account_id)
        return refusal("charges", "Choisissez le compte qui paie chaque frais.");
      t.charges.push_back(charge);
    }
  }
  if (!in.ok()) return in.error();
  // Compared only after `in.ok()`, when both ids are known to be set.
  if (*source == *target)
    return refusal("target_store_id", "Le magasin source et le magasin destination doivent être différents.");
  t.source_store_id = *source;
  t.target_store_id = *target;
  t.variant_id = *variant;
  t.quantity = *qty;
  return t;
}

// Takes the goods out of one store and into the other by the same quantity. The variant's stock
// over all stores ends up unchanged, so its cost price needs no new average.
Status transfer(db::Connection& db, const TransferInput& t, std::optional<std::int64_t> user) {
  if (!stores::is_active_store(db, t.source_store_id)) return Error::not_found("Magasin source introuvable.");
  if (!stores::is_active_store(db, t.target_store_id)) return Error::not_found("Magasin destination introuvable.");
  if (!variant_exists(db, t.variant_id)) return Error::not_found("Article introuvable.");
  // The accounts are checked before anything is written, so an unknown one or one in another
  // currency stops the transfer with no movement made.
  for (const auto& c : t.charges) {
    if (c.amount.cents() <= 0) continue;
    const auto account = treasury::load_account(db, *c.account_id);
    if (!account) return Error::not_found("Compte de trésorerie introuvable.");
    // The charges are in francs: a currency account would take them as its own units.
    if (account->currency_code != "GNF")
      return refusal("charges", "Le compte de règlement des frais doit être en GNF.");
  }
  const auto out = negated(t.quantity);
  if (!out) return out.error();
  // Taken after the checks above, so a transfer they refuse uses up no number.
  const auto reference = next_number(db, "TRF");
  const auto now = iso_utc(now_seconds());
  Movement m;
  m.variant_id = t.variant_id;
  m.note = t.note;
  m.user_id = user;
  m.created_at = now;
  // Both movements share these details, and the reference in them is what ties the two together.
  // The expenses carry it too.
  const MovementDetails details{std::nullopt, reference, std::nullopt, std::nullopt, std::nullopt};
  m.store_id = t.source_store_id;
  m.kind = MovementKind::TransferOut;
  m.quantity = out.value();
  if (auto s = move(db, m, details); !s) return s;
  // The same `m` serves again: only the store, the kind and the quantity change, so both sides
  // keep one date, note and user.
  m.store_id = t.target_store_id;
  m.kind = MovementKind::TransferIn;
  m.quantity = t.quantity;
  // An error from here on comes after the outgoing movement was recorded. This function does not
  // take it back, so the caller must discard the whole operation.
  if (auto s = move(db, m, details); !s) return s;
  return book_charges(db, t.charges, reference, user);
}

Status change_threshold(db::Connection& db, std::int64_t level_id, const nlohmann::json& body) {
  if (!body.is_object()) return Error::bad_input(kNotObject);
  BodyReader in(body);
  auto threshold = in.quantity("threshold");
  if (!in.has("threshold")) in.refuse("threshold", "Le seuil est obligatoire.");
  if (!in.ok()) return in.error();
  // A threshold of 0 is accepted; `low_levels` lists only levels whose threshold is above 0.
  if (threshold->is_negative()) return refusal("threshold", "Le seuil ne peut pas être négatif.");
  // Looked up first so that an unknown id is answered as not found and never reaches the update.
  if (!level_key(db, level_id)) return Error::not_found("Ligne de stock introuvable.");
  set_threshold(db, level_id, *threshold);
  return ok_status();
}

// Builds a number from the prefix, the year and a counter asked for by both: the 7th `TRF` of 2031
// is TRF-2031-0007. The year is read from the UTC date, so around New Year it can differ from the
// local one.
std::string next_number(db::Connection& db, const std::string& prefix) {
  const auto year = std::stoi(iso_utc(now_seconds()).substr(0, 4));
  // The company's one counter table, which invoicing keeps.
  const auto n = invoicing::next_sequence(db, prefix, year);
  char digits[24];
  // Four digits are a minimum, not a limit: 12345 is written in full, and 24 bytes hold any 64-bit
  // value.
  std::snprintf(digits, sizeof digits, "%04lld", static_cast<long long>(n));
  return prefix + "-" + std::to_string(year) + "-" + digits;
}

}  // namespace zelko::stock
