#pragma once

#include "core/money.hpp"
#include "db/database.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelko::payroll {

struct EmployeeRow {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> matricule;
  std::optional<std::string> role_label;
  std::optional<std::string> phone;
  std::string contract_type;
  std::optional<std::string> cnss_number;
  Money base_salary;
  Money daily_rate;
  std::string pay_method;
  std::optional<std::string> pay_details;
  std::optional<std::int64_t> store_id;
  std::optional<std::int64_t> user_id;
  bool is_active = true;
  std::optional<std::string> hire_date;
};

// Every employee, active or not, by name.
std::vector<EmployeeRow> all_employees(db::Connection& db);
bool employee_exists(db::Connection& db, std::int64_t id);

}  // namespace zelko::payroll
