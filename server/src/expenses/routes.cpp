#include "expenses/routes.hpp"

#include "catalogue/records.hpp"
#include "core/json.hpp"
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

nlohmann::json category_json(const db::Statement& q) {
  return {{"id", id_text(q.get_int("id"))},
          {"name", q.get_text("name")},
          {"is_active", q.get_bool("is_active")},
          {"syscohada_account", text_or_null(q.get_optional_text("syscohada_account"))}};
}

Result<Reply> list_categories(Request& req) {
  db::Statement q(req.db(),
                  "SELECT id, name, is_active, syscohada_account FROM expense_categories ORDER BY name COLLATE NOCASE");
  nlohmann::json out = nlohmann::json::array();
  while (q.step()) out.push_back(category_json(q));
  return Reply::json(out);
}

Result<Reply> create_category(Request& req) {
  if (!req.body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  BodyReader in(req.body);
  auto name = in.name("name", "Le nom de la catégorie est obligatoire.", 120);
  if (!in.has("name")) in.refuse("name", "Le nom de la catégorie est obligatoire.");
  auto account = in.text("syscohada_account", 20);
  if (!in.ok()) return in.error();
  db::Statement dup(req.db(), "SELECT 1 FROM expense_categories WHERE name = ? COLLATE NOCASE");
  dup.bind(1, *name);
  if (dup.step()) return Error::conflict("Cette catégorie existe déjà.").field("name", "Cette catégorie existe déjà.");
  db::Statement(req.db(), "INSERT INTO expense_categories (name, syscohada_account) VALUES (?, ?)")
      .bind_all(*name, account.value_or(std::nullopt))
      .run();
  db::Statement q(req.db(), "SELECT id, name, is_active, syscohada_account FROM expense_categories WHERE id = ?");
  q.bind(1, req.db().last_insert_id());
  q.step();
  return Reply::json(category_json(q), 201);
}

}  // namespace

std::vector<http::Route> routes() {
  return {
      {Method::Get, "/api/v1/expenses/categories", list_categories, Access::at_least(Role::Agent), Mode::Read},
      {Method::Post, "/api/v1/expenses/categories", create_category, Access::at_least(Role::Manager), Mode::Write},
  };
}

}  // namespace zelko::expenses
