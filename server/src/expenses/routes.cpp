#include "expenses/routes.hpp"

#include "catalogue/records.hpp"
#include "core/json.hpp"
#include "expenses/records.hpp"
#include "http/body.hpp"

namespace zelko::expenses {

namespace {

using catalogue::BodyReader;
using catalogue::id_text;
using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

nlohmann::json category_json(const CategoryRow& c) {
  return {{"id", id_text(c.id)},
          {"name", c.name},
          {"is_active", c.is_active},
          {"syscohada_account", text_or_null(c.syscohada_account)}};
}

Result<Reply> list_categories(Request& req) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& c : all_categories(req.db())) out.push_back(category_json(c));
  return Reply::json(out);
}

Result<Reply> create_category(Request& req) {
  if (!req.body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  BodyReader in(req.body);
  auto name = in.name("name", "Le nom de la catégorie est obligatoire.", 120);
  if (!in.has("name")) in.refuse("name", "Le nom de la catégorie est obligatoire.");
  auto account = in.text("syscohada_account", 20);
  if (!in.ok()) return in.error();
  if (category_name_taken(req.db(), *name))
    return Error::conflict("Cette catégorie existe déjà.").field("name", "Cette catégorie existe déjà.");
  const auto id = insert_category(req.db(), *name, account.value_or(std::nullopt));
  return Reply::json(category_json(*load_category(req.db(), id)), 201);
}

}  // namespace

std::vector<http::Route> routes() {
  return {
      {Method::Get, "/api/v1/expenses/categories", list_categories, Access::at_least(Role::Agent), Mode::Read},
      {Method::Post, "/api/v1/expenses/categories", create_category, Access::at_least(Role::Manager), Mode::Write},
  };
}

}  // namespace zelko::expenses
