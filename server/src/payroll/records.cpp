#include "payroll/records.hpp"

namespace zelko::payroll {

std::vector<EmployeeRow> all_employees(db::Connection& db) {
  db::Statement q(db,
                  "SELECT id, name, matricule, role_label, phone, contract_type, cnss_number, base_salary, daily_rate,"
                  " pay_method, pay_details, store_id, user_id, is_active, hire_date"
                  " FROM employees ORDER BY name COLLATE NOCASE, id");
  std::vector<EmployeeRow> out;
  while (q.step())
    out.push_back({q.get_int("id"), q.get_text("name"), q.get_optional_text("matricule"),
                   q.get_optional_text("role_label"), q.get_optional_text("phone"), q.get_text("contract_type"),
                   q.get_optional_text("cnss_number"), q.get_money("base_salary"), q.get_money("daily_rate"),
                   q.get_text("pay_method"), q.get_optional_text("pay_details"), q.get_optional_int("store_id"),
                   q.get_optional_int("user_id"), q.get_bool("is_active"), q.get_optional_text("hire_date")});
  return out;
}

bool employee_exists(db::Connection& db, std::int64_t id) {
  db::Statement q(db, "SELECT 1 FROM employees WHERE id = ?");
  q.bind(1, id);
  return q.step();
}

}  // namespace zelko::payroll
