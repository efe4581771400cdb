/*
 * Turns four HTTP requests into calls on the cash session functions and their results back into
 * JSON. The two routes that carry an id go through one lookup, which loads the session and checks
 * who asks before anything else touches it. Bodies are then read field by field, and the first bad
 * field ends the request with its own error. Ids and amounts leave as strings, so a client loses
 * no digits to floating point.
 */
#include "pos/cash_sessions/routes.hpp"

#include "http/body.hpp"
#include "pos/cash_sessions/service.hpp"
#include "pos/handlers.hpp"

namespace zelko::pos::cash_sessions {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;
using nlohmann::json;

json session_json(const SessionRow& s) {
  return {{"id", std::to_string(s.id)},
          {"store_id", std::to_string(s.store_id)},
          {"opened_at", s.opened_at},
          {"opening_float", s.opening_float.to_string()}};
}

// A cashier sees and closes their own session; a manager any.
Result<SessionRow> path_session(Request& req) {
  // An id that does not parse and an id with no row give the same not-found answer. The ownership
  // test comes after, since it needs the loaded row.
  const auto id = http::parse_id(req.param("id"));
  const auto session = id ? load_session(req.db(), *id) : std::nullopt;
  if (!session) return Error::not_found("Session de caisse introuvable.");
  // A request without a user id compares as 0, so it passes only if the session's own user_id is 0
  // or the role is at least Manager.
  if (session->user_id != caller(req).value_or(0) && req.principal->role < Role::Manager)
    return Error::forbidden("Cette session de caisse appartient à un autre utilisateur.");
  return *session;
}

Result<Reply> current_session(Request& req) {
  // Looks up by caller, not by id, so no ownership check is needed here.
  const auto session = current_session_of(req.db(), caller(req).value_or(0));
  if (!session) return Error::not_found("Aucune session de caisse ouverte.");
  auto out = session_json(*session);
  out["open_sales_with_payments"] = open_paid_sales_json(req.db(), *session);
  return Reply::json(out);
}

Result<Reply> open_session(Request& req) {
  if (auto s = require_object(req); !s) return s.error();
  const auto store = http::id_field(req.body, "store_id");
  if (!store) return field_error("store_id", "Choisissez le magasin.");
  auto opening = money_field(req.body, "opening_float", "Indiquez le fond de caisse.");
  if (!opening) return opening.error();
  // The pos:: prefix is required: unqualified, the name would find this handler instead of the
  // service function.
  auto session = pos::open_session(req.db(), *store, caller(req).value_or(0), opening.value());
  if (!session) return session.error();
  return Reply::json(session_json(session.value()), 201);
}

Result<Reply> zreport(Request& req) {
  auto session = path_session(req);
  if (!session) return session.error();
  return Reply::json(z_report(req.db(), session.value()));
}

Result<Reply> close_session(Request& req) {
  if (auto s = require_object(req); !s) return s.error();
  auto session = path_session(req);
  if (!session) return session.error();
  // Answered before the amounts are read, so a repeated closing gets the conflict even when its
  // counted cash is missing or malformed.
  if (session->closed) return Error::conflict("Cette session de caisse est déjà clôturée.");
  auto counted = money_field(req.body, "counted_cash", "Indiquez les espèces comptées.");
  if (!counted) return counted.error();
  std::optional<std::string> notes;
  // Notes that are blank after trimming stay nullopt instead of being stored as an empty text;
  // longer ones are cut at 1000.
  if (auto n = http::trimmed_field(req.body, "notes"); n && !n->empty()) notes = http::cut(*n, 1000);
  auto report = pos::close_session(req.db(), session.value(), counted.value(), notes);
  if (!report) return report.error();
  return Reply::json(report.value());
}

}  // namespace

std::vector<http::Route> routes() {
  const auto cashier = Access::at_least(Role::Cashier);
  return {
      {Method::Get, "/api/v1/pos/cash-sessions/current", current_session, cashier, Mode::Read},
      {Method::Post, "/api/v1/pos/cash-sessions", open_session, cashier, Mode::Write},
      {Method::Get, "/api/v1/pos/cash-sessions/{id}/zreport", zreport, cashier, Mode::Read},
      {Method::Post, "/api/v1/pos/cash-sessions/{id}/close", close_session, cashier, Mode::Write},
  };
}

}  // namespace zelko::pos::cash_sessions
