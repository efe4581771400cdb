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

std::int64_t insert_category(db::Connection& db, const std::string& name, const std::optional<std::string>& account) {
  db::Statement(db, "INSERT INTO expense_categories (name, syscohada_account) VALUES (?, ?)")
      .bind_all(name, account)
      .run();
  return db.last_insert_id();
}

}  // namespace zelko::expenses
