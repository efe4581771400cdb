#include "expenses/routes.hpp"

#include "expenses/records.hpp"
#include "expenses/service.hpp"

namespace zelko::expenses {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

Result<Reply> list_categories(Request& req) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& c : all_categories(req.db())) out.push_back(category_json(c));
  return Reply::json(out);
}

Result<Reply> create_category(Request& req) {
  auto category = read_category(req.body);
  if (!category) return category.error();
  auto added = add_category(req.db(), category.value());
  if (!added) return added.error();
  return Reply::json(category_json(added.value()), 201);
}

}  // namespace

std::vector<http::Route> routes() {
  return {
      {Method::Get, "/api/v1/expenses/categories", list_categories, Access::at_least(Role::Agent), Mode::Read},
      {Method::Post, "/api/v1/expenses/categories", create_category, Access::at_least(Role::Manager), Mode::Write},
  };
}

}  // namespace zelko::expenses
