/*
 * Maps the /reprise paths to handlers and turns service results into HTTP replies. A handler reads
 * the path or body into a value, stops at the first error, calls the service with the request's
 * connection and wraps the outcome as JSON. Handlers that add a document answer 201, while the
 * others leave the status at its default. The routes share one access rule, so a single permission
 * governs reading and writing alike.
 */
#include "reprise/routes.hpp"

#include "core/clock.hpp"
#include "http/body.hpp"
#include "reprise/service.hpp"

namespace zelko::reprise {

namespace {

using http::Access;
using HttpMethod = http::Method;
using http::Mode;
using http::Reply;
using http::Request;

std::string now() { return iso_utc(now_seconds()); }

// Success carries no data, so the reply is an empty JSON object; an error goes through unchanged.
Result<Reply> done(const Status& s) {
  if (!s) return s.error();
  return Reply::json(nlohmann::json::object());
}

// The new id is sent as text, with status 201.
Result<Reply> created(const Result<std::int64_t>& id) {
  if (!id) return id.error();
  return Reply::json({{"id", std::to_string(id.value())}}, 201);
}

// An id in the path that cannot be parsed is reported as an unknown supplier, not as bad input.
Result<std::int64_t> path_supplier(Request& req) {
  const auto id = http::parse_id(req.param("supplier_id"));
  if (!id) return Error::not_found("Fournisseur introuvable.");
  return *id;
}

Result<Reply> status(Request& req) { return Reply::json(status_json(req.db())); }

Result<Reply> documents(Request& req) { return Reply::json(documents_json(req.db())); }

Result<Reply> config(Request& req) {
  auto date = read_go_live_date(req.body);
  if (!date) return date.error();
  return done(set_go_live_date(req.db(), date.value()));
}

// Goes through the service's close(), which tests the go-live date before the lock is set.
Result<Reply> lock(Request& req) { return done(close(req.db())); }

Result<Reply> inventory(Request& req) {
  auto input = read_inventory(req.body);
  if (!input) return input.error();
  auto applied = apply_inventory(req.db(), input.value(), req.user_id(), now());
  if (!applied) return applied.error();
  return Reply::json({{"applied", applied.value()}});
}

Result<Reply> supplier_invoice(Request& req) {
  auto supplier = path_supplier(req);
  if (!supplier) return supplier.error();
  auto input = read_supplier_invoice(req.body);
  if (!input) return input.error();
  // The service gives back no id for an invoice, so the reply is an empty object, still with 201.
  if (auto s = add_supplier_invoice(req.db(), supplier.value(), input.value()); !s) return s.error();
  return Reply::json(nlohmann::json::object(), 201);
}

Result<Reply> purchase_order(Request& req) {
  auto supplier = path_supplier(req);
  if (!supplier) return supplier.error();
  auto input = read_purchase_order(req.body);
  if (!input) return input.error();
  return created(add_purchase_order(req.db(), supplier.value(), input.value(), req.user_id()));
}

Result<Reply> customer_order(Request& req) {
  auto input = read_customer_order(req.body);
  if (!input) return input.error();
  return created(add_customer_order(req.db(), input.value(), req.user_id(), now()));
}

Result<Reply> pos_sale(Request& req) {
  auto input = read_pos_sale(req.body);
  if (!input) return input.error();
  return created(add_pos_sale(req.db(), input.value(), req.user_id(), now()));
}

}  // namespace

std::vector<http::Route> routes() {
  // The takeover sets stock and debts wholesale.
  const auto settings = Access::with_permission("settings.manage", "Action réservée aux réglages de l'entreprise.");
  // Routes that only look are declared Mode::Read and those that change data Mode::Write; a new
  // route needs the mode that fits what its handler does.
  return {
      {HttpMethod::Get, "/api/v1/reprise/status", status, settings, Mode::Read},
      {HttpMethod::Patch, "/api/v1/reprise/config", config, settings, Mode::Write},
      {HttpMethod::Post, "/api/v1/reprise/close", lock, settings, Mode::Write},
      {HttpMethod::Post, "/api/v1/reprise/inventory", inventory, settings, Mode::Write},
      {HttpMethod::Post, "/api/v1/reprise/suppliers/{supplier_id}/invoice", supplier_invoice, settings, Mode::Write},
      {HttpMethod::Post, "/api/v1/reprise/suppliers/{supplier_id}/order", purchase_order, settings, Mode::Write},
      {HttpMethod::Post, "/api/v1/reprise/customer-order", customer_order, settings, Mode::Write},
      {HttpMethod::Post, "/api/v1/reprise/pos-sale", pos_sale, settings, Mode::Write},
      {HttpMethod::Get, "/api/v1/reprise/documents", documents, settings, Mode::Read},
  };
}

}  // namespace zelko::reprise
