/*
 * Serves the vehicle register over HTTP: each handler reads the request, calls the service or the
 * records and turns the outcome into a reply. Reading is open to kStaff, while adding and removing
 * need kManager.
 */
#include "catalogue/vehicles/routes.hpp"

#include "catalogue/handlers.hpp"
#include "catalogue/vehicles/body.hpp"
#include "catalogue/vehicles/service.hpp"
#include "http/body.hpp"

namespace zelko::catalogue::vehicles {

namespace {

Result<Reply> list(Request& req) { return Reply::json(vehicles_json(req.db())); }

Result<Reply> create(Request& req) {
  if (!req.body.is_object()) return not_object();
  BodyReader in(req.body);
  auto v = read_vehicle(in);
  if (!v) return in.error();
  const auto id = create_vehicle(req.db(), *v);
  if (!id) return id.error();
  // The label is built from the fields just inserted, by the same function as the list, so no
  // second query is needed.
  return Reply::json(
      {{"id", id_text(id.value())}, {"label", vehicle_label(v->make, v->model, v->year_from, v->year_to, v->trim)}},
      201);
}

Result<Reply> remove(Request& req) {
  // An unreadable id becomes 0, which SQLite does not assign by itself, so it ends in the same 404
  // as an unknown vehicle.
  auto done = remove_vehicle(req.db(), http::parse_id(req.param("id")).value_or(0));
  if (!done) return done.error();
  return Reply::no_content();
}

Result<Reply> parts(Request& req) {
  const auto id = http::parse_id(req.param("id"));
  // Inactive vehicles are accepted here, though the list leaves them out.
  if (!id || !vehicle_exists(req.db(), *id)) return Error::not_found("Véhicule introuvable.");
  return Reply::json(vehicle_parts_json(req.db(), *id));
}

}  // namespace

std::vector<http::Route> routes() {
  return {
      {Method::Get, "/api/v1/catalogue/vehicles", list, kStaff, Mode::Read},
      {Method::Post, "/api/v1/catalogue/vehicles", create, kManager, Mode::Write},
      {Method::Delete, "/api/v1/catalogue/vehicles/{id}", remove, kManager, Mode::Write},
      {Method::Get, "/api/v1/catalogue/vehicles/{id}/parts", parts, kStaff, Mode::Read},
  };
}

}  // namespace zelko::catalogue::vehicles
