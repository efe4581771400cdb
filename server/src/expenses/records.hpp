#pragma once

// Expense categories and expenses.

#include "core/money.hpp"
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
// The category of that name, whatever its case (a name is used once, whatever its case).
std::optional<CategoryRow> category_named(db::Connection& db, const std::string& name);
std::int64_t insert_category(db::Connection& db, const std::string& name, const std::optional<std::string>& account);

enum class Method { Cash, Bank, Emoney, Cheque, Other };  // how an expense was paid
std::string_view code(Method method);
std::optional<Method> method_of(std::string_view text);

struct ExpenseRow {
  std::int64_t id = 0;
  std::string expense_date;
  std::int64_t category_id = 0;
  std::string category_name;
  std::optional<std::string> description;
  Money amount;
  std::optional<Method> method;
  std::optional<std::string> reference;
  std::optional<std::int64_t> account_id;
  std::optional<std::int64_t> ledger_entry_id;
  std::optional<std::int64_t> user_id;
  std::string created_at;
};
std::int64_t insert_expense(db::Connection& db, const ExpenseRow& expense);
void set_ledger_entry(db::Connection& db, std::int64_t expense_id, std::int64_t entry_id);
std::optional<ExpenseRow> load_expense(db::Connection& db, std::int64_t id);
nlohmann::json expense_json(const ExpenseRow& expense);

struct ExpenseFilter {
  std::optional<std::string> date_from;
  std::optional<std::string> date_to;
  std::optional<std::int64_t> category_id;
};
// Newest first.
std::vector<ExpenseRow> find_expenses(db::Connection& db, const ExpenseFilter& filter);

}  // namespace zelko::expenses
