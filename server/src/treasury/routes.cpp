#include "treasury/routes.hpp"

#include "treasury/records.hpp"
#include "treasury/service.hpp"

namespace zelko::treasury {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

Result<Reply> list_accounts(Request& req) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& a : all_accounts(req.db())) out.push_back(account_json(a));
  return Reply::json(out);
}

Result<Reply> create_account(Request& req) {
  auto account = read_account(req.body);
  if (!account) return account.error();
  auto id = open_account(req.db(), account.value());
  if (!id) return id.error();
  return Reply::json({{"id", std::to_string(id.value())}}, 201);
}

}  // namespace

std::vector<http::Route> routes() {
  return {
      {Method::Get, "/api/v1/treasury/accounts", list_accounts, Access::at_least(Role::Agent), Mode::Read},
      {Method::Post, "/api/v1/treasury/accounts", create_account, Access::at_least(Role::Manager), Mode::Write},
  };
}

}  // namespace zelko::treasury
