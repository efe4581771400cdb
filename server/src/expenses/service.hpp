#pragma once

// The expense categories' operations: a category is named once, whatever its case.

#include "core/result.hpp"
#include "db/database.hpp"
#include "expenses/records.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace zelko::expenses {

struct CategoryInput {
  std::string name;
  std::optional<std::string> syscohada_account;
};

// {name, syscohada_account} of a JSON object.
Result<CategoryInput> read_category(const nlohmann::json& body);

// Adds the category; a conflict when the name is taken.
Result<CategoryRow> add_category(db::Connection& db, const CategoryInput& category);

}  // namespace zelko::expenses
