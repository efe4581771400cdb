#include "expenses/service.hpp"

#include "http/body_reader.hpp"

namespace zelko::expenses {

Result<CategoryInput> read_category(const nlohmann::json& body) {
  if (!body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  BodyReader in(body);
  auto name = in.name("name", "Le nom de la catégorie est obligatoire.", 120);
  if (!in.has("name")) in.refuse("name", "Le nom de la catégorie est obligatoire.");
  auto account = in.text("syscohada_account", 20);
  if (!in.ok()) return in.error();
  return CategoryInput{*name, account.value_or(std::nullopt)};
}

Result<CategoryRow> add_category(db::Connection& db, const CategoryInput& category) {
  if (category_name_taken(db, category.name))
    return Error::conflict("Cette catégorie existe déjà.").field("name", "Cette catégorie existe déjà.");
  const auto id = insert_category(db, category.name, category.syscohada_account);
  return *load_category(db, id);
}

}  // namespace zelko::expenses
