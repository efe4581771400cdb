#include "customers/records.hpp"

#include "core/json.hpp"
#include "core/money.hpp"
#include "customers/rules.hpp"

namespace zelko::customers {

namespace {

constexpr const char* kColumns =
    "id, code, full_name, phone, customer_type, discount_rate, loyalty_points, address, credit_balance,"
    " recruited_by_employee_id, whatsapp_opt_in";

nlohmann::json customer_json(const db::Statement& q) {
  return {
      {"id", std::to_string(q.get_int("id"))},
      {"code", text_or_null(q.get_optional_text("code"))},
      {"full_name", q.get_text("full_name")},
      {"phone", q.get_text("phone")},
      {"customer_type", q.get_text("customer_type")},
      // Hundredths of a per cent.
      {"discount_rate", format_fixed_point(q.get_int("discount_rate"), 2, 0)},
      {"loyalty_points", q.get_int("loyalty_points")},
      {"address", text_or_null(q.get_optional_text("address"))},
      {"credit_balance", q.get_money("credit_balance").to_string()},
      {"recruited_by_employee_id", text_or_null(q.get_optional_text("recruited_by_employee_id"))},
      {"whatsapp_opt_in", q.get_bool("whatsapp_opt_in")},
  };
}

}  // namespace

nlohmann::json list_customers(db::Connection& db) {
  nlohmann::json out = nlohmann::json::array();
  db::Statement q(db, std::string("SELECT ") + kColumns + " FROM customers ORDER BY full_name COLLATE NOCASE, id");
  while (q.step()) out.push_back(customer_json(q));
  return out;
}

nlohmann::json search_customers(db::Connection& db, const std::string& text, int limit) {
  nlohmann::json out = nlohmann::json::array();
  const auto digits = digits_of(text);
  db::Statement q(db,
                  std::string("SELECT ") + kColumns +
                      " FROM customers WHERE full_name LIKE ?1 ESCAPE '\\' OR code LIKE ?1 ESCAPE '\\'"
                      " OR (length(?2) >= 2 AND replace(replace(replace(phone, ' ', ''), '-', ''), '.', '') LIKE ?3)"
                      " ORDER BY (full_name LIKE ?4 ESCAPE '\\') DESC, full_name COLLATE NOCASE, id LIMIT ?5");
  q.bind_all(contains_pattern(text), digits, "%" + digits + "%", contains_pattern(text).substr(1), limit);
  while (q.step()) out.push_back(customer_json(q));
  return out;
}

nlohmann::json create_customer(db::Connection& db, const NewCustomer& c, const std::string& now) {
  db::Statement(db,
                "INSERT INTO customers (code, full_name, phone, customer_type, discount_rate, loyalty_points, created_at)"
                " VALUES (?, ?, ?, ?, ?, ?, ?)")
      .bind_all(c.code, c.full_name, c.phone, c.customer_type, c.discount_rate, c.loyalty_points, now)
      .run();
  db::Statement q(db, std::string("SELECT ") + kColumns + " FROM customers WHERE id = ?");
  q.bind(1, db.last_insert_id());
  q.step();
  return customer_json(q);
}

}  // namespace zelko::customers
