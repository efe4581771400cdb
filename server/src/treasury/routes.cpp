/*
 * Answers the treasury's HTTP requests. A handler parses the path, query or body, hands the result
 * to the service or the records, and turns what comes back into a Reply; the first error on that
 * path is returned as it is, so a refused body goes no further. routes() ties the handlers to
 * their address, access rule and mode: those that write run under Mode::Write, the others under
 * Mode::Read.
 */
#include "treasury/routes.hpp"

#include "http/body.hpp"
#include "treasury/documents.hpp"
#include "treasury/records.hpp"
#include "treasury/service.hpp"
#include "treasury/third_parties/routes.hpp"

namespace zelko::treasury {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

// The user id recorded on the entries; nothing when the request has no principal, which is tested
// before user_id() is asked.
std::optional<std::int64_t> caller(const Request& req) {
  if (!req.principal) return std::nullopt;
  return req.user_id();
}

// A malformed id gets the same 404 and text as an id that matches no row.
Result<std::int64_t> path_id(const Request& req, const char* missing) {
  auto id = http::parse_id(req.param("id"));
  if (!id) return Error::not_found(missing);
  return *id;
}

// Starting from array() makes an empty list of accounts answer [] instead of null.
Result<Reply> list_accounts(Request& req) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& a : all_accounts(req.db())) out.push_back(account_json(a));
  return Reply::json(std::move(out));
}

Result<Reply> create_account(Request& req) {
  auto account = read_account(req.body);
  if (!account) return account.error();
  auto id = open_account(req.db(), account.value());
  if (!id) return id.error();
  return Reply::json({{"id", std::to_string(id.value())}}, 201);
}

// The path is judged before the body: a malformed id is a 404 whatever the body holds, while a
// well-formed but unknown id is found out by change_account, once the body has passed.
Result<Reply> edit_account(Request& req) {
  auto id = path_id(req, "Compte de trésorerie introuvable.");
  if (!id) return id.error();
  auto change = read_account_change(req.body);
  if (!change) return change.error();
  auto changed = change_account(req.db(), id.value(), change.value());
  if (!changed) return changed.error();
  return Reply::json(account_json(changed.value()));
}

Result<Reply> add_movement(Request& req) {
  auto movement = read_movement(req.body);
  if (!movement) return movement.error();
  auto entry = record_movement(req.db(), movement.value(), caller(req));
  if (!entry) return entry.error();
  // The entry as written: reading it back would be one more statement while the writer is held.
  return Reply::json(entry_json(entry.value()), 201);
}

// Answers with the reference shared by the two entries, not with the entries.
Result<Reply> add_transfer(Request& req) {
  auto transfer = read_transfer(req.body);
  if (!transfer) return transfer.error();
  auto reference = record_transfer(req.db(), transfer.value(), caller(req));
  if (!reference) return reference.error();
  return Reply::json({{"reference", reference.value()}}, 201);
}

Result<Reply> ledger(Request& req) {
  auto filter = read_ledger_filter(req.query("account_id"), req.query("date_from"), req.query("date_to"),
                                   req.query("limit"), req.query("offset"));
  if (!filter) return filter.error();
  // Tens of thousands of entries: written as text straight from the rows.
  return Reply::file(ledger_json_text(req.db(), filter.value()), "application/json; charset=utf-8");
}

Result<Reply> receipt(Request& req) {
  auto id = path_id(req, "Écriture introuvable.");
  if (!id) return id.error();
  auto entry = load_entry(req.db(), id.value());
  if (!entry) return Error::not_found("Écriture introuvable.");
  return Reply::file(receipt_pdf(req.db(), *entry), "application/pdf");
}

}  // namespace

std::vector<http::Route> routes() {
  const auto finance = Access::with_permission(kManageRight, "Action réservée à la trésorerie.");
  auto all = std::vector<http::Route>{
      {Method::Get, "/api/v1/treasury/accounts", list_accounts, Access::at_least(Role::Agent), Mode::Read},
      {Method::Post, "/api/v1/treasury/accounts", create_account, finance, Mode::Write},
      {Method::Patch, "/api/v1/treasury/accounts/{id}", edit_account, finance, Mode::Write},
      {Method::Post, "/api/v1/treasury/movements", add_movement, finance, Mode::Write},
      {Method::Post, "/api/v1/treasury/transfers", add_transfer, finance, Mode::Write},
      {Method::Get, "/api/v1/treasury/ledger", ledger, finance, Mode::Read},
      {Method::Get, "/api/v1/treasury/ledger/{id}/receipt.pdf", receipt, finance, Mode::Read},
  };
  // The range-for keeps the returned vector alive through the loop, so its routes can be moved out
  // one by one.
  for (auto& r : third_party_routes()) all.push_back(std::move(r));
  return all;
}

}  // namespace zelko::treasury
