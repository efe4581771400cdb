#include "customers/routes.hpp"

#include "core/clock.hpp"
#include "core/money.hpp"
#include "customers/records.hpp"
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

// A customer put in as the customers screens will: name, phone, optional code, retail or b2b, and
// the discount and points a test needs.
Result<Reply> make_customer(Request& req) {
  if (!req.body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  NewCustomer c;
  c.full_name = http::trimmed_field(req.body, "full_name").value_or("");
  if (c.full_name.empty()) return field_error("full_name", "Le nom du client est obligatoire.");
  c.phone = http::trimmed_field(req.body, "phone").value_or("");
  c.customer_type = http::text_field(req.body, "customer_type").value_or("retail");
  if (c.customer_type != "retail" && c.customer_type != "b2b") return field_error("customer_type", "Type de client inconnu.");
  if (auto code = http::trimmed_field(req.body, "code"); code && !code->empty()) {
    db::Statement q(req.db(), "SELECT 1 FROM customers WHERE code = ?");
    q.bind(1, *code);
    if (q.step()) return Error::conflict("Ce code client existe déjà.");
    c.code = *code;
  }
  if (req.body.contains("discount_rate")) {
    auto rate = Money::from_json(req.body["discount_rate"]);  // a per cent with two decimals, like an amount
    // Above 100 % the discount would exceed what the customer buys.
    if (!rate || rate->is_negative() || *rate > Money::from_units(100))
      return field_error("discount_rate", "Remise invalide.");
    c.discount_rate = rate->cents();
  }
  if (req.body.contains("loyalty_points")) {
    if (!req.body["loyalty_points"].is_number_integer() || req.body["loyalty_points"].get<std::int64_t>() < 0)
      return field_error("loyalty_points", "Points de fidélité invalides.");
    c.loyalty_points = req.body["loyalty_points"].get<std::int64_t>();
  }
  return Reply::json(create_customer(req.db(), c, iso_utc(now_seconds())), 201);
}

}  // namespace

std::vector<http::Route> routes() {
  return {{Method::Get, "/api/v1/customers", list, Access::at_least(Role::Agent), Mode::Read}};
}

std::vector<http::Route> test_routes() {
  return {{Method::Post, "/api/v1/test/customers", make_customer, Access::at_least(Role::Manager), Mode::Write}};
}

}  // namespace zelko::customers
