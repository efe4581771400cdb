#pragma once

// Payroll's business operations, on the caller's connection (its transaction).

#include "core/money.hpp"
#include "core/result.hpp"
#include "db/database.hpp"
#include "payroll/kinds.hpp"
#include "payroll/records.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace zelko::payroll {

// The permission of every payroll call but the employee pickers.
inline constexpr const char* kPayrollRight = "payroll.manage";

// Each key is absent when not sent; an inner nullopt clears the field.
struct EmployeeFields {
  std::optional<std::string> name;
  std::optional<std::optional<std::string>> matricule, role_label, phone, cnss_number, pay_details;
  std::optional<Contract> contract_type;
  std::optional<PayMethod> pay_method;
  std::optional<Money> base_salary, daily_rate;
  std::optional<std::optional<std::int64_t>> store_id, user_id;
  std::optional<bool> is_active;
};
Result<EmployeeFields> read_employee_fields(const nlohmann::json& body);
Result<EmployeeRow> find_employee(db::Connection& db, std::string_view id_text);
Result<EmployeeRow> create_employee(db::Connection& db, const EmployeeFields& fields, const std::string& now);
Result<EmployeeRow> update_employee(db::Connection& db, std::int64_t id, const EmployeeFields& fields);

Result<RubricRow> read_rubric(const nlohmann::json& body);
Status create_rubric(db::Connection& db, const RubricRow& rubric, const std::string& now);
// Adds the default rubrics that are missing, by code.
void seed_default_rubrics(db::Connection& db, const std::string& now);
Status assign_rubric(db::Connection& db, std::int64_t employee_id, const nlohmann::json& body);
Status remove_assignment(db::Connection& db, std::string_view id_text);

Status add_bonus(db::Connection& db, std::int64_t employee_id, const nlohmann::json& body, const std::string& now);
// A bonus earned per piece by another family: amount = quantity × rate. An amount that rounds to 0
// (a rate of 0) records nothing and gives no id.
struct PieceBonus {
  std::int64_t employee_id = 0;
  BonusSource source = BonusSource::Production;
  Quantity quantity;
  Money rate;
  std::optional<std::string> reference;
};
Result<std::optional<std::int64_t>> add_piece_bonus(db::Connection& db, const PieceBonus& bonus,
                                                    const std::string& now);
// Whether a pay run has taken the bonus (one deleted meanwhile has not been taken).
bool bonus_taken(db::Connection& db, std::int64_t bonus_id);
// Takes back a bonus another family gave: gone once no pay run has taken it (a bonus already
// deleted counts as done); one a run has taken stays, a 409.
Status withdraw_bonus(db::Connection& db, std::int64_t bonus_id);
Status delete_bonus(db::Connection& db, std::string_view id_text);

Status add_attendance(db::Connection& db, std::int64_t employee_id, const nlohmann::json& body, const std::string& now);
Status delete_attendance(db::Connection& db, std::string_view id_text);

Status add_advance(db::Connection& db, std::int64_t employee_id, const nlohmann::json& body,
                   std::optional<std::int64_t> user, const std::string& now);
Status cancel_advance(db::Connection& db, std::string_view id_text, std::optional<std::int64_t> user,
                      const std::string& now);

Result<RunRow> find_run(db::Connection& db, std::string_view id_text);
Result<RunRow> generate_run(db::Connection& db, const nlohmann::json& body, std::optional<std::int64_t> user,
                            const std::string& now);
Status cancel_run(db::Connection& db, std::string_view id_text);
Result<RunRow> pay_item(db::Connection& db, std::string_view run_id, std::string_view item_id,
                        const nlohmann::json& body, std::optional<std::int64_t> user, const std::string& now);
Result<RunRow> pay_rest(db::Connection& db, std::string_view run_id, const nlohmann::json& body,
                        std::optional<std::int64_t> user, const std::string& now);
Result<std::string> payslip_pdf(db::Connection& db, std::string_view run_id, std::string_view item_id);

}  // namespace zelko::payroll
