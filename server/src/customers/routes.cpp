#include "customers/routes.hpp"

#include "customers/records.hpp"
#include "core/clock.hpp"
#include "http/body.hpp"

namespace zelko::customers {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

constexpr int kSearchLimit = 50;

Result<Reply> list(Request& req) {
  const auto search = req.query("search");
  if (!search) return Reply::json(list_customers(req.db()));
  const auto text = http::trim(*search);
  if (text.size() < 2) return Reply::json(nlohmann::json::array());
  return Reply::json(search_customers(req.db(), text, kSearchLimit));
}

Error field_error(const char* field, const std::string& message) { return Error::bad_input(message).field(field, message); }

// A customer put in as the customers screens will: name, phone, optional code, retail or b2b.
Result<Reply> make_customer(Request& req) {
  if (!req.body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  const auto name = http::trimmed_field(req.body, "full_name");
  if (!name || name->empty()) return field_error("full_name", "Le nom du client est obligatoire.");
  const auto type = http::text_field(req.body, "customer_type").value_or("retail");
  if (type != "retail" && type != "b2b") return field_error("customer_type", "Type de client inconnu.");
  std::optional<std::string> code;
  if (auto c = http::trimmed_field(req.body, "code"); c && !c->empty()) code = *c;
  if (code) {
    db::Statement q(req.db(), "SELECT 1 FROM customers WHERE code = ?");
    q.bind(1, *code);
    if (q.step()) return Error::conflict("Ce code client existe déjà.");
  }
  db::Statement(req.db(), "INSERT INTO customers (code, full_name, phone, customer_type, created_at) VALUES (?, ?, ?, ?, ?)")
      .bind_all(code, *name, http::trimmed_field(req.body, "phone").value_or(""), type, iso_utc(now_seconds()))
      .run();
  return Reply::json({{"id", std::to_string(req.db().last_insert_id())}}, 201);
}

}  // namespace

std::vector<http::Route> routes() {
  return {{Method::Get, "/api/v1/customers", list, Access::at_least(Role::Agent), Mode::Read}};
}

std::vector<http::Route> test_routes() {
  return {{Method::Post, "/api/v1/test/customers", make_customer, Access::at_least(Role::Manager), Mode::Write}};
}

}  // namespace zelko::customers
