#pragma once

// The pay of one employee in a run: pure, over what the run gathered for that employee.

#include "core/money.hpp"
#include "core/result.hpp"
#include "payroll/kinds.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace zelko::payroll {

struct RubricInput {
  RubricKind kind = RubricKind::Allowance;
  std::string label;
  // Money, or a per cent in hundredths (550 = 5.5 %) when `is_percent`.
  Money amount;
  bool is_percent = false;
};

struct AttendanceInput {
  Quantity days;
  Money rate;
};

struct BonusInput {
  Money amount;
  std::string label;
};

struct AdvanceInput {
  Money amount;
  std::string label;
};

struct PayInput {
  std::string employee_name;
  bool day_worker = false;
  Money base_salary;
  std::vector<AttendanceInput> attendance;
  std::vector<RubricInput> rubrics;
  std::vector<BonusInput> bonuses;
  std::vector<AdvanceInput> advances;  // oldest first
};

struct PayLine {
  LineKind kind = LineKind::Base;
  std::string label;
  Money amount;
};

struct Pay {
  Money base;  // base salary and attendance, so that the columns of a run add up to the net
  Money attendance_total;
  Money allowances_total;
  Money bonuses_total;
  Money deductions_total;
  Money advances_deducted;
  Money employer_charges;
  Money net;
  std::size_t advances_taken = 0;  // the first ones of the input
  std::vector<PayLine> lines;
};

// Whether the employee has anything a run would pay: a salary, worked days, an allowance, a bonus.
bool has_pay(const PayInput& in);

// Net = base salary + attendance + allowances + bonuses − deductions − advances. A percentage applies
// to the base salary, or to the attendance for a day worker. Employer charges are lines that never
// reduce the net. Advances are taken whole, oldest first, while the net stays at 0 or more; the first
// one that does not fit and those after it wait for the next run. Deductions above the gross refuse.
Result<Pay> compute_pay(const PayInput& in);

// A per cent of an amount, rounded half away from zero to the hundredth.
Result<Money> percent_of(Money amount, Money percent_hundredths);

}  // namespace zelko::payroll
