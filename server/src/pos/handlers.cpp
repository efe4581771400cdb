/*
 * Turns the raw pieces of a request into typed values or into error results that a handler can
 * return at once. Handlers check the body's shape first, then load the sale, then read fields,
 * since the field readers look names up in a JSON object. The two reply builders end the path:
 * they pass an error through, or wrap a function that writes the sale's JSON once it is given a
 * connection.
 */
#include "pos/handlers.hpp"

#include "http/body.hpp"

namespace zelko::pos {

std::optional<std::int64_t> caller(const http::Request& req) {
  if (!req.principal) return std::nullopt;
  return req.user_id();
}

bool has_permission(const http::Request& req, std::string_view name) {
  if (!req.principal) return false;
  // An administrator passes without the name being looked up, so a misspelt permission name goes
  // unnoticed when tried with that role.
  if (req.principal->role == Role::Admin) return true;
  for (const auto& p : req.principal->permissions)
    if (p == name) return true;
  return false;
}

Status require_object(const http::Request& req) {
  if (!req.body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  return ok_status();
}

Result<SaleRow> path_sale(http::Request& req) { return load_sale(req.db(), req.param("id")); }

Result<SaleRow> open_path_sale(http::Request& req) {
  auto sale = path_sale(req);
  if (!sale) return sale.error();
  if (auto s = require_open(sale.value()); !s) return s.error();
  return sale;
}

Result<http::Reply> sale_reply(http::Request& /*req*/, const Result<SaleRow>& sale, int status) {
  if (!sale) return sale.error();
  // The id is copied into the closure because `sale` is a reference that may be gone when the text
  // is built.
  return http::Reply::built_text([id = sale->id](db::Connection& db) { return sale_json_text(db, id); }, status);
}

Result<http::Reply> sale_reply(http::Request& /*req*/, Result<SaleState> state, int status) {
  if (!state) return state.error();
  return http::Reply::built_text([s = std::move(state.value())](db::Connection& db) { return sale_json_text(db, s); },
                                 status);
}

Result<std::optional<std::int64_t>> optional_id(const nlohmann::json& body, const char* name, const char* message) {
  // `contains` must come first: `[]` on a const JSON object requires the key to exist.
  if (!body.contains(name) || body[name].is_null() || body[name] == "") return std::optional<std::int64_t>{};
  auto id = http::id_field(body, name);
  if (!id) return field_error(name, message);
  return std::optional<std::int64_t>{*id};
}

Result<Quantity> quantity_field(const nlohmann::json& body, const char* name) {
  if (!body.contains(name) || body[name].is_null()) return field_error(name, "La quantité est obligatoire.");
  auto q = http::quantity_value(body[name], "Quantité invalide : un nombre avec au plus 3 décimales.");
  if (!q) return field_error(name, q.error().message);
  // Counted in thousandths: 0.001 is 1 and passes, 0 and -0.001 are refused.
  if (q->milli() <= 0) return field_error(name, "La quantité doit être supérieure à 0.");
  return *q;
}

Result<Money> money_field(const nlohmann::json& body, const char* name, const char* missing) {
  // Zero is accepted, and callers that refuse a negative amount test for it themselves.
  if (!body.contains(name) || body[name].is_null() || body[name] == "") return field_error(name, missing);
  auto m = http::money_value(body[name], "Montant invalide : chiffres et au plus 2 décimales.");
  if (!m) return field_error(name, m.error().message);
  return *m;
}

}  // namespace zelko::pos
