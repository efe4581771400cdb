#include "customers/routes.hpp"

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

}  // namespace

std::vector<http::Route> routes() {
  return {{Method::Get, "/api/v1/customers", list, Access::at_least(Role::Agent), Mode::Read}};
}

}  // namespace zelko::customers
