/*
 * Answers the HTTP calls of the currency desk and of the party balances. A write goes through two
 * steps, a reader that checks the input and a service call that records it with the user's id; the
 * first error of either becomes the reply, and success answers 201 with what was recorded. The
 * reads hand the connection to a function that builds the JSON. The handlers hold no rules on
 * amounts, and the table at the end binds each one to its path, right and mode.
 */
#include "fx/routes.hpp"

#include "core/json.hpp"
#include "fx/records.hpp"
#include "fx/service.hpp"
#include "treasury/routes.hpp"

namespace zelko::fx {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

Result<Reply> deals(Request& req) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& d : all_deals(req.db())) out.push_back(deal_json(d));
  return Reply::json(std::move(out));
}

Result<Reply> add_deal(Request& req) {
  // This read_deal takes a request body; the one in records.cpp that takes a database row is
  // private to that file.
  auto input = read_deal(req.body);
  if (!input) return input.error();
  auto deal = record_deal(req.db(), input.value(), req.user_id());
  if (!deal) return deal.error();
  return Reply::json(deal_json(deal.value()), 201);
}

Result<Reply> positions(Request& req) { return Reply::json(positions_json(req.db())); }
Result<Reply> margin(Request& req) { return Reply::json(margin_json(req.db())); }
Result<Reply> exposure(Request& req) { return Reply::json(exposure_json(req.db())); }
Result<Reply> realized(Request& req) { return Reply::json(realized_json(req.db())); }

Result<Reply> parties(Request& req) {
  std::optional<PartyType> type;
  // A missing or empty party_type means all parties. An unknown word is refused, since dropping
  // the filter would return a full list that looks like a filtered one.
  if (auto t = req.query("party_type"); t && !t->empty()) {
    type = party_type_of(*t);
    if (!type) return Error::bad_input("Type de tiers inconnu : fournisseur, client ou tiers.");
  }
  return Reply::json(parties_json(req.db(), type));
}

Result<Reply> add_charge(Request& req) {
  // The party comes from the path as plain text, so the reader gets the connection as well as the
  // body.
  auto input = read_charge(req.db(), req.param("party_type"), req.param("party_id"), req.body);
  if (!input) return input.error();
  auto entry = charge(req.db(), input.value(), req.user_id());
  if (!entry) return entry.error();
  return Reply::json(statement_row_json(entry.value()), 201);
}

Result<Reply> add_settlement(Request& req) {
  auto input = read_settle(req.db(), req.param("party_type"), req.param("party_id"), req.body);
  if (!input) return input.error();
  auto entry = settle_balance(req.db(), input.value(), req.user_id());
  if (!entry) return entry.error();
  auto row = statement_row_json(entry.value());
  // Overrides the null that statement_row_json writes when no gain or loss is set: the reply to a
  // settlement carries an amount, 0 if need be.
  row["gain_loss_gnf"] = money_json(entry->gain_loss.value_or(Money()));
  return Reply::json(std::move(row), 201);
}

Result<Reply> party_statement(Request& req) {
  auto rows = statement_json(req.db(), req.param("party_type"), req.param("party_id"), req.query("currency_code"));
  if (!rows) return rows.error();
  return Reply::json(std::move(rows.value()));
}

// Returns the payment's reference, its value in GNF and the third party's balance, not a ledger
// row as the charge and settlement calls do.
Result<Reply> supplier_payment(Request& req) {
  auto input = read_supplier_payment(req.body);
  if (!input) return input.error();
  auto done = pay_supplier_through(req.db(), input.value(), req.user_id());
  if (!done) return done.error();
  return Reply::json({{"payment_reference", done->payment_reference},
                      {"gnf_amount", money_json(done->gnf_amount)},
                      {"third_party_balance", money_json(done->third_party_balance)}},
                     201);
}

}  // namespace

std::vector<http::Route> routes() {
  // One right guards the whole table, reads included, so a route added here should take the same
  // access unless it is meant for other users.
  const auto finance = Access::with_permission(treasury::kManageRight, "Action réservée à la trésorerie.");
  return {
      {Method::Get, "/api/v1/fx/deals", deals, finance, Mode::Read},
      {Method::Post, "/api/v1/fx/deals", add_deal, finance, Mode::Write},
      {Method::Get, "/api/v1/fx/positions", positions, finance, Mode::Read},
      {Method::Get, "/api/v1/fx/margin", margin, finance, Mode::Read},
      {Method::Post, "/api/v1/fx/supplier-payment", supplier_payment, finance, Mode::Write},
      {Method::Get, "/api/v1/fx/exposure", exposure, finance, Mode::Read},
      {Method::Get, "/api/v1/fx/parties", parties, finance, Mode::Read},
      {Method::Get, "/api/v1/fx/realized", realized, finance, Mode::Read},
      {Method::Post, "/api/v1/fx/parties/{party_type}/{party_id}/charge", add_charge, finance, Mode::Write},
      {Method::Post, "/api/v1/fx/parties/{party_type}/{party_id}/settle", add_settlement, finance, Mode::Write},
      {Method::Get, "/api/v1/fx/parties/{party_type}/{party_id}/statement", party_statement, finance, Mode::Read},
  };
}

}  // namespace zelko::fx
