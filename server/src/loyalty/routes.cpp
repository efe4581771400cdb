#include "loyalty/routes.hpp"

#include "core/clock.hpp"
#include "core/json.hpp"
#include "customers/service.hpp"
#include "http/static_files.hpp"
#include "loyalty/service.hpp"
#include "tenant/records.hpp"

namespace zelko::loyalty {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

constexpr const char* kJson = "application/json; charset=utf-8";
// Smaller replies go plain, as the router sends them.
constexpr std::size_t kPackFrom = 4096;

Result<Reply> settings(Request& req) {
  return Reply::json({{"point_value_gnf", money_json(tenant::loyalty_rates(req.db()).point_value)}});
}

Result<Reply> account(Request& req) {
  auto c = customers::find_customer(req.db(), req.param("id"));
  if (!c) return c.error();
  auto text = account_json_text(req.db(), c->id, c->loyalty_points, tenant::loyalty_rates(req.db()).point_value);
  // Some 12 KB for a full history, asked at every visit of the customer's page: packed at the fast
  // quality (670 bytes instead of 420), as the router's middle one cost what reading and writing it did.
  if (text.size() >= kPackFrom && http::accepts_brotli(req.header("Accept-Encoding")))
    if (auto packed = http::brotli_compress(text, 1))
      return Reply::encoded(std::make_shared<const std::string>(std::move(*packed)), kJson);
  return Reply::file(std::move(text), kJson);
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
