#pragma once

// The expenses' operations: categories named once whatever their case, a fixed default list, and
// expenses posted to the treasury when they name an account.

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

// {name, syscohada_account} of a JSON object; the account is null or a class-6 number.
Result<CategoryInput> read_category(const nlohmann::json& body);

// Adds the category; a conflict when the name is taken.
Result<CategoryRow> add_category(db::Connection& db, const CategoryInput& category);

// The category of that name, added when there is none (what another family books its costs to).
CategoryRow category_for(db::Connection& db, const std::string& name);

// Adds the default categories that are missing; answers how many were added.
int seed_default_categories(db::Connection& db);

struct ExpenseInput {
  std::int64_t category_id = 0;
  Money amount;
  std::optional<std::string> expense_date;  // today when none
  std::optional<std::int64_t> account_id;
  std::optional<Method> method;
  std::optional<std::string> description;
  std::optional<std::string> reference;
};
Result<ExpenseInput> read_expense(const nlohmann::json& body);
// Records the expense; with an account, posts it there and links the entry.
Result<ExpenseRow> add_expense(db::Connection& db, const ExpenseInput& expense, std::optional<std::int64_t> user);

Result<ExpenseFilter> read_expense_filter(const std::optional<std::string>& date_from,
                                          const std::optional<std::string>& date_to,
                                          const std::optional<std::string>& category_id);

}  // namespace zelko::expenses
