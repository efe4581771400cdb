/*
 * Serves the till over HTTP, from an empty sale to its paid receipt, along with the cash sessions.
 * Handlers that edit lines, discount or customer load the sale named in the path, require it to be
 * open, write, call update_totals and answer with the sale read back as JSON. Payments bring the
 * balance down, checkout needs nothing left to pay and sets the sale to paid, and handover and the
 * invoice come after that. Checkout also stores the cashier's open session on the sale, and the
 * session's figures are gathered through that link. The table in routes() ties each path to its
 * handler, least role and database mode.
 */
#include "pos/routes.hpp"

#include "auth/credentials.hpp"
#include "auth/session.hpp"
#include "auth/throttle.hpp"
#include "catalogue/pricing.hpp"
#include "http/body.hpp"
#include "pos/documents.hpp"
#include "pos/handlers.hpp"
#include "pos/records.hpp"
#include "pos/rules.hpp"

#include <algorithm>
#include <map>

namespace zelko::pos {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;
using nlohmann::json;

// An administrator holds any permission without it being listed; other roles need the exact name
// among the principal's permissions. A request with no principal holds none.
bool has_permission(const Request& req, std::string_view name) {
  if (!req.principal) return false;
  if (req.principal->role == Role::Admin) return true;
  for (const auto& p : req.principal->permissions)
    if (p == name) return true;
  return false;
}

// Handlers that change lines, discount or customer return this error before their first write.
// Payment, checkout and cancel test is_open_status themselves to give their own message.
Status require_open(const SaleRow& sale) {
  if (is_open_status(sale.status)) return ok_status();
  return Error::conflict("Cette vente est clôturée : elle ne peut plus être modifiée.");
}

// An optional id field: absent or null gives no id; anything else must be an id.
Result<std::optional<std::int64_t>> optional_id(const json& body, const char* name, const char* message) {
  // An empty string also counts as no id, so a cleared form field is treated like an absent one.
  // The outer Result carries a malformed id, the inner optional an id that was not given: callers
  // must test both.
  if (!body.contains(name) || body[name].is_null() || body[name] == "") return std::optional<std::int64_t>{};
  auto id = http::id_field(body, name);
  if (!id) return field_error(name, message);
  return std::optional<std::int64_t>{*id};
}

// Quantities are compared in thousandths, so 0.001 is the smallest accepted value and 0 is
// refused. Handover does not use this function because it lets a line of 0 through.
Result<Quantity> quantity_field(const json& body, const char* name) {
  if (!body.contains(name) || body[name].is_null())
    return field_error(name, "La quantité est obligatoire.");
  auto q = Quantity::from_json(body[name]);
  if (!q) return field_error(name, "Quantité invalide : un nombre avec au plus 3 décimales.");
  if (q->milli() <= 0) return field_error(name, "La quantité doit être supérieure à 0.");
  return *q;
}

// Null, absent and empty string give the caller's own message for a missing amount; an unreadable
// amount gets the common one. A negative amount passes here, so the sign is left to the caller to
// check.
Result<Money> money_field(const json& body, const char* name, const char* missing) {
  if (!body.contains(name) || body[name].is_null() || body[name] == "") return field_error(name, missing);
  auto m = Money::from_json(body[name]);
  if (!m) return field_error(name, "Montant invalide : chiffres et au plus 2 décimales.");
  return *m;
}

// Builds the reply from the sale's id, not from a row loaded earlier. It therefore has to come
// after the writes and update_totals, so that the answer shows the sale as it now stands.
Reply sale_reply(Request& req, std::int64_t sale_id, int status = 200) {
  return Reply::json(sale_json(req.db(), sale_id), status);
}

// A manager's or an administrator's PIN among those set on this terminal. The hashes are read
// first and checked with no connection held: a check costs a hash per candidate.
Result<std::optional<std::int64_t>> manager_with_pin(Request& req, const std::string& pin) {
  // The rows are copied into a vector inside the read, so the loop below needs nothing from the
  // database while it hashes.
  const auto candidates = req.read([](db::Connection& db) {
    std::vector<std::pair<std::int64_t, std::string>> out;
    db::Statement q(db,
                    "SELECT u.id, p.pin_hash FROM users u JOIN local_pins p ON p.user_id = u.id"
                    " WHERE u.role IN ('manager', 'admin') AND u.is_active = 1 AND p.blocked = 0");
    while (q.step()) out.emplace_back(q.get_int("id"), q.get_text("pin_hash"));
    return out;
  });
  // The first hash that matches gives the approver. No match is an empty optional and not an
  // error, which lets the caller count it as a wrong PIN; a failure of the check itself is
  // returned as an error.
  for (const auto& [id, hash] : candidates) {
    auto match = auth::verify_secret(hash, pin);
    if (!match) return match.error();
    if (match.value()) return std::optional<std::int64_t>{id};
  }
  return std::optional<std::int64_t>{};
}

// Wrong manager PINs from one account: the approval takes any manager's PIN, so no one account's
// count can block the guessing; the caller's tries are limited instead.
auth::Throttle& manager_pin_throttle() {
  // The object is static so that its counts outlive one request. add_item asks blocked() before it
  // tries a PIN and calls record() after a wrong one, both under the caller's key.
  static auth::Throttle t(5, std::chrono::minutes(10));
  return t;
}

constexpr const char* kTooManyPins = "Trop de PIN gérant erronés : réessayez dans quelques minutes.";

// Checked again inside the write: the account may have lost its role or its PIN meanwhile.
bool still_manager_with_pin(db::Connection& db, std::int64_t user_id) {
  // Uses the same role, active and blocked conditions as manager_with_pin but does no hashing, so
  // the write transaction is not held up by it. If the conditions change in one query, they must
  // change in the other.
  db::Statement q(db,
                  "SELECT 1 FROM users u JOIN local_pins p ON p.user_id = u.id"
                  " WHERE u.id = ? AND u.role IN ('manager', 'admin') AND u.is_active = 1 AND p.blocked = 0");
  q.bind(1, user_id);
  return q.step();
}

// The factor is stored in thousandths: a packaging of 12 is read as 12000 and becomes 12. No
// packaging, or an id that is not found, counts as a factor of 1.
Quantity packaging_factor(db::Connection& db, std::optional<std::int64_t> packaging_id) {
  if (!packaging_id) return Quantity::from_units(1);
  db::Statement q(db, "SELECT factor FROM packagings WHERE id = ?");
  q.bind(1, *packaging_id);
  return q.step() ? Quantity::from_milli(q.get_int(0)) : Quantity::from_units(1);
}

// ---- sales -------------------------------------------------------------------------------------

Result<Reply> create_sale(Request& req) {
  // Opens an empty sale with its store, channel, user and time. The insert names no status or
  // totals, so these start from the table's defaults.
  if (auto s = require_object(req); !s) return s.error();
  const auto store = http::id_field(req.body, "store_id");
  if (!store) return field_error("store_id", "Choisissez le magasin de la vente.");
  // A request that gives no channel is taken as a sale at the cashier's till. A channel that is
  // given must be one is_sale_channel knows.
  const auto channel = http::text_field(req.body, "channel").value_or("pos_cashier");
  if (!is_sale_channel(channel)) return field_error("channel", "Canal de vente inconnu.");
  db::Statement s(req.db(), "SELECT 1 FROM stores WHERE id = ? AND is_active = 1");
  s.bind(1, *store);
  if (!s.step()) return Error::not_found("Magasin introuvable.");
  db::Statement(req.db(), "INSERT INTO sales (store_id, channel, user_id, created_at) VALUES (?, ?, ?, ?)")
      .bind_all(*store, channel, caller(req), now_text())
      .run();
  return sale_reply(req, req.db().last_insert_id(), 201);
}

// Reads a sale whatever its status, so closed and cancelled sales can still be shown.
Result<Reply> get_sale(Request& req) {
  auto sale = load_sale(req.db(), req.param("id"));
  if (!sale) return sale.error();
  return Reply::json(sale_json(req.db(), sale.value()));
}

// Tests the form only: ten characters, dashes after the year and the month, digits elsewhere. This
// form matters because the date is compared as text with created_at, where year, month, day order
// sorts by time.
bool is_iso_date(const std::string& d) {
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
  for (std::size_t i = 0; i < d.size(); ++i)
    if (i != 4 && i != 7 && (d[i] < '0' || d[i] > '9')) return false;
  return true;
}

// Lists till sales, newest first. Each filter adds a condition with a placeholder to the SQL and
// its value to a list, so no text from the request enters the statement itself.
Result<Reply> list_sales(Request& req) {
  std::int64_t limit = 200;
  if (auto l = req.query("limit")) {
    auto n = http::parse_id(*l);
    if (!n) return Error::bad_input("Paramètre « limit » invalide.");
    // Without a limit 200 sales are returned, and a larger request is capped: limit=5000 gives
    // 1000.
    limit = std::min<std::int64_t>(*n, 1000);
  }
  std::optional<std::int64_t> store;
  if (auto s = req.query("store_id"); s && !s->empty()) {
    store = http::parse_id(*s);
    if (!store) return Error::bad_input("Magasin invalide.");
  }
  // Holds the text filters in the order their conditions are appended. The binding below relies on
  // that order, so a new text filter must add its condition and its value together.
  std::vector<std::string> texts;
  // Sales of the online channel are left out whatever filters are given, even when the store or
  // the status would match them.
  std::string sql = "SELECT id FROM sales WHERE channel <> 'online'";
  if (store) sql += " AND store_id = ?";
  if (auto s = req.query("status"); s && !s->empty()) {
    sql += " AND status = ?";
    texts.push_back(*s);
  }
  if (auto d = req.query("date_from"); d && !d->empty()) {
    if (!is_iso_date(*d)) return Error::bad_input("Date de début invalide (AAAA-MM-JJ).");
    sql += " AND created_at >= ?";
    texts.push_back(*d);
  }
  if (auto d = req.query("date_to"); d && !d->empty()) {
    if (!is_iso_date(*d)) return Error::bad_input("Date de fin invalide (AAAA-MM-JJ).");
    // The end date is included whole: for 2024-03-31 the bound is before 2024-04-01, so a sale
    // made on the evening of the 31st is listed. Comparing with the date itself would drop that
    // day's sales.
    sql += " AND created_at < date(?, '+1 day')";
    texts.push_back(*d);
  }
  sql += " ORDER BY created_at DESC, id DESC LIMIT ?";
  db::Statement q(req.db(), sql);
  // Placeholders are numbered from 1 in the order they stand in the SQL: the store first if given,
  // then the texts, then the limit.
  int i = 0;
  if (store) q.bind(++i, *store);
  for (const auto& t : texts) q.bind(++i, t);
  q.bind(++i, limit);
  // The ids are read to the end first, then sale_json runs its own queries for each one.
  std::vector<std::int64_t> ids;
  while (q.step()) ids.push_back(q.get_int(0));
  json out = json::array();
  for (auto id : ids) out.push_back(sale_json(req.db(), id));
  return Reply::json(out);
}

// ---- lines -------------------------------------------------------------------------------------

Result<Reply> add_item(Request& req) {
  // Adds an article in two stages: the costly PIN check with no write open, then the sale, the
  // line and the totals in one write. The second stage repeats what may have changed since the
  // first.
  if (auto s = require_object(req); !s) return s.error();
  // The manager's PIN is checked before the write transaction begins (at the first req.db()).
  std::optional<std::int64_t> pin_approver;
  // Kept apart from pin_approver so that a wrong PIN can be told from none: given with no approver
  // is refused, while not given only leaves the floor price unapproved.
  bool pin_given = false;
  // The key is the account that asks, not the manager whose PIN is tried, since a wrong PIN points
  // to no manager.
  const auto pin_key = auth::Throttle::key("manager-pin:", std::to_string(caller(req).value_or(0)));
  // Hashing is spent only on a request that could use the approval: a negotiated price from a
  // caller with the discount right. Without that right the request is refused further down.
  if (req.body.contains("negotiated_price") && !req.body["negotiated_price"].is_null() &&
      has_permission(req, "pos.discount")) {
    if (auto pin = http::text_field(req.body, "manager_pin"); pin && !pin->empty()) {
      pin_given = true;
      // Tested before any hash is computed, so a blocked caller costs no hashing and learns
      // nothing about the PIN sent.
      if (manager_pin_throttle().blocked(pin_key)) return Error::throttled(kTooManyPins);
      auto found = manager_with_pin(req, *pin);
      if (!found) return found.error();
      pin_approver = found.value();
    }
  }
  auto sale = load_sale(req.db(), req.param("id"));
  if (!sale) return sale.error();
  if (auto s = require_open(sale.value()); !s) return s.error();
  const auto variant = http::id_field(req.body, "variant_id");
  if (!variant) return field_error("variant_id", "Choisissez l'article.");
  auto quantity = quantity_field(req.body, "quantity");
  if (!quantity) return quantity.error();
  auto packaging = optional_id(req.body, "packaging_id", "Conditionnement invalide.");
  if (!packaging) return packaging.error();

  auto ask = line_request(sale.value(), *variant, packaging.value(), quantity.value());
  std::optional<std::int64_t> approver;
  std::optional<std::string> reason;
  // A null price counts as not negotiated. The condition must agree with the one above the PIN
  // check, or a price could be negotiated with its PIN never looked at.
  const bool negotiated = req.body.contains("negotiated_price") && !req.body["negotiated_price"].is_null();
  if (negotiated) {
    auto price = money_field(req.body, "negotiated_price", "Indiquez le prix négocié.");
    if (!price) return price.error();
    // A price of 0 is accepted as a negotiated price; only negative ones are refused.
    if (price->is_negative()) return field_error("negotiated_price", "Le prix ne peut pas être négatif.");
    ask.negotiated_price = price.value();
    // Pricing is told about the right as well, through the ask, although a caller without it is
    // turned away on the next line.
    ask.may_negotiate = has_permission(req, "pos.discount");
    if (!ask.may_negotiate) return Error::forbidden("Vous n'avez pas le droit de modifier le prix d'une ligne.");
    if (auto r = http::trimmed_field(req.body, "reason"); r && !r->empty()) reason = http::cut(*r, 300);
    if (pin_given) {
      // Two cases end here: no PIN matched, or the manager found lost the role, was deactivated or
      // had the PIN blocked before the write began. Both count as a failed try.
      if (!pin_approver || !still_manager_with_pin(req.db(), *pin_approver)) {
        manager_pin_throttle().record(pin_key);
        return Error::forbidden("PIN gérant invalide.");
      }
      // The approver's id is stored on the line, so it stays known who allowed the price.
      // floor_approved is set here alone in this handler, never for a price sent without a PIN.
      approver = pin_approver;
      ask.floor_approved = true;
    }
  }

  // The same article in the same packaging adds to its line, priced again for the new quantity;
  // a negotiated price always makes a line of its own.
  std::optional<std::int64_t> merge_into;
  // Starts as the quantity asked and grows by that of the line it joins. With 2 on the sale and 3
  // added, the ask is priced for 5 and the line is rewritten as 5, not increased by a separately
  // priced 3.
  Quantity total_quantity = quantity.value();
  if (!negotiated) {
    // The packaging is compared with IS because = is never true for NULL in SQL: two lines without
    // packaging would otherwise not be found to be the same. Free and negotiated lines are
    // excluded, since their price does not come from the catalogue.
    db::Statement q(req.db(),
                    "SELECT id, quantity FROM sale_items WHERE sale_id = ? AND variant_id = ? AND is_misc = 0"
                    " AND negotiated = 0 AND packaging_id IS ? ORDER BY id LIMIT 1");
    q.bind_all(sale->id, *variant, packaging.value());
    if (q.step()) {
      merge_into = q.get_int("id");
      total_quantity = total_quantity + q.get_quantity("quantity");
    }
  }
  ask.quantity = total_quantity;
  auto price = catalogue::price_sale_line(req.db(), ask);
  if (!price) return price.error();
  if (merge_into) {
    // Prices and total are replaced along with the quantity, because pricing for the larger
    // quantity may give another unit price or promotion for the whole line.
    db::Statement(req.db(),
                  "UPDATE sale_items SET quantity = ?, unit_price = ?, unit_display_price = ?, floor_price = ?,"
                  " line_total = ?, promotion_id = ? WHERE id = ?")
        .bind_all(total_quantity, price->unit_price, price->list_price,
                  price->floor_price, price->line_total, price->promotion_id, *merge_into)
        .run();
  } else {
    // The label and the packaging factor are written onto the line itself, as they stand at the
    // moment of sale. Checkout and handover later count stock with the line's own factor.
    db::Statement(req.db(),
                  "INSERT INTO sale_items (sale_id, variant_id, packaging_id, packaging_factor, label, quantity,"
                  " unit_price, unit_display_price, floor_price, line_total, negotiated, negotiation_reason,"
                  " approved_by, promotion_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bind_all(sale->id, *variant, packaging.value(), packaging_factor(req.db(), packaging.value()),
                  line_label(req.db(), *variant, packaging.value()), total_quantity, price->unit_price,
                  price->list_price, price->floor_price, price->line_total, negotiated,
                  reason, approver, price->promotion_id)
        .run();
  }
  update_totals(req.db(), sale->id);
  return sale_reply(req, sale->id);
}

// Looks for the id among the lines of this sale, so the id of a line on another sale gives the
// same not found answer as one that does not exist or cannot be read.
Result<ItemRow> find_item(Request& req, const SaleRow& sale) {
  const auto id = http::parse_id(req.param("itemId"));
  if (id)
    for (auto& item : load_items(req.db(), sale.id))
      if (item.id == *id) return item;
  return Error::not_found("Ligne introuvable sur cette vente.");
}

// Sets a new quantity, which replaces the old one and is not added to it. A quantity of 0 is
// refused by quantity_field, so a line is removed through delete_item.
Result<Reply> patch_item(Request& req) {
  if (auto s = require_object(req); !s) return s.error();
  auto sale = load_sale(req.db(), req.param("id"));
  if (!sale) return sale.error();
  if (auto s = require_open(sale.value()); !s) return s.error();
  auto item = find_item(req, sale.value());
  if (!item) return item.error();
  auto quantity = quantity_field(req.body, "quantity");
  if (!quantity) return quantity.error();
  // Starts from the stored prices, so a branch that sets nothing new writes back the same values.
  Money unit = item->unit_price, list = item->unit_display_price, total;
  // A free line has no variant to price, so its total is just the stored unit price times the new
  // quantity. This branch also keeps variant_id from being read where it is empty.
  if (item->is_misc) {
    total = line_amount(unit, quantity.value());
  } else {
    auto ask = line_request(sale.value(), *item->variant_id, item->packaging_id, quantity.value());
    if (item->negotiated) {
      // The price agreed stays; pricing still checks the quantity against the product.
      ask.negotiated_price = item->unit_price;
      // Neither the caller's right nor a manager's PIN is asked again: both were settled when the
      // line was added, and the unit price is not the caller's to change here.
      ask.may_negotiate = true;
      ask.floor_approved = true;
    }
    auto price = catalogue::price_sale_line(req.db(), ask);
    if (!price) return price.error();
    unit = price->unit_price;
    // A negotiated line keeps the list price it was added with, so the reduction shown against it
    // does not move.
    if (!item->negotiated) list = price->list_price;
    total = price->line_total;
  }
  db::Statement(req.db(), "UPDATE sale_items SET quantity = ?, unit_price = ?, unit_display_price = ?, line_total = ?"
                        " WHERE id = ?")
      .bind_all(*quantity, unit, list, total, item->id)
      .run();
  update_totals(req.db(), sale->id);
  return sale_reply(req, sale->id);
}

// Removes the line outright, which is possible because the sale is still open: stock and ledger
// are not touched before checkout. The totals must be worked out after the delete.
Result<Reply> delete_item(Request& req) {
  auto sale = load_sale(req.db(), req.param("id"));
  if (!sale) return sale.error();
  if (auto s = require_open(sale.value()); !s) return s.error();
  auto item = find_item(req, sale.value());
  if (!item) return item.error();
  db::Statement(req.db(), "DELETE FROM sale_items WHERE id = ?").bind(1, item->id).run();
  update_totals(req.db(), sale->id);
  return sale_reply(req, sale->id);
}

// Adds a free line: a label and a price with no article behind it, and if wanted an expense the
// shop bears for it. The expense is only noted here; the ledger entry is made at checkout.
Result<Reply> add_misc_item(Request& req) {
  if (auto s = require_object(req); !s) return s.error();
  auto sale = load_sale(req.db(), req.param("id"));
  if (!sale) return sale.error();
  if (auto s = require_open(sale.value()); !s) return s.error();
  const auto label = http::trimmed_field(req.body, "label");
  if (!label || label->empty()) return field_error("label", "Le libellé est obligatoire.");
  if (http::char_count(*label) > 200) return field_error("label", "Libellé trop long (200 caractères au plus).");
  auto quantity = quantity_field(req.body, "quantity");
  if (!quantity) return quantity.error();
  auto price = money_field(req.body, "unit_price", "Indiquez le prix facturé au client.");
  if (!price) return price.error();
  if (price->is_negative()) return field_error("unit_price", "Le prix ne peut pas être négatif.");
  auto category = optional_id(req.body, "expense_category_id", "Catégorie de dépense invalide.");
  if (!category) return category.error();
  auto account = optional_id(req.body, "expense_account_id", "Compte invalide.");
  if (!account) return account.error();
  std::optional<Money> expense;
  // An empty string counts as no amount, which leaves room for the default below. Anything else
  // that is unreadable or negative is refused, not ignored.
  if (req.body.contains("expense_amount") && !req.body["expense_amount"].is_null() && req.body["expense_amount"] != "") {
    auto m = Money::from_json(req.body["expense_amount"]);
    if (!m || m->is_negative()) return field_error("expense_amount", "Montant de la dépense invalide.");
    expense = *m;
  }
  std::optional<std::string> note;
  if (auto n = http::trimmed_field(req.body, "expense_note"); n && !n->empty()) note = http::cut(*n, 500);
  if (category.value()) {
    db::Statement q(req.db(), "SELECT 1 FROM expense_categories WHERE id = ?");
    q.bind(1, *category.value());
    if (!q.step()) return Error::not_found("Catégorie de dépense introuvable.");
  }
  if (account.value()) {
    db::Statement q(req.db(), "SELECT 1 FROM treasury_accounts WHERE id = ? AND is_active = 1");
    q.bind(1, *account.value());
    if (!q.step()) return Error::not_found("Compte de trésorerie introuvable.");
  }
  // The category is what makes a line carry an expense: an account, an amount or a note without
  // one is refused. A category alone is enough, as for 2 at 5 000, where the expense becomes 10
  // 000.
  if ((account.value() || expense || note) && !category.value())
    return field_error("expense_category_id", "Choisissez la catégorie de la dépense.");
  // The expense defaults to what the customer is billed.
  if (category.value() && !expense) expense = line_amount(price.value(), quantity.value());
  // Unit and display price are the same, since a free line has no list price to compare with.
  // is_misc = 1 is what later keeps the line out of repricing and stock movements.
  db::Statement(req.db(),
                "INSERT INTO sale_items (sale_id, label, quantity, unit_price, unit_display_price, line_total, is_misc,"
                " expense_category_id, expense_amount, expense_account_id, expense_note)"
                " VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?)")
      .bind_all(sale->id, *label, *quantity, *price, *price,
                line_amount(price.value(), quantity.value()), category.value(),
                expense ? std::optional<std::int64_t>(expense->cents()) : std::nullopt, account.value(), note)
      .run();
  update_totals(req.db(), sale->id);
  return sale_reply(req, sale->id);
}

// Replaces the discount given by hand on the whole sale; an amount of 0 takes it away. The right
// is checked before the sale is read.
Result<Reply> set_discount(Request& req) {
  if (auto s = require_object(req); !s) return s.error();
  if (!has_permission(req, "pos.discount"))
    return Error::forbidden("Vous n'avez pas le droit d'accorder une remise.");
  auto sale = load_sale(req.db(), req.param("id"));
  if (!sale) return sale.error();
  if (auto s = require_open(sale.value()); !s) return s.error();
  auto amount = money_field(req.body, "amount", "Indiquez le montant de la remise.");
  if (!amount) return amount.error();
  if (amount->is_negative()) return field_error("amount", "La remise ne peut pas être négative.");
  // The limit is the subtotal, the ceiling included: on articles worth 50 000 a discount of 50 000
  // is accepted and one of 50 001 is refused.
  if (amount.value() > sale->subtotal)
    return field_error("amount", "La remise ne peut pas dépasser le montant des articles.");
  db::Statement(req.db(), "UPDATE sales SET manual_discount = ? WHERE id = ?").bind_all(*amount, sale->id).run();
  update_totals(req.db(), sale->id);
  return sale_reply(req, sale->id);
}

// Attaches a customer to the sale, or detaches the one there when no id is given, and then
// reprices the lines. Detaching puts the sale back to retail with a rate of 0.
Result<Reply> set_customer(Request& req) {
  if (auto s = require_object(req); !s) return s.error();
  auto sale = load_sale(req.db(), req.param("id"));
  if (!sale) return sale.error();
  if (auto s = require_open(sale.value()); !s) return s.error();
  auto customer = optional_id(req.body, "customer_id", "Client invalide.");
  if (!customer) return customer.error();
  std::string mode = "retail";
  std::int64_t rate = 0;
  if (customer.value()) {
    db::Statement q(req.db(), "SELECT customer_type, discount_rate FROM customers WHERE id = ?");
    q.bind(1, *customer.value());
    if (!q.step()) return Error::not_found("Client introuvable.");
    // Only a b2b customer brings wholesale prices and a discount rate. For other types the rate in
    // their record is ignored and stays 0 on the sale.
    if (q.get_text("customer_type") == "b2b") {
      mode = "wholesale";
      rate = q.get_int("discount_rate");
    }
  }
  db::Statement(req.db(), "UPDATE sales SET customer_id = ?, pricing_mode = ?, customer_rate = ? WHERE id = ?")
      .bind_all(customer.value(), mode, rate, sale->id)
      .run();
  // The loaded row must follow the update, because line_request builds each ask from it. With the
  // old value the lines would be priced in the mode the sale has just left.
  sale->pricing_mode = mode;
  // Lines not negotiated follow the customer's prices.
  for (const auto& item : load_items(req.db(), sale->id)) {
    // Free lines have no variant to price, and a negotiated price holds whoever the customer is.
    // Their stored amounts are left alone.
    if (item.is_misc || item.negotiated) continue;
    auto price = catalogue::price_sale_line(req.db(), line_request(sale.value(), *item.variant_id, item.packaging_id,
                                                                 item.quantity));
    if (!price) return price.error();
    db::Statement(req.db(), "UPDATE sale_items SET unit_price = ?, unit_display_price = ?, floor_price = ?,"
                          " line_total = ?, promotion_id = ? WHERE id = ?")
        .bind_all(price->unit_price, price->list_price, price->floor_price,
                  price->line_total, price->promotion_id, item.id)
        .run();
  }
  update_totals(req.db(), sale->id);
  return sale_reply(req, sale->id);
}

// Lists the credit notes a customer can still spend, oldest first; those used up are left out. The
// customer is looked up first so that an unknown id gives not found and not an empty list.
Result<Reply> credit_notes(Request& req) {
  const auto customer = http::parse_id(req.param("customerId"));
  if (!customer) return Error::not_found("Client introuvable.");
  db::Statement c(req.db(), "SELECT 1 FROM customers WHERE id = ?");
  c.bind(1, *customer);
  if (!c.step()) return Error::not_found("Client introuvable.");
  db::Statement q(req.db(),
                  "SELECT id, credit_note_number, balance FROM credit_notes WHERE customer_id = ? AND balance > 0"
                  " ORDER BY created_at, id");
  q.bind(1, *customer);
  json out = json::array();
  while (q.step())
    out.push_back({{"id", std::to_string(q.get_int("id"))},
                   {"credit_note_number", q.get_text("credit_note_number")},
                   {"balance", q.get_money("balance").to_string()}});
  return Reply::json(out);
}

// ---- payments and checkout ---------------------------------------------------------------------

Result<Reply> add_payment(Request& req) {
  // Records one payment, in this order: recognise a repeated request, check the sale is open, let
  // accept_payment decide, then write the payment and its effects on ledger, customer and credit
  // note.
  if (auto s = require_object(req); !s) return s.error();
  auto sale = load_sale(req.db(), req.param("id"));
  if (!sale) return sale.error();
  const auto method = http::text_field(req.body, "method");
  if (!method || !is_payment_method(*method)) return field_error("method", "Moyen de paiement inconnu.");
  auto amount = money_field(req.body, "amount", "Indiquez le montant du paiement.");
  if (!amount) return amount.error();
  const auto key = http::trimmed_field(req.body, "idempotency_key");
  if (!key || key->empty() || http::char_count(*key) > 120)
    return field_error("idempotency_key", "Clé d'idempotence absente ou invalide.");

  // A key names one payment: its replay answers the sale as it stands, anything else under it is a conflict.
  {
    // This comes before the test that the sale is open. A client that lost the answer to its last
    // payment can send it again after checkout and still get the sale, not a conflict.
    db::Statement q(req.db(), "SELECT sale_id, method, amount FROM sale_payments WHERE idempotency_key = ?");
    q.bind(1, *key);
    if (q.step()) {
      // Sale, method and amount must all agree. A key used for 5 000 in cash and sent again with 6
      // 000 is a conflict; sent again with 5 000 it returns the sale and inserts nothing.
      if (q.get_int("sale_id") == sale->id && q.get_text("method") == *method && q.get_money("amount") == *amount)
        return sale_reply(req, sale->id);
      return Error::conflict("Cette clé de paiement a déjà servi pour un autre paiement.");
    }
  }
  if (!is_open_status(sale->status))
    return Error::conflict("Cette vente est clôturée : elle ne reçoit plus de paiement.");

  // The balance passed is the one before this payment. The last two values start as no credit note
  // and no match, and are filled in below for that method alone.
  PaymentAsk ask{*method, amount.value(), sale->balance_due(), sale->customer_id.has_value(), std::nullopt, false};
  std::optional<std::int64_t> note_id;
  std::optional<std::string> reference;
  if (*method == "credit_note") {
    // For a credit note the external reference is the note's id, not its printed number.
    const auto ref = http::id_field(req.body, "external_reference");
    if (!ref) return field_error("external_reference", "Choisissez l'avoir à utiliser.");
    db::Statement q(req.db(), "SELECT id, customer_id, balance FROM credit_notes WHERE id = ?");
    q.bind(1, *ref);
    if (!q.step()) return Error::not_found("Avoir introuvable.");
    note_id = q.get_int("id");
    reference = std::to_string(*note_id);
    ask.credit_note_balance = q.get_money("balance");
    // A sale with no customer never matches, even if the note has none either: without the first
    // test two empty ids would compare as equal.
    ask.credit_note_matches = sale->customer_id && q.get_optional_int("customer_id") == sale->customer_id;
  }
  // The decision falls before the first write, so a refused payment leaves no row, ledger entry or
  // balance change.
  auto outcome = accept_payment(ask);
  if (!outcome) return outcome.error();

  const auto now = now_text();
  const auto user = caller(req);
  std::optional<std::int64_t> account;
  // The account stays empty for methods that bring no money into the treasury, and the ledger
  // entry further down is then skipped.
  if (is_treasury_method(*method)) account = account_for_method(req.db(), *method);
  db::Statement(req.db(),
                "INSERT INTO sale_payments (sale_id, method, amount, change_given, external_reference, credit_note_id,"
                " idempotency_key, treasury_account_id, user_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(sale->id, *method, *amount, outcome->change, reference, note_id, *key, account, user,
                now)
      .run();
  // Has to be read right after the insert: the ledger and credit entries below may insert rows
  // too, and the id would then be theirs.
  const auto payment_id = req.db().last_insert_id();
  const auto session = user ? open_session_of(req.db(), *user) : std::nullopt;
  // The ledger receives what was collected, as worked out by accept_payment, while the payment row
  // keeps the amount and the change side by side.
  if (account.has_value())
    post_ledger(req.db(), account.value_or(0), outcome->collected, "Encaissement vente " + std::to_string(sale->id),
                "sale_payment", sale->id, payment_id, session, user, now);
  // Paying on credit raises what the customer owes and adds an entry that explains the rise; the
  // two must go together. The customer is read without a test here, so accept_payment has to
  // refuse credit on a sale without one.
  if (*method == "credit") {
    db::Statement(req.db(), "UPDATE customers SET credit_balance = credit_balance + ? WHERE id = ?")
        .bind_all(*amount, *sale->customer_id)
        .run();
    db::Statement(req.db(), "INSERT INTO customer_credit_entries (customer_id, amount, sale_id, payment_id, created_at)"
                          " VALUES (?, ?, ?, ?, ?)")
        .bind_all(*sale->customer_id, *amount, sale->id, payment_id, now)
        .run();
  }
  if (note_id)
    db::Statement(req.db(), "UPDATE credit_notes SET balance = balance - ? WHERE id = ?")
        .bind_all(*amount, *note_id)
        .run();
  // The first payment moves a draft on to awaiting_payment; a sale in another open status keeps
  // it.
  if (sale->status == "draft")
    db::Statement(req.db(), "UPDATE sales SET status = 'awaiting_payment' WHERE id = ?").bind(1, sale->id).run();
  update_totals(req.db(), sale->id);
  return sale_reply(req, sale->id);
}

// The amount that earns one point, from the settings. If the setting is missing or cannot be read
// as money, 1000 is used.
Money loyalty_step(db::Connection& db) {
  db::Statement q(db, "SELECT value FROM settings WHERE key = 'loyalty_gnf_per_point'");
  if (q.step())
    if (auto m = Money::parse(q.get_text(0))) return *m;
  return Money::from_units(1000);
}

// Closes an open sale as paid: takes a receipt number, moves stock or leaves it for handover,
// posts expenses, grants points. The checks all come first, so a refused checkout uses up no
// number.
Result<Reply> checkout(Request& req) {
  // The body may be left out altogether; the goods then count as handed over now.
  if (!req.body.is_null() && !req.body.is_object())
    return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  auto sale = load_sale(req.db(), req.param("id"));
  if (!sale) return sale.error();
  if (!is_open_status(sale->status)) return Error::conflict("Cette vente n'est plus ouverte : rien à encaisser.");
  std::string delivery = "now";
  if (req.body.is_object() && req.body.contains("delivery") && !req.body["delivery"].is_null()) {
    auto d = http::text_field(req.body, "delivery");
    if (!d || (*d != "now" && *d != "later"))
      return field_error("delivery", "Choix de livraison inconnu : « now » ou « later ».");
    delivery = *d;
  }
  const auto items = load_items(req.db(), sale->id);
  if (items.empty()) return Error::invalid("La vente n'a aucun article.");
  // Only a positive balance blocks. A sale brought to 0 by its discount can be checked out with no
  // payment at all.
  if (sale->balance_due() > Money())
    return Error::invalid("Il reste " + sale->balance_due().to_string() + " GNF à payer avant d'encaisser.");

  const auto now = now_text();
  const auto user = caller(req);
  const auto session = user ? open_session_of(req.db(), *user) : std::nullopt;
  // One counter per store: the first checkout inserts 1, the following ones add 1 to the row. The
  // number is raised first and then read back, so the value read is the one this sale has taken.
  db::Statement(req.db(),
                "INSERT INTO receipt_counters (store_id, last_number) VALUES (?, 1)"
                " ON CONFLICT (store_id) DO UPDATE SET last_number = last_number + 1")
      .bind(1, sale->store_id)
      .run();
  std::int64_t sequence = 1;
  {
    db::Statement q(req.db(), "SELECT last_number FROM receipt_counters WHERE store_id = ?");
    q.bind(1, sale->store_id);
    if (q.step()) sequence = q.get_int(0);
  }
  const auto number = receipt_number(sale->store_id, sequence);
  if (delivery == "now") {
    // Stock is counted with the line's packaging factor, since the line's quantity counts
    // packagings. Free lines are passed over.
    for (const auto& item : items) {
      if (!item.is_misc && item.variant_id)
        stock_out(req.db(), sale->store_id, *item.variant_id, stock_units(item.quantity, item.packaging_factor), sale->id,
                  user, now);
    }
    // Marking every line as fully delivered leaves handover nothing to hand out for this sale.
    db::Statement(req.db(), "UPDATE sale_items SET delivered_qty = quantity WHERE sale_id = ?").bind(1, sale->id).run();
  } else {
    // Free lines hold no stock: they count as handed over at once.
    db::Statement(req.db(), "UPDATE sale_items SET delivered_qty = quantity WHERE sale_id = ? AND is_misc = 1")
        .bind(1, sale->id)
        .run();
  }
  // What the shop paid itself for a free line leaves the account named for it.
  for (const auto& item : items)
    if (item.is_misc && item.expense_account_id && item.expense_amount)
      post_ledger(req.db(), *item.expense_account_id, -*item.expense_amount, "Dépense : " + item.label, "sale_expense",
                  sale->id, std::nullopt, session, user, now);
  // Points need a customer on the sale. When the total earns none, neither the customer nor the
  // entries are touched, and the sale stores 0.
  std::int64_t points = 0;
  if (sale->customer_id) {
    points = loyalty_points(sale->total, loyalty_step(req.db()));
    if (points > 0) {
      db::Statement(req.db(), "UPDATE customers SET loyalty_points = loyalty_points + ? WHERE id = ?")
          .bind_all(points, *sale->customer_id)
          .run();
      db::Statement(req.db(), "INSERT INTO loyalty_entries (customer_id, sale_id, points, created_at) VALUES (?, ?, ?, ?)")
          .bind_all(*sale->customer_id, sale->id, points, now)
          .run();
    }
  }
  // stock_mode is kept because handover reads it to know whether stock has still to move. With no
  // open session the link stays empty, and the sale then appears in no session's figures.
  db::Statement(req.db(),
                "UPDATE sales SET status = 'paid', receipt_number = ?, stock_mode = ?, loyalty_points_earned = ?,"
                " cash_session_id = ?, paid_at = ? WHERE id = ?")
      .bind_all(number, delivery == "now" ? "at_checkout" : "on_delivery", points, session, now, sale->id)
      .run();
  return sale_reply(req, sale->id);
}

// Closes an open sale that has no payment on it. There is nothing to put back, since these
// handlers move stock at checkout or handover, and both of those come later.
Result<Reply> cancel(Request& req) {
  auto sale = load_sale(req.db(), req.param("id"));
  if (!sale) return sale.error();
  if (!is_open_status(sale->status)) return Error::conflict("Seule une vente en cours peut être annulée.");
  if (!load_payments(req.db(), sale->id).empty())
    return Error::conflict(
        "Des paiements sont enregistrés sur cette vente : l'annuler perdrait la trace de l'argent encaissé.");
  db::Statement(req.db(), "UPDATE sales SET status = 'cancelled', closed_at = ? WHERE id = ?")
      .bind_all(now_text(), sale->id)
      .run();
  return sale_reply(req, sale->id);
}

// Records goods given to the customer after payment, in one or several visits. What is asked is
// first summed per line, then each line is checked against what is left of it.
Result<Reply> handover(Request& req) {
  if (auto s = require_object(req); !s) return s.error();
  auto sale = load_sale(req.db(), req.param("id"));
  if (!sale) return sale.error();
  if (sale->status != "paid") return Error::conflict("Seule une vente payée peut être remise au client.");
  if (!req.body.contains("lines") || !req.body["lines"].is_array() || req.body["lines"].empty())
    return field_error("lines", "Indiquez les articles remis.");
  auto items = load_items(req.db(), sale->id);
  const auto now = now_text();
  const auto user = caller(req);
  // Summing first means the same line sent twice is checked once: 2 and 3 for one line count as 5.
  // Checked singly, each part could fit while the sum does not.
  std::map<std::int64_t, Quantity> handed;
  for (const auto& line : req.body["lines"]) {
    if (!line.is_object()) return field_error("lines", "Ligne de remise invalide.");
    const auto id = http::id_field(line, "sale_item_id");
    if (!id) return field_error("lines", "Ligne de remise invalide.");
    if (!line.contains("quantity")) return field_error("lines", "Quantité remise manquante.");
    auto q = Quantity::from_json(line["quantity"]);
    if (!q || q->is_negative()) return field_error("lines", "Quantité remise invalide.");
    handed[*id] = handed[*id] + *q;
  }
  bool any = false;
  for (const auto& [id, q] : handed) {
    // The id is copied into the capture under a new name because a structured binding could not be
    // captured directly by a lambda before C++20.
    auto it = std::find_if(items.begin(), items.end(), [line = id](const ItemRow& i) { return i.id == line; });
    if (it == items.end()) return Error::not_found("Ligne introuvable sur cette vente.");
    // A line of 0 is accepted and skipped, so a client may send its whole list. If nothing but
    // zeros came, the request is refused after the loop.
    if (q.is_zero()) continue;
    // With 10 sold and 4 already delivered, 6 more are accepted and 7 refused.
    if (it->delivered + q > it->quantity)
      return Error::invalid("« " + it->label + " » : la quantité remise dépasse ce qui reste à remettre.");
    any = true;
    // Stock moves here only for a sale checked out with later delivery. For the other mode it left
    // at checkout, and a second movement would count the goods twice.
    if (!it->is_misc && it->variant_id && sale->stock_mode == "on_delivery")
      stock_out(req.db(), sale->store_id, *it->variant_id, stock_units(q, it->packaging_factor), sale->id, user, now);
    db::Statement(req.db(), "UPDATE sale_items SET delivered_qty = delivered_qty + ? WHERE id = ?")
        .bind_all(q, id)
        .run();
  }
  if (!any) return field_error("lines", "Indiquez au moins un article remis.");
  return sale_reply(req, sale->id);
}

// No status is required here, unlike for the invoice.
Result<Reply> receipt(Request& req) {
  auto sale = load_sale(req.db(), req.param("id"));
  if (!sale) return sale.error();
  return Reply::json(receipt_json(req.db(), sale.value()));
}

// A refunded sale keeps its invoice, as it was paid once; open and cancelled sales have none.
Result<Reply> invoice(Request& req) {
  auto sale = load_sale(req.db(), req.param("id"));
  if (!sale) return sale.error();
  if (sale->status != "paid" && sale->status != "refunded")
    return Error::conflict("La facture n'existe qu'une fois la vente encaissée.");
  auto reply = Reply::file(invoice_pdf(req.db(), sale.value()), "application/pdf");
  // The file is named after the invoice number if there is one, else the receipt number, else the
  // sale's id.
  const auto name = sale->invoice_number.value_or(sale->receipt_number.value_or(std::to_string(sale->id)));
  reply.headers.emplace_back("Content-Disposition", "inline; filename=\"facture-" + name + ".pdf\"");
  return reply;
}

// ---- cash sessions -----------------------------------------------------------------------------

json session_json(db::Statement& q) {
  // Expects the statement to stand on a row already, so step() must have succeeded. It reads
  // columns by name, as listed in kSessionColumns.
  return {{"id", std::to_string(q.get_int("id"))},
          {"store_id", std::to_string(q.get_int("store_id"))},
          {"opened_at", q.get_text("opened_at")},
          {"opening_float", q.get_money("opening_float").to_string()}};
}

// Shared by the queries that feed session_json and load_session. Both read by name, so a column
// dropped here breaks them at run time, not when compiling.
constexpr const char* kSessionColumns =
    "id, store_id, opened_at, opening_float, user_id, closed_at, counted_cash, final_report";

json money_map(const std::map<std::string, Money>& m) {
  json out = json::object();
  for (const auto& [k, v] : m) out[k] = v.to_string();
  return out;
}

// Turns the figures into the reply and also into the text kept when a session closes. Counted cash
// and variance are null as long as nothing has been counted.
json z_json(const ZFigures& z) {
  return {{"sales_count", z.sales_count},
          {"items_sold", quantity_json(z.items_sold)},
          {"average_basket", z.average_basket.to_string()},
          {"by_method", money_map(z.by_method)},
          {"by_channel", money_map(z.by_channel)},
          {"total_sales", z.total_sales.to_string()},
          {"total_discount", z.total_discount.to_string()},
          {"opening_float", z.opening_float.to_string()},
          {"expected_cash", z.expected_cash.to_string()},
          {"counted_cash", z.counted_cash ? json(z.counted_cash->to_string()) : json(nullptr)},
          {"cash_variance", z.cash_variance ? json(z.cash_variance->to_string()) : json(nullptr)}};
}

// Gathers sales, payments and cash paid out for one session, then leaves the arithmetic to
// z_figures. counted is empty for a look at a running session and set when it closes.
ZFigures session_figures(db::Connection& db, std::int64_t session_id, Money opening_float,
                         std::optional<Money> counted) {
  std::vector<ZSale> sales;
  {
    // The quantity comes from a subquery because a join with the lines would repeat the sale, and
    // its total, once per line. Refunded sales stay in, since they were sold in this session.
    db::Statement q(db,
                    "SELECT s.channel, s.total_amount, s.discount_amount,"
                    " (SELECT COALESCE(SUM(quantity), 0) FROM sale_items i WHERE i.sale_id = s.id) AS quantity"
                    " FROM sales s WHERE s.cash_session_id = ? AND s.status IN ('paid', 'refunded')");
    q.bind(1, session_id);
    while (q.step())
      sales.push_back({q.get_text("channel"), q.get_money("total_amount"), q.get_money("discount_amount"),
                       q.get_quantity("quantity")});
  }
  std::vector<ZPayment> payments;
  {
    // Payments are found through the session of their sale, set at checkout, so money taken on a
    // sale not yet checked out is not in the figures.
    db::Statement q(db,
                    "SELECT p.method, SUM(p.amount) AS amount, SUM(p.change_given) AS change_given FROM sale_payments p JOIN sales s ON"
                    " s.id = p.sale_id WHERE s.cash_session_id = ? AND s.status IN ('paid', 'refunded')"
                    " GROUP BY p.method");
    q.bind(1, session_id);
    while (q.step())
      payments.push_back({q.get_text("method"), q.get_money("amount"), q.get_money("change_given")});
  }
  // Cash that left the drawer during the session: entries out of the account that collects cash.
  Money paid_out;
  {
    // The sign is turned so that the result is positive: entries of -5 000 and -2 000 give 7 000.
    // The sum is taken in cents, and a session with no such entry gives 0.
    db::Statement q(db,
                    "SELECT COALESCE(SUM(-l.amount), 0) FROM ledger_entries l JOIN treasury_accounts a ON"
                    " a.id = l.account_id WHERE l.cash_session_id = ? AND l.amount < 0 AND a.payment_method_key = 'cash'");
    q.bind(1, session_id);
    if (q.step()) paid_out = Money::from_cents(q.get_int(0));
  }
  return z_figures(sales, payments, opening_float, paid_out, counted);
}

// What the handlers need of a session. final_report is empty where none is stored, and zreport
// tests for that before parsing it.
struct SessionRow {
  std::int64_t id = 0;
  std::int64_t user_id = 0;
  Money opening_float;
  bool closed = false;
  std::string final_report;
};

// Finds the session in the path and checks who may use it, so zreport and close_session share one
// rule of access.
Result<SessionRow> load_session(Request& req) {
  const auto id = http::parse_id(req.param("id"));
  if (!id) return Error::not_found("Session de caisse introuvable.");
  db::Statement q(req.db(), std::string("SELECT ") + kSessionColumns + " FROM cash_sessions WHERE id = ?");
  q.bind(1, *id);
  if (!q.step()) return Error::not_found("Session de caisse introuvable.");
  // The values fill the fields by position, so this order must stay that of the struct. id and
  // user_id have the same type, and swapping them would go unnoticed by the compiler.
  SessionRow s{q.get_int("id"), q.get_int("user_id"), q.get_money("opening_float"), !q.is_null("closed_at"),
               q.get_optional_text("final_report").value_or("")};
  // A cashier sees and closes their own session; a manager any.
  if (s.user_id != caller(req).value_or(0) && req.principal->role < Role::Manager)
    return Error::forbidden("Cette session de caisse appartient à un autre utilisateur.");
  return s;
}

// Looks only at the caller's own open session, managers included. It reads a single row, counting
// on open_session to allow one per user.
Result<Reply> current_session(Request& req) {
  db::Statement q(req.db(), std::string("SELECT ") + kSessionColumns +
                              " FROM cash_sessions WHERE user_id = ? AND closed_at IS NULL");
  q.bind(1, caller(req).value_or(0));
  if (!q.step()) return Error::not_found("Aucune session de caisse ouverte.");
  return Reply::json(session_json(q));
}

// Starts a session for the caller with the cash already in the drawer, which may be 0 but not
// negative.
Result<Reply> open_session(Request& req) {
  if (auto s = require_object(req); !s) return s.error();
  const auto store = http::id_field(req.body, "store_id");
  if (!store) return field_error("store_id", "Choisissez le magasin.");
  auto opening = money_field(req.body, "opening_float", "Indiquez le fond de caisse.");
  if (!opening) return opening.error();
  if (opening->is_negative()) return field_error("opening_float", "Le fond de caisse ne peut pas être négatif.");
  db::Statement s(req.db(), "SELECT 1 FROM stores WHERE id = ? AND is_active = 1");
  s.bind(1, *store);
  if (!s.step()) return Error::not_found("Magasin introuvable.");
  const auto user = caller(req).value_or(0);
  // Keeps the rule of one open session per user. Payments and checkout look the session up by user
  // alone, so with two open they could not tell which one to use.
  if (open_session_of(req.db(), user)) return Error::conflict("Vous avez déjà une session de caisse ouverte.");
  db::Statement(req.db(), "INSERT INTO cash_sessions (store_id, user_id, opened_at, opening_float) VALUES (?, ?, ?, ?)")
      .bind_all(*store, user, now_text(), *opening)
      .run();
  // Read back from the table so that the reply is built by session_json from the same columns as
  // current_session.
  db::Statement q(req.db(), std::string("SELECT ") + kSessionColumns + " FROM cash_sessions WHERE id = ?");
  q.bind(1, req.db().last_insert_id());
  q.step();
  return Reply::json(session_json(q), 201);
}

// A closed session answers with the report saved at closing, so later changes to its sales do not
// alter it. An open one is worked out afresh at each call, with no counted cash.
Result<Reply> zreport(Request& req) {
  auto session = load_session(req);
  if (!session) return session.error();
  if (session->closed && !session->final_report.empty()) return Reply::json(json::parse(session->final_report));
  return Reply::json(z_json(session_figures(req.db(), session->id, session->opening_float, std::nullopt)));
}

// Ends a session against the cash counted in the drawer and freezes its report. A second close is
// refused, which keeps the first count and report unchanged.
Result<Reply> close_session(Request& req) {
  if (auto s = require_object(req); !s) return s.error();
  auto session = load_session(req);
  if (!session) return session.error();
  if (session->closed) return Error::conflict("Cette session de caisse est déjà clôturée.");
  auto counted = money_field(req.body, "counted_cash", "Indiquez les espèces comptées.");
  if (!counted) return counted.error();
  if (counted->is_negative()) return field_error("counted_cash", "Les espèces comptées ne peuvent pas être négatives.");
  std::optional<std::string> notes;
  if (auto n = http::trimmed_field(req.body, "notes"); n && !n->empty()) notes = http::cut(*n, 1000);
  // Worked out once, then both saved and returned, so what the cashier sees is exactly what
  // zreport will give afterwards.
  const auto report = z_json(session_figures(req.db(), session->id, session->opening_float, counted.value()));
  db::Statement(req.db(), "UPDATE cash_sessions SET closed_at = ?, counted_cash = ?, notes = ?, final_report = ?"
                        " WHERE id = ?")
      .bind_all(now_text(), *counted, notes, report.dump(), session->id)
      .run();
  return Reply::json(report);
}

}  // namespace

// Selling needs at least the agent role, cash sessions at least the cashier role. Finer rules,
// such as the discount permission or the owner of a session, are checked in the handlers. A
// handler that writes must be listed with Mode::Write.
std::vector<http::Route> routes() {
  const auto seller = Access::at_least(Role::Agent);
  const auto cashier = Access::at_least(Role::Cashier);
  return {
      {Method::Post, "/api/v1/pos/sales", create_sale, seller, Mode::Write},
      {Method::Get, "/api/v1/pos/sales", list_sales, seller, Mode::Read},
      {Method::Get, "/api/v1/pos/sales/{id}", get_sale, seller, Mode::Read},
      {Method::Post, "/api/v1/pos/sales/{id}/items", add_item, seller, Mode::Write},
      {Method::Patch, "/api/v1/pos/sales/{id}/items/{itemId}", patch_item, seller, Mode::Write},
      {Method::Delete, "/api/v1/pos/sales/{id}/items/{itemId}", delete_item, seller, Mode::Write},
      {Method::Post, "/api/v1/pos/sales/{id}/misc-items", add_misc_item, seller, Mode::Write},
      {Method::Patch, "/api/v1/pos/sales/{id}/discount", set_discount, seller, Mode::Write},
      {Method::Patch, "/api/v1/pos/sales/{id}/customer", set_customer, seller, Mode::Write},
      {Method::Get, "/api/v1/pos/customers/{customerId}/credit-notes", credit_notes, seller, Mode::Read},
      {Method::Post, "/api/v1/pos/sales/{id}/payments", add_payment, seller, Mode::Write},
      {Method::Post, "/api/v1/pos/sales/{id}/checkout", checkout, seller, Mode::Write},
      {Method::Post, "/api/v1/pos/sales/{id}/cancel", cancel, seller, Mode::Write},
      {Method::Post, "/api/v1/pos/sales/{id}/handover", handover, seller, Mode::Write},
      {Method::Get, "/api/v1/pos/sales/{id}/receipt", receipt, seller, Mode::Read},
      {Method::Get, "/api/v1/pos/sales/{id}/invoice.pdf", invoice, seller, Mode::Read},
      {Method::Get, "/api/v1/pos/cash-sessions/current", current_session, cashier, Mode::Read},
      {Method::Post, "/api/v1/pos/cash-sessions", open_session, cashier, Mode::Write},
      {Method::Get, "/api/v1/pos/cash-sessions/{id}/zreport", zreport, cashier, Mode::Read},
      {Method::Post, "/api/v1/pos/cash-sessions/{id}/close", close_session, cashier, Mode::Write},
  };
}

// The handlers above are in an unnamed namespace and cannot be called from other source files.
// These two give payment and checkout a name outside it, with the same checks and effects as the
// routes.
Result<Reply> record_payment(Request& req) { return add_payment(req); }
Result<Reply> check_out(Request& req) { return checkout(req); }

}  // namespace zelko::pos
