/*
 * Maps the HTTP surface of home deliveries onto the delivery service. Handlers for one delivery
 * first resolve the path id with find_delivery, so an unknown id is answered before the body is
 * looked at. They then call one service function and turn its Status into a reply through done.
 * The table in routes binds each handler to its method, path, access level and database mode.
 */
#include "delivery/routes.hpp"

#include "delivery/service.hpp"
#include "pos/handlers.hpp"
#include "pos/service.hpp"

namespace zelko::delivery {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

using pos::caller;

std::string now() { return pos::now_text(); }

// Success carries no data, so the client gets an empty JSON object and must fetch the delivery
// again to see its new state.
Result<Reply> done(Status s) {
  if (!s) return s.error();
  return Reply::json(nlohmann::json::object());
}

// Loads the lines of all deliveries once, keyed by delivery id, instead of querying them for each
// delivery.
Result<Reply> list(Request& req) {
  const auto lines = all_lines(req.db());
  nlohmann::json out = nlohmann::json::array();
  // Stands in for a delivery without lines. Both branches of the conditional below are const
  // vectors, so no copy is made.
  static const std::vector<LineRow> kNone;
  for (const auto& d : all_deliveries(req.db())) {
    const auto it = lines.find(d.id);
    out.push_back(delivery_json(d, it == lines.end() ? kNone : it->second));
  }
  return Reply::json(out);
}

// Reads the delivery back after the insert, so the 201 reply shows the stored row and its lines.
Result<Reply> create_call(Request& req) {
  auto id = create(req.db(), req.body, caller(req), now());
  if (!id) return id.error();
  const auto d = load_delivery(req.db(), id.value());
  return Reply::json(delivery_json(*d, lines_of(req.db(), d->id)), 201);
}

Result<Reply> assign_call(Request& req) {
  auto d = find_delivery(req.db(), req.param("id"));
  if (!d) return d.error();
  return done(assign(req.db(), d->id, req.body));
}

Result<Reply> dispatch_call(Request& req) {
  auto d = find_delivery(req.db(), req.param("id"));
  if (!d) return d.error();
  return done(dispatch(req.db(), d->id, caller(req), now()));
}

Result<Reply> delivered_call(Request& req) {
  auto d = find_delivery(req.db(), req.param("id"));
  if (!d) return d.error();
  return done(delivered(req.db(), d->id, now()));
}

Result<Reply> fail_call(Request& req) {
  auto d = find_delivery(req.db(), req.param("id"));
  if (!d) return d.error();
  // The reason is optional, but fail refuses a body that is not an object. A request without a
  // body is therefore passed on as an empty object.
  return done(fail(req.db(), d->id, req.body.is_null() ? nlohmann::json::object() : req.body, caller(req), now()));
}

Result<Reply> cancel_call(Request& req) {
  auto d = find_delivery(req.db(), req.param("id"));
  if (!d) return d.error();
  return done(cancel(req.db(), d->id, now()));
}

Result<Reply> note(Request& req) {
  auto d = find_delivery(req.db(), req.param("id"));
  if (!d) return d.error();
  auto reply = Reply::file(note_pdf(req.db(), d.value()), "application/pdf");
  reply.headers.emplace_back("Content-Disposition", "inline; filename=\"livraison-" + std::to_string(d->id) + ".pdf\"");
  return reply;
}

Result<Reply> shipments(Request& req) {
  return Reply::file(shipments_json_text(req.db()), "application/json; charset=utf-8");
}

}  // namespace

// GET routes run in Read mode and POST routes in Write mode; a new handler that changes rows
// belongs with the latter.
std::vector<http::Route> routes() {
  const auto manager = Access::at_least(Role::Manager);
  const std::string p = "/api/v1/delivery/deliveries";
  return {
      {Method::Get, p, list, manager, Mode::Read},
      {Method::Post, p, create_call, manager, Mode::Write},
      {Method::Post, p + "/{id}/assign", assign_call, manager, Mode::Write},
      {Method::Post, p + "/{id}/dispatch", dispatch_call, manager, Mode::Write},
      {Method::Post, p + "/{id}/delivered", delivered_call, manager, Mode::Write},
      {Method::Post, p + "/{id}/fail", fail_call, manager, Mode::Write},
      {Method::Post, p + "/{id}/cancel", cancel_call, manager, Mode::Write},
      {Method::Get, p + "/{id}/note.pdf", note, manager, Mode::Read},
      {Method::Get, "/api/v1/stock/shipments", shipments, manager, Mode::Read},
  };
}

}  // namespace zelko::delivery
