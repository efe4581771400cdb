/*
 * Serves third parties over HTTP. Handlers resolve the party from the path, read the body, call
 * the service or the records, and render the result as JSON or PDF; the first error met becomes
 * the reply. Access is set in the route table, except that the list also checks rights itself
 * because it is open to more roles.
 */
#include "treasury/third_parties/routes.hpp"

#include "http/body.hpp"
#include "treasury/documents.hpp"
#include "treasury/routes.hpp"
#include "treasury/third_parties/records.hpp"
#include "treasury/third_parties/service.hpp"

#include <algorithm>

namespace zelko::treasury {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

// Used by the route table and by the list's own check, so both refusals read the same.
constexpr const char* kRefused = "Action réservée à la trésorerie.";

// A malformed id and an unknown one get the same answer. Handlers call this first, so a missing
// party is reported before any fault in the body.
Result<PartyRow> path_party(Request& req) {
  auto id = http::parse_id(req.param("id"));
  if (!id) return Error::not_found("Tiers introuvable.");
  auto party = load_party(req.db(), *id);
  if (!party) return Error::not_found("Tiers introuvable.");
  return *party;
}

// Admins pass without holding the permission; any other role needs kManageRight among its
// permissions. A request without a principal is refused.
bool manages_treasury(const Request& req) {
  if (!req.principal) return false;
  const auto& p = *req.principal;
  return p.role == Role::Admin ||
         std::find(p.permissions.begin(), p.permissions.end(), std::string(kManageRight)) != p.permissions.end();
}

// The route admits agents, so the finer check is made here. An empty optional differs from
// Introducer, so a request without a kind also needs the treasury right: an agent can list
// kind=introducer but not everything.
Result<Reply> list(Request& req) {
  std::optional<PartyKind> kind;
  // "kind=" with no value counts as no filter, while an unknown word is refused rather than
  // answered with an empty list.
  if (auto k = req.query("kind"); k && !k->empty()) {
    kind = party_kind_of(*k);
    if (!kind) return Error::bad_input("Nature de tiers inconnue.");
  }
  // The register and invoicing read the introducers; every other list is the treasury's.
  if (kind != PartyKind::Introducer && !manages_treasury(req)) return Error::forbidden(kRefused);
  nlohmann::json out = nlohmann::json::array();
  for (const auto& p : find_parties(req.db(), kind)) out.push_back(party_json(p));
  return Reply::json(std::move(out));
}

Result<Reply> create(Request& req) {
  auto fields = read_party_fields(req.body);
  if (!fields) return fields.error();
  auto party = add_party(req.db(), fields.value());
  if (!party) return party.error();
  return Reply::json(party_json(party.value()), 201);
}

Result<Reply> show(Request& req) {
  auto party = path_party(req);
  if (!party) return party.error();
  return Reply::json(party_json(party.value()));
}

// The body goes through the same reader as a creation: kind and name must be sent again, and
// leaving out is_active makes the party active.
Result<Reply> edit(Request& req) {
  auto party = path_party(req);
  if (!party) return party.error();
  auto fields = read_party_fields(req.body);
  if (!fields) return fields.error();
  auto changed = change_party(req.db(), party->id, fields.value());
  if (!changed) return changed.error();
  return Reply::json(party_json(changed.value()));
}

Result<Reply> entries(Request& req) {
  auto party = path_party(req);
  if (!party) return party.error();
  nlohmann::json out = nlohmann::json::array();
  for (const auto& e : party_entries(req.db(), party->id)) out.push_back(party_entry_json(e));
  return Reply::json(std::move(out));
}

// The user id goes along because it is recorded on both the ledger postings and the party's entry.
Result<Reply> movement(Request& req) {
  auto party = path_party(req);
  if (!party) return party.error();
  auto input = read_party_movement(req.body);
  if (!input) return input.error();
  auto entry = record_party_movement(req.db(), party->id, input.value(), req.user_id());
  if (!entry) return entry.error();
  return Reply::json(party_entry_json(entry.value()), 201);
}

Result<Reply> statement(Request& req) {
  auto party = path_party(req);
  if (!party) return party.error();
  return Reply::file(statement_pdf(req.db(), party.value()), "application/pdf");
}

}  // namespace

// The three handlers that store something are declared Mode::Write and the four that only read
// Mode::Read; a new route should follow the same split.
std::vector<http::Route> third_party_routes() {
  const auto finance = Access::with_permission(kManageRight, kRefused);
  return {
      {Method::Get, "/api/v1/treasury/third-parties", list, Access::at_least(Role::Agent), Mode::Read},
      {Method::Post, "/api/v1/treasury/third-parties", create, finance, Mode::Write},
      {Method::Get, "/api/v1/treasury/third-parties/{id}", show, finance, Mode::Read},
      {Method::Patch, "/api/v1/treasury/third-parties/{id}", edit, finance, Mode::Write},
      {Method::Get, "/api/v1/treasury/third-parties/{id}/entries", entries, finance, Mode::Read},
      {Method::Post, "/api/v1/treasury/third-parties/{id}/movement", movement, finance, Mode::Write},
      {Method::Get, "/api/v1/treasury/third-parties/{id}/statement.pdf", statement, finance, Mode::Read},
  };
}

}  // namespace zelko::treasury
