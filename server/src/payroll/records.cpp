/*
 * Moves payroll data between the database, row structs and JSON: readers turn the current row of a
 * stepped statement into a struct, load and list functions run the queries, and the json functions
 * shape structs for the wire. A run is built from run_employees and run_sources, then insert_run
 * gives the id its items carry, RunWriter stores items and claims their sources, and refresh_run
 * derives totals and status. A null payroll_item_id marks a bonus or attendance day as free for a
 * run, and release_run frees it again. No function here opens a transaction, so grouping several
 * writes is up to the caller.
 */
#include "payroll/records.hpp"

#include "core/json.hpp"

namespace zelko::payroll {

namespace {

// Stops before any WHERE so that each query can add its own condition and order. read_employee
// looks columns up by name, so a field added there must be added here too.
constexpr const char* kEmployeeColumns =
    "SELECT id, name, matricule, role_label, phone, contract_type, cnss_number, base_salary, daily_rate,"
    " pay_method, pay_details, store_id, user_id, is_active, hire_date FROM employees";

// The values are positional and must follow the field order of EmployeeRow. An unknown contract
// code reads as Other and an unknown pay method as Cash, so the row still loads; passing it to
// update_employee then stores the fallback code.
EmployeeRow read_employee(const db::Statement& q) {
  return {q.get_int("id"),
          q.get_text("name"),
          q.get_optional_text("matricule"),
          q.get_optional_text("role_label"),
          q.get_optional_text("phone"),
          contract_of(q.get_text("contract_type")).value_or(Contract::Other),
          q.get_optional_text("cnss_number"),
          q.get_money("base_salary"),
          q.get_money("daily_rate"),
          pay_method_of(q.get_text("pay_method")).value_or(PayMethod::Cash),
          q.get_optional_text("pay_details"),
          q.get_optional_int("store_id"),
          q.get_optional_int("user_id"),
          q.get_bool("is_active"),
          q.get_optional_text("hire_date")};
}

// Also reads the rubric half of a joined assignment row, so that query has to expose the same
// column names.
RubricRow read_rubric(const db::Statement& q) {
  return {q.get_int("id"),
          q.get_text("code"),
          q.get_text("label"),
          rubric_kind_of(q.get_text("kind")).value_or(RubricKind::Allowance),
          q.get_money("default_amount"),
          q.get_bool("is_percent"),
          q.get_bool("is_active")};
}

BonusRow read_bonus(const db::Statement& q) {
  // A null source and an unrecognised code both end up as no source, the same as a bonus typed by
  // hand.
  const auto source = q.get_optional_text("source_type");
  return {q.get_int("id"),
          q.get_int("employee_id"),
          q.get_text("bonus_date"),
          q.get_money("amount"),
          q.get_optional_text("reason"),
          source ? bonus_source_of(*source) : std::nullopt,
          q.get_optional_text("reference"),
          q.get_optional_int("payroll_item_id")};
}

// Days are held in thousandths, so a stored 500 is half a day, while rate is money in hundredths.
AttendanceRow read_attendance(const db::Statement& q) {
  return {q.get_int("id"),
          q.get_int("employee_id"),
          q.get_text("work_date"),
          q.get_quantity("days"),
          q.get_money("rate"),
          q.get_optional_text("note"),
          q.get_optional_int("payroll_item_id")};
}

// An unknown status reads as Outstanding here, yet run_sources compares the stored text, so such a
// row is not offered to a run.
AdvanceRow read_advance(const db::Statement& q) {
  return {q.get_int("id"),
          q.get_int("employee_id"),
          q.get_text("advance_date"),
          q.get_money("amount"),
          q.get_optional_text("reason"),
          q.get_optional_int("account_id"),
          advance_status_of(q.get_text("status")).value_or(AdvanceStatus::Outstanding),
          q.get_optional_int("payroll_item_id")};
}

// The name comes from the item's own copy and not from employees, so a later rename does not
// change it. An unknown status reads as Unpaid, which keeps the item out of the paid total in
// refresh_run.
ItemRow read_item(const db::Statement& q) {
  return {q.get_int("id"),
          q.get_int("run_id"),
          q.get_int("employee_id"),
          q.get_text("employee_name"),
          q.get_money("base"),
          q.get_money("allowances_total"),
          q.get_money("bonuses_total"),
          q.get_money("deductions_total"),
          q.get_money("advances_deducted"),
          q.get_money("net_paid"),
          pay_method_of(q.get_text("pay_method")).value_or(PayMethod::Cash),
          item_status_of(q.get_text("status")).value_or(ItemStatus::Unpaid),
          q.get_optional_int("account_id"),
          q.get_optional_text("paid_at")};
}

constexpr const char* kItemColumns =
    "SELECT id, run_id, employee_id, employee_name, base, allowances_total, bonuses_total, deductions_total,"
    " advances_deducted, net_paid, pay_method, status, account_id, paid_at FROM payroll_items";

// The id settles the order of employees with equal names, so the items come back in the same order
// each time.
std::vector<ItemRow> run_items(db::Connection& db, std::int64_t run_id) {
  db::Statement q(db, std::string(kItemColumns) + " WHERE run_id = ? ORDER BY employee_name COLLATE NOCASE, id");
  q.bind(1, run_id);
  std::vector<ItemRow> out;
  while (q.step()) out.push_back(read_item(q));
  return out;
}

// Leaves items empty; list_runs and load_run fill them with a second query.
RunRow read_run(const db::Statement& q) {
  return {q.get_int("id"),
          q.get_text("period"),
          q.get_optional_int("store_id"),
          run_status_of(q.get_text("status")).value_or(RunStatus::Draft),
          q.get_money("total_net"),
          q.get_money("total_paid"),
          {}};
}

// The amount goes out as stored, without a sign for deductions and advances; the reader has to
// tell them by kind.
nlohmann::json line_json(const LineRow& l) {
  return {{"kind", code(l.kind)}, {"label", l.label}, {"amount", money_json(l.amount)}};
}

}  // namespace

// Inactive employees are included, unlike in run_employees.
std::vector<EmployeeRow> all_employees(db::Connection& db) {
  db::Statement q(db, std::string(kEmployeeColumns) + " ORDER BY name COLLATE NOCASE, id");
  std::vector<EmployeeRow> out;
  while (q.step()) out.push_back(read_employee(q));
  return out;
}

std::optional<EmployeeRow> load_employee(db::Connection& db, std::int64_t id) {
  db::Statement q(db, std::string(kEmployeeColumns) + " WHERE id = ?");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return read_employee(q);
}

// The query selects a constant because step already answers the question: true when a row was
// found.
bool employee_exists(db::Connection& db, std::int64_t id) {
  db::Statement q(db, "SELECT 1 FROM employees WHERE id = ?");
  q.bind(1, id);
  return q.step();
}

// Without with_pay the result stops at id, name and is_active, which keeps salary, phone, CNSS
// number and payment details out of the answer. Add any new sensitive field below that early
// return.
nlohmann::json employee_json(const EmployeeRow& e, bool with_pay) {
  nlohmann::json row = {{"id", std::to_string(e.id)}, {"name", e.name}, {"is_active", e.is_active}};
  if (!with_pay) return row;
  row["matricule"] = text_or_null(e.matricule);
  row["role_label"] = text_or_null(e.role_label);
  row["phone"] = text_or_null(e.phone);
  row["contract_type"] = code(e.contract_type);
  row["cnss_number"] = text_or_null(e.cnss_number);
  row["base_salary"] = money_json(e.base_salary);
  row["daily_rate"] = money_json(e.daily_rate);
  row["pay_method"] = code(e.pay_method);
  row["pay_details"] = text_or_null(e.pay_details);
  row["store_id"] = id_or_null(e.store_id);
  row["user_id"] = id_or_null(e.user_id);
  row["hire_date"] = text_or_null(e.hire_date);
  return row;
}

// e.id is ignored, since the database assigns the id that is returned. A matricule or user account
// already held by another employee breaks a unique index, while any number of employees may have
// neither.
std::int64_t insert_employee(db::Connection& db, const EmployeeRow& e, const std::string& now) {
  db::Statement(db,
                "INSERT INTO employees (name, matricule, role_label, phone, contract_type, cnss_number, base_salary,"
                " daily_rate, pay_method, pay_details, store_id, user_id, is_active, hire_date, created_at)"
                " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(e.name, e.matricule, e.role_label, e.phone, code(e.contract_type), e.cnss_number, e.base_salary,
                e.daily_rate, code(e.pay_method), e.pay_details, e.store_id, e.user_id, e.is_active, e.hire_date, now)
      .run();
  // Must be read before anything else is inserted on this connection, or it would give the id of
  // that later row.
  return db.last_insert_id();
}

// Overwrites every column it names, so pass a row that was loaded and then changed; a field left
// at its default would replace the stored value. hire_date and created_at are not in the list and
// keep what insert_employee wrote. An unknown id changes nothing.
void update_employee(db::Connection& db, const EmployeeRow& e) {
  db::Statement(db,
                "UPDATE employees SET name = ?, matricule = ?, role_label = ?, phone = ?, contract_type = ?,"
                " cnss_number = ?, base_salary = ?, daily_rate = ?, pay_method = ?, pay_details = ?, store_id = ?,"
                " user_id = ?, is_active = ? WHERE id = ?")
      .bind_all(e.name, e.matricule, e.role_label, e.phone, code(e.contract_type), e.cnss_number, e.base_salary,
                e.daily_rate, code(e.pay_method), e.pay_details, e.store_id, e.user_id, e.is_active, e.id)
      .run();
}

// except_id lets an employee who is being edited keep their own matricule. For a new employee,
// pass an id that no row has, and the whole table is checked. The comparison is case-sensitive.
bool matricule_taken(db::Connection& db, const std::string& matricule, std::int64_t except_id) {
  db::Statement q(db, "SELECT 1 FROM employees WHERE matricule = ? AND id <> ?");
  q.bind_all(matricule, except_id);
  return q.step();
}

// The unique index on user_id means that at most one row can match.
std::optional<std::int64_t> employee_of_user(db::Connection& db, std::int64_t user_id) {
  db::Statement q(db, "SELECT id FROM employees WHERE user_id = ?");
  q.bind(1, user_id);
  if (!q.step()) return std::nullopt;
  return q.get_int("id");
}

bool user_exists(db::Connection& db, std::int64_t user_id) {
  db::Statement q(db, "SELECT 1 FROM users WHERE id = ?");
  q.bind(1, user_id);
  return q.step();
}

// The link is held twice, in users.employee_id and in employees.user_id, and this writes the users
// side alone; the caller has to keep the other in step. The id is stored there as decimal text, so
// 42 becomes "42", and no employee clears the link.
void set_user_employee(db::Connection& db, std::int64_t user_id, std::optional<std::int64_t> employee_id) {
  std::optional<std::string> text;
  if (employee_id) text = std::to_string(*employee_id);
  db::Statement(db, "UPDATE users SET employee_id = ? WHERE id = ?").bind_all(text, user_id).run();
}

std::int64_t employee_count(db::Connection& db) {
  db::Statement q(db, "SELECT COUNT(*) AS n FROM employees");
  // COUNT gives one row even for an empty table, so the result of step needs no check.
  q.step();
  return q.get_int("n");
}

// Retired rubrics are listed too, with is_active to tell them apart.
std::vector<RubricRow> all_rubrics(db::Connection& db) {
  db::Statement q(db,
                  "SELECT id, code, label, kind, default_amount, is_percent, is_active FROM pay_rubrics"
                  " ORDER BY code, id");
  std::vector<RubricRow> out;
  while (q.step()) out.push_back(read_rubric(q));
  return out;
}

std::optional<RubricRow> load_rubric(db::Connection& db, std::int64_t id) {
  db::Statement q(db,
                  "SELECT id, code, label, kind, default_amount, is_percent, is_active FROM pay_rubrics WHERE id = ?");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return read_rubric(q);
}

// Inactive rubrics count as well, because the UNIQUE on code covers the whole table. The parameter
// hides the code() functions inside this body.
bool rubric_code_taken(db::Connection& db, const std::string& code) {
  db::Statement q(db, "SELECT 1 FROM pay_rubrics WHERE code = ?");
  q.bind(1, code);
  return q.step();
}

// default_amount is written the same way for both meanings: 5.00 with is_percent set is 5 per
// cent, and without it an amount of 5.00.
std::int64_t insert_rubric(db::Connection& db, const RubricRow& r, const std::string& now) {
  db::Statement(db,
                "INSERT INTO pay_rubrics (code, label, kind, default_amount, is_percent, is_active, created_at)"
                " VALUES (?, ?, ?, ?, ?, ?, ?)")
      .bind_all(r.code, r.label, code(r.kind), r.default_amount, r.is_percent, r.is_active, now)
      .run();
  return db.last_insert_id();
}

// A percentage also passes through money_json, so a client must look at is_percent before showing
// default_amount as money.
nlohmann::json rubric_json(const RubricRow& r) {
  return {{"id", std::to_string(r.id)},
          {"code", r.code},
          {"label", r.label},
          {"kind", code(r.kind)},
          {"default_amount", money_json(r.default_amount)},
          {"is_percent", r.is_percent},
          {"is_active", r.is_active}};
}

namespace {

// Both tables have an id, so the assignment's is renamed and the rubric's keeps the plain name
// that read_rubric asks for.
constexpr const char* kAssignmentColumns =
    "SELECT a.id AS assignment_id, a.employee_id, a.amount, r.id, r.code, r.label, r.kind, r.default_amount,"
    " r.is_percent, r.is_active FROM employee_rubrics a JOIN pay_rubrics r ON r.id = a.rubric_id";

// A null amount stays empty here and the rubric's default is not filled in; whoever computes the
// pay has to choose between a.amount and a.rubric.default_amount.
AssignmentRow read_assignment(const db::Statement& q) {
  return {q.get_int("assignment_id"), q.get_int("employee_id"), read_rubric(q), q.get_optional_money("amount")};
}

}  // namespace

// Assignments of inactive rubrics are returned as well; the nested rubric carries is_active for
// callers that must skip them.
std::vector<AssignmentRow> employee_rubrics(db::Connection& db, std::int64_t employee_id) {
  db::Statement q(db, std::string(kAssignmentColumns) + " WHERE a.employee_id = ? ORDER BY r.label, a.id");
  q.bind(1, employee_id);
  std::vector<AssignmentRow> out;
  while (q.step()) out.push_back(read_assignment(q));
  return out;
}

std::optional<AssignmentRow> load_assignment(db::Connection& db, std::int64_t id) {
  db::Statement q(db, std::string(kAssignmentColumns) + " WHERE a.id = ?");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return read_assignment(q);
}

// Mirrors the UNIQUE pair of the table, so a caller can refuse a second assignment before the
// insert fails on it.
bool assignment_exists(db::Connection& db, std::int64_t employee_id, std::int64_t rubric_id) {
  db::Statement q(db, "SELECT 1 FROM employee_rubrics WHERE employee_id = ? AND rubric_id = ?");
  q.bind_all(employee_id, rubric_id);
  return q.step();
}

// No amount and an amount of zero are different: the first keeps following the rubric's default
// when that changes, the second fixes the employee at zero.
std::int64_t insert_assignment(db::Connection& db, std::int64_t employee_id, std::int64_t rubric_id,
                               std::optional<Money> amount) {
  db::Statement(db, "INSERT INTO employee_rubrics (employee_id, rubric_id, amount) VALUES (?, ?, ?)")
      .bind_all(employee_id, rubric_id, amount)
      .run();
  return db.last_insert_id();
}

// Payslips already made are not affected, since their lines hold copied labels and amounts and no
// reference to the assignment.
void delete_assignment(db::Connection& db, std::int64_t id) {
  db::Statement(db, "DELETE FROM employee_rubrics WHERE id = ?").bind(1, id).run();
}

// A null amount tells the client that the rubric's default applies; the default itself is not part
// of this object.
nlohmann::json assignment_json(const AssignmentRow& a) {
  return {{"id", std::to_string(a.id)},        {"rubric_id", std::to_string(a.rubric.id)},
          {"rubric_label", a.rubric.label},    {"rubric_kind", code(a.rubric.kind)},
          {"amount", money_or_null(a.amount)}, {"is_percent", a.rubric.is_percent}};
}

namespace {
constexpr const char* kBonusColumns =
    "SELECT id, employee_id, bonus_date, amount, reason, source_type, reference, payroll_item_id FROM bonuses";
constexpr const char* kAttendanceColumns =
    "SELECT id, employee_id, work_date, days, rate, note, payroll_item_id FROM attendance";
constexpr const char* kAdvanceColumns =
    "SELECT id, employee_id, advance_date, amount, reason, account_id, status, payroll_item_id FROM salary_advances";

// The SQL must have one placeholder when employee_id is set and none when it is empty. Giving the
// same optional to by_employee and to this function keeps the two in agreement.
template <class Row, class Read>
std::vector<Row> rows_of(db::Connection& db, const std::string& sql, std::optional<std::int64_t> employee_id,
                         Read read) {
  db::Statement q(db, sql);
  if (employee_id) q.bind(1, *employee_id);
  std::vector<Row> out;
  while (q.step()) out.push_back(read(q));
  return out;
}

// For an employee the bonus query ends in " WHERE employee_id = ? ORDER BY bonus_date DESC, id
// DESC"; without one the WHERE part drops out. columns and order are pasted into the SQL, so they
// must be constants of this file and never text from a request.
std::string by_employee(const char* columns, std::optional<std::int64_t> employee_id, const char* order) {
  return std::string(columns) + (employee_id ? " WHERE employee_id = ?" : "") + " ORDER BY " + order;
}
}  // namespace

// Newest first, with the id deciding between bonuses of the same day. No employee means the
// bonuses of everyone.
std::vector<BonusRow> list_bonuses(db::Connection& db, std::optional<std::int64_t> employee_id) {
  return rows_of<BonusRow>(db, by_employee(kBonusColumns, employee_id, "bonus_date DESC, id DESC"), employee_id,
                           read_bonus);
}

std::optional<BonusRow> load_bonus(db::Connection& db, std::int64_t id) {
  db::Statement q(db, std::string(kBonusColumns) + " WHERE id = ?");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return read_bonus(q);
}

// payroll_item_id is not written even if b carries one, so a new bonus starts unclaimed and
// run_sources can pick it up.
std::int64_t insert_bonus(db::Connection& db, const BonusRow& b, const std::string& now) {
  std::optional<std::string> source;
  if (b.source) source = std::string(code(*b.source));
  db::Statement(db,
                "INSERT INTO bonuses (employee_id, bonus_date, amount, reason, source_type, reference, created_at)"
                " VALUES (?, ?, ?, ?, ?, ?, ?)")
      .bind_all(b.employee_id, b.bonus_date, b.amount, b.reason, source, b.reference, now)
      .run();
  return db.last_insert_id();
}

// Does not look at payroll_item_id; a caller that must keep bonuses already on a payslip has to
// check it through load_bonus first.
void delete_bonus(db::Connection& db, std::int64_t id) {
  db::Statement(db, "DELETE FROM bonuses WHERE id = ?").bind(1, id).run();
}

nlohmann::json bonus_json(const BonusRow& b) {
  return {{"id", std::to_string(b.id)},
          {"employee_id", std::to_string(b.employee_id)},
          {"bonus_date", b.bonus_date},
          {"amount", money_json(b.amount)},
          {"reason", text_or_null(b.reason)},
          {"source_type", b.source ? nlohmann::json(code(*b.source)) : nlohmann::json()},
          {"reference", text_or_null(b.reference)},
          {"payroll_item_id", id_or_null(b.payroll_item_id)}};
}

// Paid here means claimed by a payroll item, even while that item is itself still unpaid. With
// free bonuses of 100 and 50 and a claimed one of 30, the result is 150 over 2 unpaid and 30 over
// 1 paid. An employee without bonuses gets zero counts.
nlohmann::json bonus_balance_json(db::Connection& db, std::int64_t employee_id) {
  MoneyTotal unpaid, paid;
  std::int64_t unpaid_count = 0, paid_count = 0;
  db::Statement q(db, "SELECT amount, payroll_item_id FROM bonuses WHERE employee_id = ?");
  q.bind(1, employee_id);
  while (q.step()) {
    if (q.is_null("payroll_item_id")) {
      unpaid.add(q.get_money("amount"));
      ++unpaid_count;
    } else {
      paid.add(q.get_money("amount"));
      ++paid_count;
    }
  }
  return {{"unpaid_total", unpaid.to_string()},
          {"unpaid_count", unpaid_count},
          {"paid_total", paid.to_string()},
          {"paid_count", paid_count}};
}

std::vector<AttendanceRow> list_attendance(db::Connection& db, std::optional<std::int64_t> employee_id) {
  return rows_of<AttendanceRow>(db, by_employee(kAttendanceColumns, employee_id, "work_date DESC, id DESC"),
                                employee_id, read_attendance);
}

std::optional<AttendanceRow> load_attendance(db::Connection& db, std::int64_t id) {
  db::Statement q(db, std::string(kAttendanceColumns) + " WHERE id = ?");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return read_attendance(q);
}

// The rate is stored with the day, so raising the employee's daily_rate later does not change days
// already recorded.
std::int64_t insert_attendance(db::Connection& db, const AttendanceRow& a, const std::string& now) {
  db::Statement(
      db, "INSERT INTO attendance (employee_id, work_date, days, rate, note, created_at) VALUES (?, ?, ?, ?, ?, ?)")
      .bind_all(a.employee_id, a.work_date, a.days, a.rate, a.note, now)
      .run();
  return db.last_insert_id();
}

// As with bonuses, whether a claimed day may go is for the caller to decide.
void delete_attendance(db::Connection& db, std::int64_t id) {
  db::Statement(db, "DELETE FROM attendance WHERE id = ?").bind(1, id).run();
}

// days goes out as text made by to_string, not as the raw count of thousandths.
nlohmann::json attendance_json(const AttendanceRow& a) {
  return {{"id", std::to_string(a.id)},
          {"employee_id", std::to_string(a.employee_id)},
          {"work_date", a.work_date},
          {"days", a.days.to_string()},
          {"rate", money_json(a.rate)},
          {"note", text_or_null(a.note)},
          {"payroll_item_id", id_or_null(a.payroll_item_id)}};
}

std::vector<AdvanceRow> list_advances(db::Connection& db, std::optional<std::int64_t> employee_id) {
  return rows_of<AdvanceRow>(db, by_employee(kAdvanceColumns, employee_id, "advance_date DESC, id DESC"), employee_id,
                             read_advance);
}

std::optional<AdvanceRow> load_advance(db::Connection& db, std::int64_t id) {
  db::Statement q(db, std::string(kAdvanceColumns) + " WHERE id = ?");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return read_advance(q);
}

// The status is taken from the row, but the link to an item is not: deduct_advance or
// set_advance_status sets that later.
std::int64_t insert_advance(db::Connection& db, const AdvanceRow& a, const std::string& now) {
  db::Statement(db,
                "INSERT INTO salary_advances (employee_id, advance_date, amount, reason, account_id, status,"
                " created_at) VALUES (?, ?, ?, ?, ?, ?, ?)")
      .bind_all(a.employee_id, a.advance_date, a.amount, a.reason, a.account_id, code(a.status), now)
      .run();
  return db.last_insert_id();
}

// Writes both columns each time, so calling it without an item also clears an existing link. To
// change the status alone, pass the current payroll_item_id again.
void set_advance_status(db::Connection& db, std::int64_t id, AdvanceStatus status,
                        std::optional<std::int64_t> payroll_item_id) {
  db::Statement(db, "UPDATE salary_advances SET status = ?, payroll_item_id = ? WHERE id = ?")
      .bind_all(code(status), payroll_item_id, id)
      .run();
}

// Leaves out payroll_item_id; the status is what shows a client that the advance was deducted.
nlohmann::json advance_json(const AdvanceRow& a) {
  return {{"id", std::to_string(a.id)},       {"employee_id", std::to_string(a.employee_id)},
          {"advance_date", a.advance_date},   {"amount", money_json(a.amount)},
          {"reason", text_or_null(a.reason)}, {"account_id", id_or_null(a.account_id)},
          {"status", code(a.status)}};
}

std::vector<RunRow> list_runs(db::Connection& db) {
  db::Statement q(db,
                  "SELECT id, period, store_id, status, total_net, total_paid FROM payroll_runs"
                  " ORDER BY period DESC, id DESC");
  std::vector<RunRow> out;
  while (q.step()) out.push_back(read_run(q));
  // Ends the read of the runs before run_items queries the same connection, once for each run.
  q.reset();
  for (auto& r : out) r.items = run_items(db, r.id);
  return out;
}

// The returned run is complete, items included, which refresh_run depends on for its sums.
std::optional<RunRow> load_run(db::Connection& db, std::int64_t id) {
  db::Statement q(db, "SELECT id, period, store_id, status, total_net, total_paid FROM payroll_runs WHERE id = ?");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  auto run = read_run(q);
  run.items = run_items(db, id);
  return run;
}

// An item's account_id is not sent, and a run without items gives an empty array, not null.
nlohmann::json run_json(const RunRow& r) {
  nlohmann::json items = nlohmann::json::array();
  for (const auto& i : r.items)
    items.push_back({{"id", std::to_string(i.id)},
                     {"employee_id", std::to_string(i.employee_id)},
                     {"employee_name", i.employee_name},
                     {"base", money_json(i.base)},
                     {"allowances_total", money_json(i.allowances_total)},
                     {"bonuses_total", money_json(i.bonuses_total)},
                     {"deductions_total", money_json(i.deductions_total)},
                     {"advances_deducted", money_json(i.advances_deducted)},
                     {"net_paid", money_json(i.net_paid)},
                     {"pay_method", code(i.pay_method)},
                     {"status", code(i.status)},
                     {"paid_at", text_or_null(i.paid_at)}});
  return {{"id", std::to_string(r.id)},
          {"period", r.period},
          {"store_id", id_or_null(r.store_id)},
          {"status", code(r.status)},
          {"total_net", money_json(r.total_net)},
          {"total_paid", money_json(r.total_paid)},
          {"items", std::move(items)}};
}

// A run without a store covers all stores, so it clashes with any other run of its period. If
// store 3 has a run for 2024-05, then store 3 and "all stores" are taken for that month while
// store 4 is free. Cancelled runs do not count, so a period can be run again after a cancellation.
bool run_scope_taken(db::Connection& db, const std::string& period, std::optional<std::int64_t> store_id) {
  db::Statement q(db,
                  "SELECT 1 FROM payroll_runs WHERE period = ?1 AND status <> ?2"
                  " AND (store_id IS NULL OR ?3 IS NULL OR store_id = ?3)");
  q.bind_all(period, code(RunStatus::Cancelled), store_id);
  return q.step();
}

// Without a store every active employee is returned, also those assigned to none. With a store,
// employees whose store_id is null drop out, because comparing null is never true in SQL. The
// filter must stay in line with kInRunScope, or run_sources would gather rows for different
// people.
std::vector<EmployeeRow> run_employees(db::Connection& db, std::optional<std::int64_t> store_id) {
  db::Statement q(db, std::string(kEmployeeColumns) +
                          " WHERE is_active = 1 AND (?1 IS NULL OR store_id = ?1) ORDER BY name COLLATE NOCASE, id");
  q.bind(1, store_id);
  std::vector<EmployeeRow> out;
  while (q.step()) out.push_back(read_employee(q));
  return out;
}

namespace {

// The active employees of a run's scope, the store bound as ?1.
constexpr const char* kInRunScope =
    "employee_id IN (SELECT e.id FROM employees e WHERE e.is_active = 1 AND (?1 IS NULL OR e.store_id = ?1))";

// Collects rows per employee while keeping the SQL order inside each list. An employee without
// rows has no key at all, so look them up with find and treat a miss as empty. Row needs an
// employee_id member.
template <class Row, class Read, class... Args>
std::unordered_map<std::int64_t, std::vector<Row>> grouped(db::Connection& db, const std::string& sql, Read read,
                                                           const Args&... args) {
  db::Statement q(db, sql);
  q.bind_all(args...);
  std::unordered_map<std::int64_t, std::vector<Row>> out;
  while (q.step()) {
    auto row = read(q);
    out[row.employee_id].push_back(std::move(row));
  }
  return out;
}

}  // namespace

// Gathers what a run needs for its whole scope in five queries, instead of querying again for each
// employee. Bonuses, attendance and advances are not limited to the period: whatever is still open
// is taken, so a day missed last month comes along in this one.
RunSources run_sources(db::Connection& db, std::optional<std::int64_t> store_id, const std::string& period) {
  RunSources s;
  s.attendance = grouped<AttendanceRow>(db,
                                        std::string(kAttendanceColumns) + " WHERE payroll_item_id IS NULL AND " +
                                            kInRunScope + " ORDER BY employee_id, work_date, id",
                                        read_attendance, store_id);
  // The prefix "a." joins the first word of kInRunScope and makes a.employee_id, so that constant
  // has to begin with the column name.
  s.rubrics = grouped<AssignmentRow>(
      db, std::string(kAssignmentColumns) + " WHERE a." + kInRunScope + " ORDER BY a.employee_id, r.label, a.id",
      read_assignment, store_id);
  s.bonuses = grouped<BonusRow>(db,
                                std::string(kBonusColumns) + " WHERE payroll_item_id IS NULL AND " + kInRunScope +
                                    " ORDER BY employee_id, bonus_date, id",
                                read_bonus, store_id);
  // The numbered parameters are bound by number, not by their place in the text: ?1 is the store
  // inside kInRunScope and ?2 the status.
  s.advances = grouped<AdvanceRow>(db,
                                   std::string(kAdvanceColumns) + " WHERE status = ?2 AND " + kInRunScope +
                                       " ORDER BY employee_id, advance_date, id",
                                   read_advance, store_id, code(AdvanceStatus::Outstanding));
  // Finds everyone who already has an item in a live run of this period, in whatever store, so an
  // employee who changed store can be kept from being paid twice. The store filter is left out on
  // purpose of that check.
  db::Statement q(db,
                  "SELECT DISTINCT i.employee_id FROM payroll_items i JOIN payroll_runs r ON r.id = i.run_id"
                  " WHERE r.period = ? AND r.status <> ?");
  q.bind_all(period, code(RunStatus::Cancelled));
  while (q.step()) s.in_period.insert(q.get_int("employee_id"));
  return s;
}

// A new run is a Draft, and its totals stay at the column default of zero until refresh_run sums
// the items.
std::int64_t insert_run(db::Connection& db, const std::string& period, std::optional<std::int64_t> store_id,
                        std::optional<std::int64_t> user, const std::string& now) {
  db::Statement(db,
                "INSERT INTO payroll_runs (period, store_id, status, created_by, created_at) VALUES (?, ?, ?, ?, ?)")
      .bind_all(period, store_id, code(RunStatus::Draft), user, now)
      .run();
  return db.last_insert_id();
}

// Prepares the five statements once and reuses them for every employee of a run. They belong to
// the connection, so the writer must not outlive it.
RunWriter::RunWriter(db::Connection& db)
    : db_(db),
      item_(db,
            "INSERT INTO payroll_items (run_id, employee_id, employee_name, base, allowances_total, bonuses_total,"
            " deductions_total, advances_deducted, net_paid, pay_method, status)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
      line_(db, "INSERT INTO payslip_lines (item_id, position, kind, label, amount) VALUES (?, ?, ?, ?, ?)"),
      bonus_(db, "UPDATE bonuses SET payroll_item_id = ? WHERE id = ?"),
      attendance_(db, "UPDATE attendance SET payroll_item_id = ? WHERE id = ?"),
      advance_(db, "UPDATE salary_advances SET status = ?, payroll_item_id = ? WHERE id = ?") {}

// Stores the item and then its lines, and returns the item id that the attach and deduct methods
// need. Lines are numbered from 0 in the order given, which is the order item_lines reads them
// back in.
std::int64_t RunWriter::insert_item(const ItemRow& i, const std::vector<LineRow>& lines) {
  item_.bind_all(i.run_id, i.employee_id, i.employee_name, i.base, i.allowances_total, i.bonuses_total,
                 i.deductions_total, i.advances_deducted, i.net_paid, code(i.pay_method), code(i.status));
  item_.run();
  // SQLite refuses new bindings on a statement that has been stepped and not reset, so the next
  // employee would fail without this.
  item_.reset();
  // Taken before the lines go in, since each line insert moves the connection's last id.
  const auto id = db_.last_insert_id();
  int position = 0;
  for (const auto& l : lines) {
    line_.bind_all(id, position++, code(l.kind), l.label, l.amount);
    line_.run();
    line_.reset();
  }
  return id;
}

// Once the item id is set, run_sources no longer offers the bonus. An earlier link would be
// overwritten without a check, so pass bonuses that are still free.
void RunWriter::attach_bonus(std::int64_t bonus_id, std::int64_t item_id) {
  bonus_.bind_all(item_id, bonus_id);
  bonus_.run();
  bonus_.reset();
}

// Claims the day in the same way as a bonus; both ids are plain integers, so mind their order in
// the call.
void RunWriter::attach_attendance(std::int64_t attendance_id, std::int64_t item_id) {
  attendance_.bind_all(item_id, attendance_id);
  attendance_.run();
  attendance_.reset();
}

// Status and link change in one statement: the status takes the advance out of later runs, and the
// link lets release_run find it again. The advance is settled as a whole, as the table keeps no
// remaining amount.
void RunWriter::deduct_advance(std::int64_t advance_id, std::int64_t item_id) {
  advance_.bind_all(code(AdvanceStatus::Deducted), item_id, advance_id);
  advance_.run();
  advance_.reset();
}

// Hands everything a run has claimed back to later runs. The sources are found through the run's
// items, so those rows must still exist when this is called. Items, payslip lines and the status
// of the run are left alone; set_run_status records the cancellation.
void release_run(db::Connection& db, std::int64_t run_id) {
  const char* items = "(SELECT id FROM payroll_items WHERE run_id = ?)";
  db::Statement(db, std::string("UPDATE bonuses SET payroll_item_id = NULL WHERE payroll_item_id IN ") + items)
      .bind(1, run_id)
      .run();
  db::Statement(db, std::string("UPDATE attendance SET payroll_item_id = NULL WHERE payroll_item_id IN ") + items)
      .bind(1, run_id)
      .run();
  // An advance is held back by its status as well as its link, so both are restored. The status
  // placeholder comes first, then the run id.
  db::Statement(db, std::string("UPDATE salary_advances SET status = ?, payroll_item_id = NULL"
                                " WHERE payroll_item_id IN (SELECT id FROM payroll_items WHERE run_id = ?)"))
      .bind_all(code(AdvanceStatus::Outstanding), run_id)
      .run();
}

// Sets a status directly, as needed for Cancelled, which refresh_run never works out from the
// items.
void set_run_status(db::Connection& db, std::int64_t run_id, RunStatus status) {
  db::Statement(db, "UPDATE payroll_runs SET status = ? WHERE id = ?").bind_all(code(status), run_id).run();
}

// Recomputes totals and status from the stored items, so call it after adding items or marking one
// paid. The run must exist, because the loaded value is used without a check. With items of 100
// paid and 200 unpaid, total_net is 300, total_paid is 100 and the status is PartiallyPaid.
RunRow refresh_run(db::Connection& db, std::int64_t run_id) {
  auto run = *load_run(db, run_id);
  // Without this return, a cancelled run would get its status worked out from its items and come
  // back to life.
  if (run.status == RunStatus::Cancelled) return run;
  MoneyTotal net, paid;
  std::size_t paid_count = 0;
  for (const auto& i : run.items) {
    net.add(i.net_paid);
    if (i.status == ItemStatus::Paid) {
      ++paid_count;
      paid.add(i.net_paid);
    }
  }
  // Every item was checked below the cap, and a run holds far fewer than the cap allows.
  run.total_net = net.money().value();
  run.total_paid = paid.money().value();
  run.status = RunStatus::Draft;
  // The test for more than zero matters for a run without items: 0 equals 0, so the comparison
  // alone would call it Paid, while this leaves it a Draft.
  if (paid_count > 0) run.status = paid_count == run.items.size() ? RunStatus::Paid : RunStatus::PartiallyPaid;
  db::Statement(db, "UPDATE payroll_runs SET total_net = ?, total_paid = ?, status = ? WHERE id = ?")
      .bind_all(run.total_net, run.total_paid, code(run.status), run_id)
      .run();
  return run;
}

// Touches the item alone; the run's total_paid and status are stale until refresh_run is called.
// The account may be empty, and paying again would replace the earlier account and time.
void set_item_paid(db::Connection& db, std::int64_t item_id, std::optional<std::int64_t> account_id,
                   const std::string& now) {
  db::Statement(db, "UPDATE payroll_items SET status = ?, account_id = ?, paid_at = ? WHERE id = ?")
      .bind_all(code(ItemStatus::Paid), account_id, now, item_id)
      .run();
}

// Returns the lines in the order insert_item numbered them. An unknown kind reads as Allowance,
// which the payslip prints without a minus sign.
std::vector<LineRow> item_lines(db::Connection& db, std::int64_t item_id) {
  db::Statement q(db, "SELECT kind, label, amount FROM payslip_lines WHERE item_id = ? ORDER BY position, id");
  q.bind(1, item_id);
  std::vector<LineRow> out;
  while (q.step())
    out.push_back(
        {line_kind_of(q.get_text("kind")).value_or(LineKind::Allowance), q.get_text("label"), q.get_money("amount")});
  return out;
}

// Asks for both ids, so an item that belongs to another run counts as not found.
std::optional<ItemRow> load_item(db::Connection& db, std::int64_t run_id, std::int64_t item_id) {
  db::Statement q(db, std::string(kItemColumns) + " WHERE run_id = ? AND id = ?");
  q.bind_all(run_id, item_id);
  if (!q.step()) return std::nullopt;
  return read_item(q);
}

// Lists an employee's payslips with their lines, latest period first. Items of cancelled runs are
// included, and run_status lets the client tell them apart. Both statuses are passed on as stored
// text, without going through the enums.
nlohmann::json payslips_json(db::Connection& db, std::int64_t employee_id) {
  db::Statement q(db,
                  "SELECT i.id, r.period, i.base, i.bonuses_total, i.net_paid, i.status, i.paid_at,"
                  " r.status AS run_status FROM payroll_items i JOIN payroll_runs r ON r.id = i.run_id"
                  " WHERE i.employee_id = ? ORDER BY r.period DESC, i.id DESC");
  q.bind(1, employee_id);
  // rows and ids grow together, so index k means the same payslip in both; the numeric id is kept
  // because the JSON holds it as text.
  std::vector<nlohmann::json> rows;
  std::vector<std::int64_t> ids;
  while (q.step()) {
    ids.push_back(q.get_int("id"));
    rows.push_back({{"id", std::to_string(q.get_int("id"))},
                    {"period", q.get_text("period")},
                    {"base", money_json(q.get_money("base"))},
                    {"bonuses_total", money_json(q.get_money("bonuses_total"))},
                    {"net_paid", money_json(q.get_money("net_paid"))},
                    {"status", q.get_text("status")},
                    {"paid_at", text_or_null(q.get_optional_text("paid_at"))},
                    {"run_status", q.get_text("run_status")}});
  }
  // Closes this read before item_lines runs its own query for each payslip.
  q.reset();
  nlohmann::json out = nlohmann::json::array();
  for (std::size_t k = 0; k < rows.size(); ++k) {
    nlohmann::json lines = nlohmann::json::array();
    for (const auto& l : item_lines(db, ids[k])) lines.push_back(line_json(l));
    rows[k]["lines"] = std::move(lines);
    // The row is moved out, so its lines have to be attached before this.
    out.push_back(std::move(rows[k]));
  }
  return out;
}

}  // namespace zelko::payroll
