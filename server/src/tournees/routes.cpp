/*
 * Maps the HTTP calls on tournées to the service. A handler finds the tournée from the path, reads
 * the input, calls the service with the caller and the current time, and returns the first error
 * met. After a change the tournée is loaded again, so the reply shows its new status, lines and
 * stock.
 */
#include "tournees/routes.hpp"

#include "distribution/records.hpp"
#include "pos/handlers.hpp"
#include "pos/service.hpp"
#include "tournees/service.hpp"

namespace zelko::tournees {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

using pos::caller;

std::string now() { return pos::now_text(); }

// Reads the row afresh by id, because a row loaded before the change still holds the old status
// and note.
Result<Reply> tournee_reply(Request& req, std::int64_t id, int status = 200) {
  const auto t = load_tournee(req.db(), id);
  if (!t) return Error::not_found("Tournée introuvable.");
  return Reply::json(tournee_json(req.db(), *t), status);
}

Result<Reply> list(Request& req) {
  std::optional<TourneeStatus> status;
  // An empty status parameter lists everything, like a missing one; an unknown status is an error
  // rather than an empty list.
  if (const auto s = req.query("status"); s && !s->empty()) {
    status = tournee_status_of(*s);
    if (!status) return Error::bad_input("Statut de tournée inconnu.");
  }
  nlohmann::json out = nlohmann::json::array();
  for (const auto& t : list_tournees(req.db(), status)) out.push_back(tournee_json(req.db(), t));
  return Reply::json(out);
}

Result<Reply> create(Request& req) {
  auto in = read_start(req.body);
  if (!in) return in.error();
  auto id = start(req.db(), in.value(), caller(req), now());
  if (!id) return id.error();
  return tournee_reply(req, id.value(), 201);
}

Result<Reply> show(Request& req) {
  auto t = find_tournee(req.db(), req.param("id"));
  if (!t) return t.error();
  return Reply::json(tournee_json(req.db(), t.value()));
}

// No signed-in user, a user without an employee and an employee without a tournée in progress all
// get the same not-found reply.
Result<Reply> mine(Request& req) {
  const auto employee = req.user_id() > 0 ? distribution::employee_of_user(req.db(), req.user_id()) : std::nullopt;
  const auto t = employee ? in_progress_of(req.db(), employee->id) : std::nullopt;
  if (!t) return Error::not_found("Aucune tournée en cours.");
  return Reply::json(tournee_json(req.db(), *t));
}

Result<Reply> close_call(Request& req) {
  auto t = find_tournee(req.db(), req.param("id"));
  if (!t) return t.error();
  if (auto s = close(req.db(), t->id, req.body, caller(req), now()); !s) return s.error();
  return tournee_reply(req, t->id);
}

Result<Reply> replenish_call(Request& req) {
  auto t = find_tournee(req.db(), req.param("id"));
  if (!t) return t.error();
  // The manifest is parsed here because replenish() takes ready lines, while close() and
  // transfer() take the raw body and parse it themselves.
  auto lines = read_manifest(req.body, "lines");
  if (!lines) return lines.error();
  if (auto s = replenish(req.db(), t->id, lines.value(), caller(req), now()); !s) return s.error();
  return tournee_reply(req, t->id);
}

Result<Reply> transfer_call(Request& req) {
  auto t = find_tournee(req.db(), req.param("id"));
  if (!t) return t.error();
  if (auto s = transfer(req.db(), t->id, req.body, caller(req), now()); !s) return s.error();
  return tournee_reply(req, t->id);
}

Result<Reply> cancel_call(Request& req) {
  auto t = find_tournee(req.db(), req.param("id"));
  if (!t) return t.error();
  if (auto s = cancel(req.db(), t->id, caller(req), now()); !s) return s.error();
  return tournee_reply(req, t->id);
}

}  // namespace

std::vector<http::Route> routes() {
  // Agents reach only their own tournée, through /mine; the other routes need a manager. "mine"
  // would also fit the {id} pattern, and its route is listed ahead of it.
  const auto manager = Access::at_least(Role::Manager);
  const std::string p = "/api/v1/tournees";
  return {
      {Method::Get, p, list, manager, Mode::Read},
      {Method::Post, p, create, manager, Mode::Write},
      {Method::Get, p + "/mine", mine, Access::at_least(Role::Agent), Mode::Read},
      {Method::Get, p + "/{id}", show, manager, Mode::Read},
      {Method::Post, p + "/{id}/close", close_call, manager, Mode::Write},
      {Method::Post, p + "/{id}/replenish", replenish_call, manager, Mode::Write},
      {Method::Post, p + "/{id}/transfer", transfer_call, manager, Mode::Write},
      {Method::Post, p + "/{id}/cancel", cancel_call, manager, Mode::Write},
  };
}

}  // namespace zelko::tournees
