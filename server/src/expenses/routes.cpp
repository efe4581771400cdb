#include "expenses/routes.hpp"

#include "expenses/documents.hpp"
#include "expenses/records.hpp"
#include "expenses/service.hpp"
#include "http/body.hpp"
#include "treasury/routes.hpp"

namespace zelko::expenses {

namespace {

using http::Access;
using HttpMethod = http::Method;
using http::Mode;
using http::Reply;
using http::Request;

Result<Reply> list_categories(Request& req) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& c : all_categories(req.db())) out.push_back(category_json(c));
  return Reply::json(std::move(out));
}

Result<Reply> create_category(Request& req) {
  auto category = read_category(req.body);
  if (!category) return category.error();
  auto added = add_category(req.db(), category.value());
  if (!added) return added.error();
  return Reply::json(category_json(added.value()), 201);
}

Result<Reply> seed_defaults(Request& req) { return Reply::json({{"added", seed_default_categories(req.db())}}); }

Result<Reply> list_expenses(Request& req) {
  auto filter = read_expense_filter(req.query("date_from"), req.query("date_to"), req.query("category_id"));
  if (!filter) return filter.error();
  nlohmann::json out = nlohmann::json::array();
  for (const auto& e : find_expenses(req.db(), filter.value())) out.push_back(expense_json(e));
  return Reply::json(std::move(out));
}

Result<Reply> create_expense(Request& req) {
  auto expense = read_expense(req.body);
  if (!expense) return expense.error();
  auto added = add_expense(req.db(), expense.value(), req.user_id());
  if (!added) return added.error();
  return Reply::json(expense_json(added.value()), 201);
}

Result<Reply> receipt(Request& req) {
  auto id = http::parse_id(req.param("id"));
  auto expense = id ? load_expense(req.db(), *id) : std::nullopt;
  if (!expense) return Error::not_found("Dépense introuvable.");
  return Reply::file(expense_receipt_pdf(req.db(), *expense), "application/pdf");
}

}  // namespace

std::vector<http::Route> routes() {
  const auto finance = Access::with_permission(treasury::kManageRight, "Action réservée à la trésorerie.");
  return {
      {HttpMethod::Get, "/api/v1/expenses/categories", list_categories, Access::at_least(Role::Agent), Mode::Read},
      {HttpMethod::Post, "/api/v1/expenses/categories", create_category, finance, Mode::Write},
      {HttpMethod::Post, "/api/v1/expenses/categories/seed-defaults", seed_defaults, finance, Mode::Write},
      {HttpMethod::Get, "/api/v1/expenses", list_expenses, finance, Mode::Read},
      {HttpMethod::Post, "/api/v1/expenses", create_expense, finance, Mode::Write},
      {HttpMethod::Get, "/api/v1/expenses/{id}/receipt.pdf", receipt, finance, Mode::Read},
  };
}

}  // namespace zelko::expenses
