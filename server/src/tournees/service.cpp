/*
 * Runs the life of a tournée: goods leave a depot for a virtual store made for the trip, may be
 * topped up or passed to another tournée, and go back when it is closed or cancelled. What remains
 * on board is always the stock level of that virtual store, and changes to it here go through
 * stock movements. Each operation checks its input before its first write, but returns at the
 * first failing write without undoing earlier ones. It therefore has to run inside a transaction
 * that the caller gives up on error.
 */
#include "tournees/service.hpp"

#include "core/json.hpp"
#include "distribution/records.hpp"
#include "distribution/rules.hpp"
#include "http/body.hpp"
#include "invoicing/records.hpp"
#include "invoicing/rules.hpp"
#include "stock/records.hpp"
#include "stores/records.hpp"

#include <set>

namespace zelko::tournees {

namespace {

// Puts the same message on the error as a whole and on the field, so a form can show it beside the
// input.
Error refused(const std::string& field, const std::string& message) {
  return Error::invalid(message).field(field, message);
}

constexpr const char* kPendingSales = "Des ventes de la tournée attendent leur validation : livrez-les ou annulez-les.";

// Goods from one store to another: a transfer_out and a transfer_in under the tournée's reference.
Status carry(db::Connection& db, std::int64_t from, std::int64_t to, std::int64_t variant_id, Quantity quantity,
             const TourneeRow& t, const std::string& source, const std::string& note, std::optional<std::int64_t> user,
             const std::string& now) {
  // Nothing to move is a success. Close relies on this for articles with no return, and cancel for
  // lines whose level is zero or negative.
  if (quantity.milli() <= 0) return ok_status();
  // The outgoing half is the negated quantity: carrying 5 writes -5 at the source and +5 at the
  // destination.
  auto out = Quantity().minus(quantity);
  if (!out) return out.error();
  stock::MovementDetails details;
  details.transfer_ref = t.reference;
  details.source_type = source;
  details.source_id = t.id;
  stock::Movement m;
  m.store_id = from;
  m.variant_id = variant_id;
  m.kind = stock::MovementKind::TransferOut;
  m.quantity = out.value();
  m.reference = t.reference;
  m.note = note;
  m.user_id = user;
  m.created_at = now;
  // The source goes first, so a refused withdrawal leaves the destination without goods.
  if (auto s = stock::move(db, m, details); !s) return s.error();
  // Only the store, kind and quantity change for the second half; both halves keep the same
  // reference, source and time.
  m.store_id = to;
  m.kind = stock::MovementKind::TransferIn;
  m.quantity = quantity;
  return stock::move(db, m, details);
}

// Guards every change to an existing tournée: once closed or cancelled, it accepts no further
// movement.
Result<TourneeRow> in_progress(db::Connection& db, std::int64_t id) {
  auto t = load_tournee(db, id);
  if (!t) return Error::not_found("Tournée introuvable.");
  if (t->status != TourneeStatus::InProgress) return Error::conflict("Cette tournée n'est plus en cours.");
  return *t;
}

std::string employee_name(db::Connection& db, std::int64_t id) {
  const auto e = distribution::load_employee(db, id);
  return e ? e->name : "";
}

Result<Quantity> quantity_of(const nlohmann::json& v, const std::string& field) {
  // Text is trimmed before parsing, while a JSON number goes through as it is.
  auto q = http::quantity_value(v.is_string() ? nlohmann::json(http::trim(v.get<std::string>())) : v,
                                "Quantité invalide : un nombre avec 3 décimales au plus est attendu.");
  // Rebuilds the error with the field's name, which the shared parser is not given.
  if (!q) return Error(q.error()).field(field, q.error().message);
  return q.value();
}

}  // namespace

// Accepts zero and leaves the sign to the caller: loading goods needs more than 0, while a return
// of 0 is a normal answer at closing.
Result<std::vector<ManifestLine>> read_manifest(const nlohmann::json& body, const char* field,
                                                const char* quantity_key) {
  if (!body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  // The contains() test has to come first, because indexing a const JSON object with a missing key
  // is undefined behaviour.
  if (!body.contains(field) || !body[field].is_array() || body[field].empty())
    return refused(field, "Ajoutez au moins un article.");
  std::vector<ManifestLine> out;
  std::set<std::int64_t> seen;
  for (const auto& l : body[field]) {
    if (!l.is_object()) return refused(field, "Ligne invalide.");
    const auto variant = http::id_field(l, "variant_id");
    if (!variant) return refused(field, "Choisissez un article pour chaque ligne.");
    // One line per article lets callers compare a line directly with the stock level; two lines of
    // 3 against a level of 4 would each pass alone.
    if (!seen.insert(*variant).second) return refused(field, "Un article ne figure qu'une fois.");
    if (!l.contains(quantity_key) || l[quantity_key].is_null()) return refused(field, "Indiquez chaque quantité.");
    auto q = quantity_of(l[quantity_key], field);
    if (!q) return q.error();
    out.push_back({*variant, q.value()});
  }
  return out;
}

Result<StartInput> read_start(const nlohmann::json& body) {
  if (!body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  StartInput in;
  const auto employee = http::id_field(body, "employee_id");
  if (!employee) return refused("employee_id", "Choisissez l'employé de la tournée.");
  const auto store = http::id_field(body, "store_id");
  if (!store) return refused("store_id", "Choisissez le dépôt de départ.");
  auto lines = read_manifest(body, "lines");
  if (!lines) return lines.error();
  for (const auto& l : lines.value())
    if (l.quantity.milli() <= 0) return refused("lines", "Chaque quantité doit être supérieure à 0.");
  in.employee_id = *employee;
  in.store_id = *store;
  in.lines = std::move(lines.value());
  return in;
}

Result<std::int64_t> start(db::Connection& db, const StartInput& input, std::optional<std::int64_t> user,
                           const std::string& now) {
  // The checks come before the numbering and the writes, so a request refused by them takes no
  // number from the sequence and creates no store.
  const auto employee = distribution::load_employee(db, input.employee_id);
  if (!employee || !employee->is_active) return refused("employee_id", "Employé introuvable ou inactif.");
  const auto depot = stores::load_store(db, input.store_id);
  if (!depot || !depot->is_active) return refused("store_id", "Dépôt introuvable ou inactif.");
  for (const auto& l : input.lines)
    if (!stock::variant_exists(db, l.variant_id)) return refused("lines", "Article introuvable.");
  // Gives a readable conflict where the insert would otherwise fail on the unique index.
  if (in_progress_of(db, employee->id)) return Error::conflict("Cet employé a déjà une tournée en cours.");
  TourneeRow t;
  // The time must begin with a four-digit year, as std::stoi throws on text without a number.
  const int year = std::stoi(now.substr(0, 4));
  t.reference = invoicing::document_number("TRN", year, invoicing::next_sequence(db, "TRN", year));
  t.employee_id = employee->id;
  t.store_id = depot->id;
  stores::NewStore mobile;
  mobile.name = "Tournée " + t.reference + " — " + employee->name;
  // A long employee name is what can push this over the limit; the reference stands earlier in the
  // text and is kept.
  mobile.name = http::cut(mobile.name, 120);
  mobile.is_virtual = true;
  // The store is created before the tournée's row, whose mobile_store_id may not be null.
  auto store = stores::create_store(db, mobile);
  if (!store) return store.error();
  t.mobile_store_id = store.value();
  t.started_at = now;
  // The id is needed from here on: the manifest lines point to it and the movements record it as
  // their source.
  t.id = insert_tournee(db, t, user);
  for (const auto& l : input.lines) {
    // Every article put on board needs a line, since closing and cancelling walk the lines and
    // would leave other goods in the mobile store.
    ensure_line(db, t.id, l.variant_id);
    if (auto s = carry(db, t.store_id, t.mobile_store_id, l.variant_id, l.quantity, t, "tournee",
                       "Départ en tournée " + t.reference, user, now);
        !s)
      return s.error();
  }
  return t.id;
}

Status replenish(db::Connection& db, std::int64_t id, const std::vector<ManifestLine>& lines,
                 std::optional<std::int64_t> user, const std::string& now) {
  auto t = in_progress(db, id);
  if (!t) return t.error();
  // All lines are checked before the first one moves, so a bad last line is found while nothing
  // has been written.
  for (const auto& l : lines) {
    if (l.quantity.milli() <= 0) return refused("lines", "Chaque quantité doit être supérieure à 0.");
    if (!stock::variant_exists(db, l.variant_id)) return refused("lines", "Article introuvable.");
  }
  for (const auto& l : lines) {
    ensure_line(db, t->id, l.variant_id);
    // Marked "tournee" like the departure, so ledger_of adds the top-up to the quantity out: 10 at
    // the start and 5 later show as 15.
    if (auto s = carry(db, t->store_id, t->mobile_store_id, l.variant_id, l.quantity, *t, "tournee",
                       "Réassort de la tournée " + t->reference, user, now);
        !s)
      return s;
  }
  return ok_status();
}

Status transfer(db::Connection& db, std::int64_t id, const nlohmann::json& body, std::optional<std::int64_t> user,
                const std::string& now) {
  auto t = in_progress(db, id);
  if (!t) return t.error();
  const auto target_id = http::id_field(body, "to_tournee_id");
  const auto target = target_id ? load_tournee(db, *target_id) : std::nullopt;
  // The tournée itself is refused as its own target, and so is one that has ended, whose goods
  // could no longer be brought back by closing it.
  if (!target || target->id == t->id || target->status != TourneeStatus::InProgress)
    return refused("to_tournee_id", "Choisissez une autre tournée en cours.");
  auto lines = read_manifest(body, "lines");
  if (!lines) return lines.error();
  const auto labels = lines_of(db, t->id);
  for (const auto& l : lines.value()) {
    if (l.quantity.milli() <= 0) return refused("lines", "Chaque quantité doit être supérieure à 0.");
    // Compared with what is on board now, after sales and earlier transfers, not with what was
    // loaded: 10 loaded and 6 sold leave at most 4 to give.
    const auto book = stock::level_of(db, t->mobile_store_id, l.variant_id);
    if (l.quantity > book) {
      std::string label;
      for (const auto& x : labels)
        if (x.variant_id == l.variant_id) label = x.label;
      return refused("lines", "La quantité transférée de « " + label + " » dépasse le reste de la tournée (" +
                                  distribution::quantity_text(book) + ").");
    }
  }
  for (const auto& l : lines.value()) {
    // The receiving tournée may never have carried this article, and needs a line for it to be
    // counted at its own closing.
    ensure_line(db, target->id, l.variant_id);
    // The movements bear the giving tournée's reference and id. Their source "tournee_transfer"
    // keeps them out of the receiver's quantity out, though they do raise its stock level.
    if (auto s = carry(db, t->mobile_store_id, target->mobile_store_id, l.variant_id, l.quantity, *t,
                       "tournee_transfer", "Transfert vers la tournée " + target->reference, user, now);
        !s)
      return s;
  }
  return ok_status();
}

Status close(db::Connection& db, std::int64_t id, const nlohmann::json& body, std::optional<std::int64_t> user,
             const std::string& now) {
  if (!body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  auto t = in_progress(db, id);
  if (!t) return t.error();
  // Goods of an open order are still to be delivered from this store, so the count would be wrong
  // if it were emptied now.
  if (distribution::store_has_open_orders(db, t->mobile_store_id)) return Error::conflict(kPendingSales);
  std::map<std::int64_t, Quantity> returned;
  if (body.contains("returns") && !body["returns"].is_null()) {
    auto r = read_manifest(body, "returns", "quantity_returned");
    if (!r) return r.error();
    for (const auto& l : r.value()) returned[l.variant_id] = l.quantity;
  }
  std::optional<std::string> note;
  // A blank note counts as none, so it cannot satisfy the rule on gaps below.
  if (const auto n = http::trimmed_field(body, "note"); n && !n->empty()) {
    if (auto p = http::text_problem(*n, 500, "La note", http::lines_of("note"))) return refused("note", *p);
    note = *n;
  }
  struct Result_ {
    LineRow line;
    Quantity returned, lost;
  };
  // Results are collected first and written afterwards, because whether a note is required is
  // known only once every line has been compared.
  std::vector<Result_> results;
  bool gap = false;
  const auto lines = lines_of(db, t->id);
  // The loop below walks the manifest, so a returned article without a line would otherwise be
  // ignored in silence.
  for (const auto& [variant, q] : returned)
    if (std::none_of(lines.begin(), lines.end(),
                     [&variant = variant](const LineRow& l) { return l.variant_id == variant; }))
      return refused("returns", "Cet article ne fait pas partie de la tournée.");
  for (const auto& l : lines) {
    const auto book = stock::level_of(db, t->mobile_store_id, l.variant_id);
    // A level below zero counts as nothing to bring back, which keeps the accepted range from 0
    // upwards.
    const Quantity carried = book.is_negative() ? Quantity() : book;
    const auto it = returned.find(l.variant_id);
    // An article left out of "returns" counts as 0 brought back, so all that remained of it
    // becomes a loss.
    const Quantity r = it == returned.end() ? Quantity() : it->second;
    if (r.is_negative() || r > carried)
      return refused("returns", "Le retour de « " + l.label + " » doit être entre 0 et le reste attendu (" +
                                    distribution::quantity_text(carried) + ").");
    // With 10 remaining and 7 returned, 3 are lost. Returned and lost together make up the whole
    // remainder, so the two movements below empty the store of this article.
    const Quantity lost = carried.less_floor_zero(r);
    if (!lost.is_zero()) gap = true;
    results.push_back({l, r, lost});
  }
  if (gap && !note)
    return refused("note", "Une note est obligatoire : il y a un écart entre le reste attendu et le rapporté.");
  for (const auto& r : results) {
    if (auto s = carry(db, t->mobile_store_id, t->store_id, r.line.variant_id, r.returned, *t, "tournee_return",
                       "Retour de la tournée " + t->reference, user, now);
        !s)
      return s;
    if (!r.lost.is_zero()) {
      // A loss leaves the mobile store with no counterpart elsewhere, hence one negative movement
      // instead of carry().
      auto out = Quantity().minus(r.lost);
      if (!out) return out.error();
      stock::Movement m;
      m.store_id = t->mobile_store_id;
      m.variant_id = r.line.variant_id;
      m.kind = stock::MovementKind::Loss;
      m.quantity = out.value();
      m.reference = t->reference;
      m.note = note;
      m.user_id = user;
      m.created_at = now;
      stock::MovementDetails details;
      details.reason = "perte";
      details.source_type = "tournee";
      details.source_id = t->id;
      if (auto s = stock::move(db, m, details); !s) return s;
    }
    // Written even when both are zero, which turns the line's null results into counted ones.
    set_line_result(db, r.line.id, r.returned, r.lost);
  }
  // The status changes after the goods have moved, and the mobile store is then made inactive as
  // its trip is over.
  close_tournee(db, t->id, TourneeStatus::Closed, note, now);
  stores::set_active(db, t->mobile_store_id, false);
  return ok_status();
}

Status cancel(db::Connection& db, std::int64_t id, std::optional<std::int64_t> user, const std::string& now) {
  auto t = in_progress(db, id);
  if (!t) return t.error();
  if (distribution::store_has_open_orders(db, t->mobile_store_id)) return Error::conflict(kPendingSales);
  for (const auto& l : lines_of(db, t->id)) {
    // The whole remainder goes back to the depot without a count, so the lines keep null results
    // and no loss is recorded. Sales already made stay as they are.
    const auto book = stock::level_of(db, t->mobile_store_id, l.variant_id);
    if (auto s = carry(db, t->mobile_store_id, t->store_id, l.variant_id, book, *t, "tournee_return",
                       "Annulation de la tournée " + t->reference, user, now);
        !s)
      return s;
  }
  close_tournee(db, t->id, TourneeStatus::Cancelled, std::nullopt, now);
  stores::set_active(db, t->mobile_store_id, false);
  return ok_status();
}

Result<TourneeRow> find_tournee(db::Connection& db, std::string_view id_text) {
  // An id that does not parse gets the same not-found answer as one that matches no row.
  const auto id = http::parse_id(id_text);
  const auto t = id ? load_tournee(db, *id) : std::nullopt;
  if (!t) return Error::not_found("Tournée introuvable.");
  return *t;
}

nlohmann::json tournee_json(db::Connection& db, const TourneeRow& t) {
  // Out and delivered come from the ledger, the remainder from the stock level, so they need not
  // add up: 10 loaded, 3 sold and 2 given to another tournée show 10, 3 and 5.
  const auto ledger = ledger_of(db, t.mobile_store_id);
  nlohmann::json lines = nlohmann::json::array();
  for (const auto& l : lines_of(db, t.id)) {
    const auto it = ledger.find(l.variant_id);
    // An article with no matching movement has no ledger entry and shows zeros, as when it came
    // only from another tournée.
    const Ledger led = it == ledger.end() ? Ledger{} : it->second;
    lines.push_back({{"line_id", std::to_string(l.id)},
                     {"variant_id", std::to_string(l.variant_id)},
                     {"label", l.label},
                     {"quantity_out", quantity_json(led.out)},
                     {"delivered", quantity_json(led.delivered)},
                     {"book_remaining", quantity_json(stock::level_of(db, t.mobile_store_id, l.variant_id))},
                     {"quantity_returned", l.returned ? quantity_json(*l.returned) : nlohmann::json(nullptr)},
                     {"quantity_lost", l.lost ? quantity_json(*l.lost) : nlohmann::json(nullptr)}});
  }
  return {{"id", std::to_string(t.id)},
          {"reference", t.reference},
          {"employee_id", std::to_string(t.employee_id)},
          {"employee_name", employee_name(db, t.employee_id)},
          {"store_id", std::to_string(t.store_id)},
          {"mobile_store_id", std::to_string(t.mobile_store_id)},
          {"status", code(t.status)},
          {"started_at", t.started_at},
          {"closed_at", text_or_null(t.closed_at)},
          {"note", text_or_null(t.note)},
          {"lines", lines}};
}

}  // namespace zelko::tournees
