#pragma once

#include "core/money.hpp"
#include "db/database.hpp"
#include "payroll/kinds.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zelko::payroll {

struct EmployeeRow {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> matricule;
  std::optional<std::string> role_label;
  std::optional<std::string> phone;
  Contract contract_type = Contract::Cdi;
  std::optional<std::string> cnss_number;
  Money base_salary;
  Money daily_rate;
  PayMethod pay_method = PayMethod::Cash;
  std::optional<std::string> pay_details;
  std::optional<std::int64_t> store_id;
  std::optional<std::int64_t> user_id;
  bool is_active = true;
  std::optional<std::string> hire_date;
};

// Every employee, active or not, by name.
std::vector<EmployeeRow> all_employees(db::Connection& db);
std::optional<EmployeeRow> load_employee(db::Connection& db, std::int64_t id);
bool employee_exists(db::Connection& db, std::int64_t id);
// The whole record for payroll users; {id, name, is_active} for the pickers of other staff.
nlohmann::json employee_json(const EmployeeRow& e, bool with_pay);
std::int64_t insert_employee(db::Connection& db, const EmployeeRow& e, const std::string& now);
void update_employee(db::Connection& db, const EmployeeRow& e);
bool matricule_taken(db::Connection& db, const std::string& matricule, std::int64_t except_id);
// The employee an account is linked to, if any.
std::optional<std::int64_t> employee_of_user(db::Connection& db, std::int64_t user_id);
bool user_exists(db::Connection& db, std::int64_t user_id);
// users.employee_id follows employees.user_id.
void set_user_employee(db::Connection& db, std::int64_t user_id, std::optional<std::int64_t> employee_id);
std::int64_t employee_count(db::Connection& db);

struct RubricRow {
  std::int64_t id = 0;
  std::string code;
  std::string label;
  RubricKind kind = RubricKind::Allowance;
  Money default_amount;  // hundredths of a per cent when is_percent
  bool is_percent = false;
  bool is_active = true;
};
std::vector<RubricRow> all_rubrics(db::Connection& db);
std::optional<RubricRow> load_rubric(db::Connection& db, std::int64_t id);
bool rubric_code_taken(db::Connection& db, const std::string& code);
std::int64_t insert_rubric(db::Connection& db, const RubricRow& r, const std::string& now);
nlohmann::json rubric_json(const RubricRow& r);

struct AssignmentRow {
  std::int64_t id = 0;
  std::int64_t employee_id = 0;
  RubricRow rubric;
  std::optional<Money> amount;
};
std::vector<AssignmentRow> employee_rubrics(db::Connection& db, std::int64_t employee_id);
std::optional<AssignmentRow> load_assignment(db::Connection& db, std::int64_t id);
bool assignment_exists(db::Connection& db, std::int64_t employee_id, std::int64_t rubric_id);
std::int64_t insert_assignment(db::Connection& db, std::int64_t employee_id, std::int64_t rubric_id,
                               std::optional<Money> amount);
void delete_assignment(db::Connection& db, std::int64_t id);
nlohmann::json assignment_json(const AssignmentRow& a);

struct BonusRow {
  std::int64_t id = 0;
  std::int64_t employee_id = 0;
  std::string bonus_date;
  Money amount;
  std::optional<std::string> reason;
  std::optional<BonusSource> source;
  std::optional<std::string> reference;
  std::optional<std::int64_t> payroll_item_id;
};
std::vector<BonusRow> list_bonuses(db::Connection& db, std::optional<std::int64_t> employee_id);
std::optional<BonusRow> load_bonus(db::Connection& db, std::int64_t id);
std::int64_t insert_bonus(db::Connection& db, const BonusRow& b, const std::string& now);
void delete_bonus(db::Connection& db, std::int64_t id);
nlohmann::json bonus_json(const BonusRow& b);
nlohmann::json bonus_balance_json(db::Connection& db, std::int64_t employee_id);

struct AttendanceRow {
  std::int64_t id = 0;
  std::int64_t employee_id = 0;
  std::string work_date;
  Quantity days;
  Money rate;
  std::optional<std::string> note;
  std::optional<std::int64_t> payroll_item_id;
};
std::vector<AttendanceRow> list_attendance(db::Connection& db, std::optional<std::int64_t> employee_id);
std::optional<AttendanceRow> load_attendance(db::Connection& db, std::int64_t id);
std::int64_t insert_attendance(db::Connection& db, const AttendanceRow& a, const std::string& now);
void delete_attendance(db::Connection& db, std::int64_t id);
nlohmann::json attendance_json(const AttendanceRow& a);

struct AdvanceRow {
  std::int64_t id = 0;
  std::int64_t employee_id = 0;
  std::string advance_date;
  Money amount;
  std::optional<std::string> reason;
  std::optional<std::int64_t> account_id;
  AdvanceStatus status = AdvanceStatus::Outstanding;
  std::optional<std::int64_t> payroll_item_id;
};
std::vector<AdvanceRow> list_advances(db::Connection& db, std::optional<std::int64_t> employee_id);
std::optional<AdvanceRow> load_advance(db::Connection& db, std::int64_t id);
std::int64_t insert_advance(db::Connection& db, const AdvanceRow& a, const std::string& now);
void set_advance_status(db::Connection& db, std::int64_t id, AdvanceStatus status,
                        std::optional<std::int64_t> payroll_item_id);
nlohmann::json advance_json(const AdvanceRow& a);

struct LineRow {
  LineKind kind = LineKind::Base;
  std::string label;
  Money amount;
};

struct ItemRow {
  std::int64_t id = 0;
  std::int64_t run_id = 0;
  std::int64_t employee_id = 0;
  std::string employee_name;
  Money base, allowances_total, bonuses_total, deductions_total, advances_deducted, net_paid;
  PayMethod pay_method = PayMethod::Cash;
  ItemStatus status = ItemStatus::Unpaid;
  std::optional<std::int64_t> account_id;
  std::optional<std::string> paid_at;
};

struct RunRow {
  std::int64_t id = 0;
  std::string period;
  std::optional<std::int64_t> store_id;
  RunStatus status = RunStatus::Draft;
  Money total_net, total_paid;
  std::vector<ItemRow> items;
};
std::vector<RunRow> list_runs(db::Connection& db);
std::optional<RunRow> load_run(db::Connection& db, std::int64_t id);
nlohmann::json run_json(const RunRow& r);
// A run of the period, not cancelled, whose scope meets the given one (all stores meets every store).
bool run_scope_taken(db::Connection& db, const std::string& period, std::optional<std::int64_t> store_id);
// Active employees of the scope (all stores when null), by name.
std::vector<EmployeeRow> run_employees(db::Connection& db, std::optional<std::int64_t> store_id);

// What a run takes from the active employees of its scope, read once for the whole run (a query
// each) and grouped by employee; each employee's rows keep their order. An employee with none of a
// kind has no entry for it.
struct RunSources {
  std::unordered_map<std::int64_t, std::vector<AttendanceRow>> attendance;  // unpaid, oldest first
  std::unordered_map<std::int64_t, std::vector<AssignmentRow>> rubrics;     // by rubric label
  std::unordered_map<std::int64_t, std::vector<BonusRow>> bonuses;          // unpaid, oldest first
  std::unordered_map<std::int64_t, std::vector<AdvanceRow>> advances;       // outstanding, oldest first
  // Employees already in a run of the period that is not cancelled.
  std::unordered_set<std::int64_t> in_period;
};
RunSources run_sources(db::Connection& db, std::optional<std::int64_t> store_id, const std::string& period);

std::int64_t insert_run(db::Connection& db, const std::string& period, std::optional<std::int64_t> store_id,
                        std::optional<std::int64_t> user, const std::string& now);

// The writes of a run's items, each statement prepared once for every item of the run.
class RunWriter {
 public:
  explicit RunWriter(db::Connection& db);
  // The item and its payslip lines, in their order; returns the item's id.
  std::int64_t insert_item(const ItemRow& item, const std::vector<LineRow>& lines);
  void attach_bonus(std::int64_t bonus_id, std::int64_t item_id);
  void attach_attendance(std::int64_t attendance_id, std::int64_t item_id);
  void deduct_advance(std::int64_t advance_id, std::int64_t item_id);

 private:
  db::Connection& db_;
  db::Statement item_, line_, bonus_, attendance_, advance_;
};
// What a cancelled run took goes back: bonuses and attendance unpaid, advances outstanding.
void release_run(db::Connection& db, std::int64_t run_id);
void set_run_status(db::Connection& db, std::int64_t run_id, RunStatus status);
// Totals and status from the items, written (a cancelled run stays as it is); returns the run as it now is.
RunRow refresh_run(db::Connection& db, std::int64_t run_id);
void set_item_paid(db::Connection& db, std::int64_t item_id, std::optional<std::int64_t> account_id,
                   const std::string& now);
std::vector<LineRow> item_lines(db::Connection& db, std::int64_t item_id);
std::optional<ItemRow> load_item(db::Connection& db, std::int64_t run_id, std::int64_t item_id);
nlohmann::json payslips_json(db::Connection& db, std::int64_t employee_id);

}  // namespace zelko::payroll
