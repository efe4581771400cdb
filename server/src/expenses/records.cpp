#include "expenses/records.hpp"

#include "core/json.hpp"

namespace zelko::expenses {

namespace {

constexpr const char* kColumns = "SELECT id, name, is_active, syscohada_account FROM expense_categories";

CategoryRow read_category(const db::Statement& q) {
  return {q.get_int("id"), q.get_text("name"), q.get_bool("is_active"), q.get_optional_text("syscohada_account")};
}

}  // namespace

std::vector<CategoryRow> all_categories(db::Connection& db) {
  db::Statement q(db, std::string(kColumns) + " ORDER BY name COLLATE NOCASE");
  std::vector<CategoryRow> out;
  while (q.step()) out.push_back(read_category(q));
  return out;
}

nlohmann::json category_json(const CategoryRow& c) {
  return {{"id", std::to_string(c.id)},
          {"name", c.name},
          {"is_active", c.is_active},
          {"syscohada_account", text_or_null(c.syscohada_account)}};
}

std::optional<CategoryRow> load_category(db::Connection& db, std::int64_t id) {
  db::Statement q(db, std::string(kColumns) + " WHERE id = ?");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return read_category(q);
}

bool category_exists(db::Connection& db, std::int64_t id) {
  db::Statement q(db, "SELECT 1 FROM expense_categories WHERE id = ?");
  q.bind(1, id);
  return q.step();
}

bool category_name_taken(db::Connection& db, const std::string& name) {
  db::Statement q(db, "SELECT 1 FROM expense_categories WHERE name = ? COLLATE NOCASE");
  q.bind(1, name);
  return q.step();
}

std::optional<CategoryRow> category_named(db::Connection& db, const std::string& name) {
  db::Statement q(db, std::string(kColumns) + " WHERE name = ? COLLATE NOCASE");
  q.bind(1, name);
  if (!q.step()) return std::nullopt;
  return read_category(q);
}

std::int64_t insert_category(db::Connection& db, const std::string& name, const std::optional<std::string>& account) {
  db::Statement(db, "INSERT INTO expense_categories (name, syscohada_account) VALUES (?, ?)")
      .bind_all(name, account)
      .run();
  return db.last_insert_id();
}

}  // namespace zelko::expenses

namespace zelko::expenses {

namespace {

constexpr const char* kExpenseColumns =
    "SELECT e.id, e.expense_date, e.category_id, c.name AS category_name, e.description, e.amount, e.method,"
    " e.reference, e.account_id, e.ledger_entry_id, e.user_id, e.created_at"
    " FROM expenses e JOIN expense_categories c ON c.id = e.category_id";

ExpenseRow read_expense(const db::Statement& q) {
  const auto method = q.get_optional_text("method");
  return {q.get_int("id"),
          q.get_text("expense_date"),
          q.get_int("category_id"),
          q.get_text("category_name"),
          q.get_optional_text("description"),
          q.get_money("amount"),
          method ? method_of(*method) : std::nullopt,
          q.get_optional_text("reference"),
          q.get_optional_int("account_id"),
          q.get_optional_int("ledger_entry_id"),
          q.get_optional_int("user_id"),
          q.get_text("created_at")};
}

}  // namespace

std::string_view code(Method m) {
  switch (m) {
    case Method::Cash:
      return "cash";
    case Method::Bank:
      return "bank";
    case Method::Emoney:
      return "emoney";
    case Method::Cheque:
      return "cheque";
    case Method::Other:
      return "other";
  }
  return {};
}

std::optional<Method> method_of(std::string_view text) {
  for (auto m : {Method::Cash, Method::Bank, Method::Emoney, Method::Cheque, Method::Other})
    if (code(m) == text) return m;
  return std::nullopt;
}

std::int64_t insert_expense(db::Connection& db, const ExpenseRow& e) {
  db::Statement(db,
                "INSERT INTO expenses (expense_date, category_id, description, amount, method, reference, account_id,"
                " user_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(e.expense_date, e.category_id, e.description, e.amount,
                e.method ? std::optional<std::string_view>(code(*e.method)) : std::nullopt, e.reference, e.account_id,
                e.user_id, e.created_at)
      .run();
  return db.last_insert_id();
}

void set_ledger_entry(db::Connection& db, std::int64_t expense_id, std::int64_t entry_id) {
  db::Statement(db, "UPDATE expenses SET ledger_entry_id = ? WHERE id = ?").bind_all(entry_id, expense_id).run();
}

std::optional<ExpenseRow> load_expense(db::Connection& db, std::int64_t id) {
  db::Statement q(db, std::string(kExpenseColumns) + " WHERE e.id = ?");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return read_expense(q);
}

nlohmann::json expense_json(const ExpenseRow& e) {
  return {{"id", std::to_string(e.id)},
          {"expense_date", e.expense_date},
          {"category_id", std::to_string(e.category_id)},
          {"category_name", e.category_name},
          {"description", text_or_null(e.description)},
          {"amount", money_json(e.amount)},
          {"method", e.method ? nlohmann::json(code(*e.method)) : nlohmann::json()},
          {"reference", text_or_null(e.reference)},
          {"account_id", id_or_null(e.account_id)},
          {"ledger_entry_id", id_or_null(e.ledger_entry_id)}};
}

std::vector<ExpenseRow> find_expenses(db::Connection& db, const ExpenseFilter& f) {
  std::string sql = std::string(kExpenseColumns) + " WHERE 1";
  if (f.date_from) sql += " AND e.expense_date >= ?";
  if (f.date_to) sql += " AND e.expense_date <= ?";
  if (f.category_id) sql += " AND e.category_id = ?";
  sql += " ORDER BY e.expense_date DESC, e.id DESC";
  db::Statement q(db, sql);
  int i = 0;
  if (f.date_from) q.bind(++i, *f.date_from);
  if (f.date_to) q.bind(++i, *f.date_to);
  if (f.category_id) q.bind(++i, *f.category_id);
  std::vector<ExpenseRow> out;
  while (q.step()) out.push_back(read_expense(q));
  return out;
}

}  // namespace zelko::expenses
