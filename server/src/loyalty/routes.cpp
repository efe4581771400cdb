#include "loyalty/routes.hpp"

#include "core/clock.hpp"
#include "core/json.hpp"
#include "customers/service.hpp"
#include "loyalty/service.hpp"
#include "tenant/records.hpp"

namespace zelko::loyalty {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

Result<Reply> settings(Request& req) {
  return Reply::json({{"point_value_gnf", money_json(tenant::loyalty_rates(req.db()).point_value)}});
}

Result<Reply> account(Request& req) {
  auto c = customers::find_customer(req.db(), req.param("id"));
  if (!c) return c.error();
  const auto a = load_account(req.db(), c->id, tenant::loyalty_rates(req.db()).point_value);
  nlohmann::json history = nlohmann::json::array();
  for (const auto& e : a.history) history.push_back(entry_json(e));
  return Reply::json({{"loyalty_points", a.points}, {"value_gnf", money_json(a.value)}, {"history", history}});
}

Result<Reply> exchange(Request& req) {
  auto c = customers::find_customer(req.db(), req.param("id"));
  if (!c) return c.error();
  auto points = read_redeem(req.body);
  if (!points) return points.error();
  auto value = redeem(req.db(), c->id, points.value(), iso_utc(now_seconds()));
  if (!value) return value.error();
  return Reply::json({{"value_gnf", money_json(value.value())}});
}

}  // namespace

std::vector<http::Route> routes() {
  // Points are exchanged at the counter: cashiers and up; agents see them.
  const auto staff = Access::at_least(Role::Agent);
  return {
      {Method::Get, "/api/v1/loyalty/settings", settings, staff, Mode::Read},
      {Method::Get, "/api/v1/loyalty/customers/{id}", account, staff, Mode::Read},
      {Method::Post, "/api/v1/loyalty/customers/{id}/redeem", exchange, Access::at_least(Role::Cashier), Mode::Write},
  };
}

}  // namespace zelko::loyalty
