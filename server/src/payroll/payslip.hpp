#pragma once

#include "db/database.hpp"
#include "payroll/records.hpp"

#include <string>
#include <vector>

namespace zelko::payroll {

// The payslip of one item as PDF bytes (A4, French).
std::string render_payslip(db::Connection& db, const RunRow& run, const ItemRow& item, const EmployeeRow& employee,
                           const std::vector<LineRow>& lines);

}  // namespace zelko::payroll
