#include "payroll/routes.hpp"

#include "core/json.hpp"
#include "payroll/records.hpp"

namespace zelko::payroll {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

// Pickers of the counter (a customer's recruiter, a courier) need who the employees are; what
// they are paid stays with the back office.
bool sees_pay(const Request& req) { return req.principal && req.principal->role >= Role::Manager; }

Result<Reply> list_employees(Request& req) {
  const bool pay = sees_pay(req);
  nlohmann::json out = nlohmann::json::array();
  for (const auto& e : all_employees(req.db())) {
    nlohmann::json row = {{"id", std::to_string(e.id)}, {"name", e.name}, {"is_active", e.is_active}};
    if (pay) {
      row["matricule"] = text_or_null(e.matricule);
      row["role_label"] = text_or_null(e.role_label);
      row["phone"] = text_or_null(e.phone);
      row["contract_type"] = e.contract_type;
      row["cnss_number"] = text_or_null(e.cnss_number);
      row["base_salary"] = money_json(e.base_salary);
      row["daily_rate"] = money_json(e.daily_rate);
      row["pay_method"] = e.pay_method;
      row["pay_details"] = text_or_null(e.pay_details);
      row["store_id"] = id_or_null(e.store_id);
      row["user_id"] = id_or_null(e.user_id);
      row["hire_date"] = text_or_null(e.hire_date);
    }
    out.push_back(std::move(row));
  }
  return Reply::json(out);
}

}  // namespace

std::vector<http::Route> routes() {
  return {{Method::Get, "/api/v1/payroll/employees", list_employees, Access::at_least(Role::Agent), Mode::Read}};
}

}  // namespace zelko::payroll
