/*
 * Handles the HTTP calls that add, change and remove the lines of an open sale. A handler checks
 * the body where it has one, loads the sale and then the line from the path, reads the fields into
 * an input struct and hands it to the service, whose result becomes the reply. Adding an article
 * has one step ahead of this: a manager's PIN is matched before the sale is loaded, so that slow
 * hashing does not happen inside the write transaction. Wrong PINs are counted in a throttle that
 * lives as long as the process and is shared with other callers of the approval functions.
 */
#include "pos/items/routes.hpp"

#include "auth/credentials.hpp"
#include "auth/throttle.hpp"
#include "http/body.hpp"
#include "pos/handlers.hpp"
#include "pos/items/approval.hpp"
#include "pos/items/records.hpp"
#include "pos/items/service.hpp"

namespace zelko::pos::items {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

}  // namespace

// A manager's or an administrator's PIN among those set on this terminal. The hashes are read
// first and checked with no connection held: a check costs a hash per candidate.
Result<std::optional<std::int64_t>> manager_with_pin(Request& req, const std::string& pin) {
  // The lambda returns the ids and hashes by value, so the loop below needs nothing from the
  // database.
  const auto candidates = req.read([](db::Connection& db) { return manager_pins(db); });
  for (const auto& candidate : candidates) {
    // A failed check is an error of its own and stops the search; it is not treated as a wrong
    // PIN.
    auto match = auth::verify_secret(candidate.second, pin);
    if (!match) return match.error();
    // The first match wins, so if two managers chose the same PIN the approval goes to whichever
    // row was read first.
    if (match.value()) return std::optional<std::int64_t>{candidate.first};
  }
  return std::optional<std::int64_t>{};
}

// Wrong manager PINs from one account: the approval takes any manager's PIN, so no one account's
// count can block the guessing; the caller's tries are limited instead.
auth::Throttle& manager_pin_throttle() {
  // Being a function-local static, it is built once on first use, and its counts are lost when the
  // server restarts.
  static auth::Throttle t(5, std::chrono::minutes(10));
  return t;
}

namespace {

// Null counts as no price, but "" counts as one: it passes here and is then refused by money_field
// with a message on the field.
bool has_negotiated_price(const Request& req) {
  return req.body.contains("negotiated_price") && !req.body["negotiated_price"].is_null();
}

Result<Reply> add_item(Request& req) {
  if (auto s = require_object(req); !s) return s.error();
  // The manager's PIN is checked before the write transaction begins (at the first req.db()).
  std::optional<std::int64_t> pin_approver;
  // Kept apart from pin_approver because "no PIN sent" and "a PIN that matches nobody" both leave
  // that one empty, yet the second must be refused.
  bool pin_given = false;
  // The key names the caller, not the manager: caller 12 has the same count whichever manager's
  // PIN is tried. A call without a principal falls under 0.
  const auto pin_key = auth::Throttle::key("manager-pin:", std::to_string(caller(req).value_or(0)));
  // Without the discount permission the PIN is not hashed at all; the call is refused further
  // down, once the price has been read.
  if (has_negotiated_price(req) && has_permission(req, "pos.discount")) {
    if (auto pin = http::text_field(req.body, "manager_pin"); pin && !pin->empty()) {
      pin_given = true;
      // Tested before the hashes, so a blocked caller costs no hashing.
      if (manager_pin_throttle().blocked(pin_key)) return Error::throttled(kTooManyPins);
      auto found = manager_with_pin(req, *pin);
      if (!found) return found.error();
      // May be none. The refusal waits until the sale and the fields are checked, so an unknown
      // sale still answers 404 first.
      pin_approver = found.value();
    }
  }
  // The transaction starts here; everything that hashes must stay above this line.
  auto sale = open_path_sale(req);
  if (!sale) return sale.error();
  LineInput line;
  const auto variant = http::id_field(req.body, "variant_id");
  if (!variant) return field_error("variant_id", "Choisissez l'article.");
  line.variant_id = *variant;
  auto quantity = quantity_field(req.body, "quantity");
  if (!quantity) return quantity.error();
  line.quantity = quantity.value();
  auto packaging = optional_id(req.body, "packaging_id", "Conditionnement invalide.");
  if (!packaging) return packaging.error();
  line.packaging_id = packaging.value();
  if (has_negotiated_price(req)) {
    auto price = money_field(req.body, "negotiated_price", "Indiquez le prix négocié.");
    if (!price) return price.error();
    if (price->is_negative()) return field_error("negotiated_price", "Le prix ne peut pas être négatif.");
    // Asked only when a price was sent, so a seller without this permission can still add lines at
    // the catalogue's price.
    if (!has_permission(req, "pos.discount"))
      return Error::forbidden("Vous n'avez pas le droit de modifier le prix d'une ligne.");
    line.negotiated_price = price.value();
    if (auto r = http::trimmed_field(req.body, "reason"); r && !r->empty()) line.reason = http::cut(*r, 300);
    if (pin_given) {
      // The PIN was matched outside the transaction, and the manager may have been deactivated
      // since; asking again here ties the approval to the state being written. Both failures give
      // the same answer and count against the caller.
      if (!pin_approver || !is_manager_with_pin(req.db(), *pin_approver)) {
        manager_pin_throttle().record(pin_key);
        return Error::forbidden("PIN gérant invalide.");
      }
      // With no PIN, approved_by stays none and the price goes to the service without approval for
      // going below the floor.
      line.approved_by = pin_approver;
    }
  }
  // add_line returns a SaleState, which selects the overload that builds the reply from those
  // rows; the other handlers pass a SaleRow and reply by id.
  return sale_reply(req, add_line(req.db(), sale->id, line));
}

// The line named by the path, on the sale: 404 before the body is read.
Result<std::int64_t> item_param(Request& req, const SaleRow& sale) {
  // The id is searched among this sale's own lines, so a line of another sale answers 404, as does
  // an id that does not parse.
  if (const auto id = http::parse_id(req.param("itemId")))
    for (const auto& item : load_items(req.db(), sale.id))
      if (item.id == *id) return *id;
  return Error::not_found("Ligne introuvable sur cette vente.");
}

// Changes the quantity alone: a price or reason in the body is not read.
Result<Reply> patch_item(Request& req) {
  if (auto s = require_object(req); !s) return s.error();
  auto sale = open_path_sale(req);
  if (!sale) return sale.error();
  auto item = item_param(req, sale.value());
  if (!item) return item.error();
  auto quantity = quantity_field(req.body, "quantity");
  if (!quantity) return quantity.error();
  return sale_reply(req, change_line_quantity(req.db(), sale->id, item.value(), quantity.value()));
}

Result<Reply> delete_item(Request& req) {
  auto sale = open_path_sale(req);
  if (!sale) return sale.error();
  auto item = item_param(req, sale.value());
  if (!item) return item.error();
  return sale_reply(req, remove_line(req.db(), sale->id, item.value()));
}

// No discount permission is asked, since a free line has no catalogue price to depart from.
Result<Reply> add_misc_item(Request& req) {
  if (auto s = require_object(req); !s) return s.error();
  auto sale = open_path_sale(req);
  if (!sale) return sale.error();
  MiscLineInput line;
  const auto label = http::trimmed_field(req.body, "label");
  if (!label || label->empty()) return field_error("label", "Le libellé est obligatoire.");
  if (http::char_count(*label) > 200) return field_error("label", "Libellé trop long (200 caractères au plus).");
  line.label = *label;
  auto quantity = quantity_field(req.body, "quantity");
  if (!quantity) return quantity.error();
  line.quantity = quantity.value();
  auto price = money_field(req.body, "unit_price", "Indiquez le prix facturé au client.");
  if (!price) return price.error();
  if (price->is_negative()) return field_error("unit_price", "Le prix ne peut pas être négatif.");
  line.unit_price = price.value();
  auto category = optional_id(req.body, "expense_category_id", "Catégorie de dépense invalide.");
  if (!category) return category.error();
  line.expense_category_id = category.value();
  auto account = optional_id(req.body, "expense_account_id", "Compte invalide.");
  if (!account) return account.error();
  line.expense_account_id = account.value();
  // Absent, null or "" leaves the expense amount unset, which the service tells apart from an
  // explicit 0: unset may be replaced by the billed total, 0 is kept.
  if (req.body.contains("expense_amount") && !req.body["expense_amount"].is_null() &&
      req.body["expense_amount"] != "") {
    auto m = http::money_value(req.body["expense_amount"], "Montant de la dépense invalide.");
    if (!m) return field_error("expense_amount", m.error().message);
    if (m->is_negative()) return field_error("expense_amount", "Montant de la dépense invalide.");
    line.expense_amount = *m;
  }
  if (auto n = http::trimmed_field(req.body, "expense_note"); n && !n->empty()) line.expense_note = http::cut(*n, 500);
  return sale_reply(req, add_misc_line(req.db(), sale->id, line));
}

}  // namespace

std::vector<http::Route> routes() {
  // The same minimum role covers all four routes; the finer right to change a price is checked
  // inside add_item.
  const auto seller = Access::at_least(Role::Agent);
  return {
      {Method::Post, "/api/v1/pos/sales/{id}/items", add_item, seller, Mode::Write},
      {Method::Patch, "/api/v1/pos/sales/{id}/items/{itemId}", patch_item, seller, Mode::Write},
      {Method::Delete, "/api/v1/pos/sales/{id}/items/{itemId}", delete_item, seller, Mode::Write},
      {Method::Post, "/api/v1/pos/sales/{id}/misc-items", add_misc_item, seller, Mode::Write},
  };
}

}  // namespace zelko::pos::items
