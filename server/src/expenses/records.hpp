#pragma once

// Expense categories.

#include "db/database.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelko::expenses {

struct CategoryRow {
  std::int64_t id = 0;
  std::string name;
  bool is_active = true;
  std::optional<std::string> syscohada_account;
};

std::vector<CategoryRow> all_categories(db::Connection& db);
nlohmann::json category_json(const CategoryRow& category);
std::optional<CategoryRow> load_category(db::Connection& db, std::int64_t id);
bool category_exists(db::Connection& db, std::int64_t id);
// Names compare without case.
bool category_name_taken(db::Connection& db, const std::string& name);
std::int64_t insert_category(db::Connection& db, const std::string& name, const std::optional<std::string>& account);

}  // namespace zelko::expenses
