#pragma once

#include "core/money.hpp"
#include "core/result.hpp"
#include "customers/records.hpp"
#include "customers/rules.hpp"
#include "db/database.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelko::customers {

// The refusal of a call that changes a ceiling, a code or a balance without `customers.credit`.
Error credit_right_refusal();

// The fields of a customer a body gives; absent keys stay nullopt (a PATCH changes only those).
struct CustomerFields {
  std::optional<std::string> full_name;
  std::optional<std::string> phone;
  std::optional<std::optional<std::string>> contact_name;
  std::optional<std::optional<std::string>> email;
  std::optional<std::optional<std::string>> address;
  std::optional<std::string> customer_type;
  std::optional<std::int64_t> discount_rate;  // hundredths of a per cent
  std::optional<Money> credit_limit;
  std::optional<std::int64_t> payment_terms_days;
  std::optional<bool> whatsapp_opt_in;
  std::optional<bool> is_active;
  std::optional<std::optional<std::int64_t>> recruited_by_employee_id;
};
// Every field checked at once: a French 422 naming each field refused.
Result<CustomerFields> read_customer_fields(const nlohmann::json& body);

Result<CustomerRow> find_customer(db::Connection& db, std::string_view id_text);
// Name and phone required; retail, rate 0, no ceiling, no terms, active, no WhatsApp, no code by default.
Result<CustomerRow> create_customer(db::Connection& db, const CustomerFields& fields, const std::string& now,
                                    std::optional<std::string> code = std::nullopt, std::int64_t loyalty_points = 0);
// A ceiling that differs from the stored one needs `may_change_credit`; an unchanged one does not.
Result<CustomerRow> update_customer(db::Connection& db, std::int64_t id, const CustomerFields& fields,
                                    bool may_change_credit);
// "CL-00001"... in creation order to each customer without a code, skipping codes already taken;
// answers how many it gave.
int assign_codes(db::Connection& db);

// One movement of a customer's credit account.
struct NewEntry {
  std::int64_t customer_id = 0;
  EntryType type = EntryType::Charge;
  Money change;  // signed: above 0 the customer owes more
  std::optional<std::string> note;
  std::optional<std::int64_t> project_id;
  std::optional<std::int64_t> sale_id;
  std::optional<std::int64_t> payment_id;
  std::optional<std::int64_t> sales_order_id;
  std::optional<std::int64_t> sales_order_invoice_id;
  std::optional<std::int64_t> user_id;
  std::string created_at;
  bool is_opening = false;
  // A charge whose debt was agreed against the ceiling earlier (a confirmed customer order).
  bool ceiling_checked = false;
};
// An entry of the register: a credit payment's charge, what a return or a refund gives back.
NewEntry sale_entry(std::int64_t customer_id, EntryType type, Money change, std::int64_t sale_id,
                    std::optional<std::int64_t> payment_id, std::optional<std::int64_t> user, std::string now);
// The one writer of the ledger: the entry, the customer's balance and the sub-account's, in the
// caller's transaction. A change of 0 records nothing. A charge beyond the customer's ceiling or
// its sub-account's (when above 0) is refused, unless `ceiling_checked`.
Status record_entry(db::Connection& db, const NewEntry& entry);

struct ProjectInput {
  std::string name;
  std::optional<std::string> reference;
  Money credit_limit;
};
Result<ProjectInput> read_project(const nlohmann::json& body);
Result<ProjectRow> create_project(db::Connection& db, std::int64_t customer_id, const ProjectInput& input,
                                  const std::string& now);
Result<Money> read_project_limit(const nlohmann::json& body);
Status set_project_limit(db::Connection& db, std::int64_t customer_id, std::string_view project_id_text, Money limit);

struct OpeningBalance {
  Money amount;
  std::optional<std::int64_t> project_id;
  std::optional<std::string> note;
};
Result<OpeningBalance> read_opening_balance(const nlohmann::json& body);
// One adjustment entry per call, added to what earlier ones recorded; no stock or treasury movement.
Status post_opening_balance(db::Connection& db, std::int64_t customer_id, const OpeningBalance& input,
                            std::optional<std::int64_t> user, const std::string& now);

// One receivable document of the customer as the settlement lists it.
struct SettlementDocument {
  OpenDocument doc;
  std::optional<std::string> due_date;  // YYYY-MM-DD
  std::optional<std::int64_t> sale_id;
  std::optional<std::int64_t> sales_order_id;
  std::optional<std::int64_t> sales_order_invoice_id;
};
// Every receivable document, settled ones included (outstanding 0), oldest first.
std::vector<SettlementDocument> settlement(db::Connection& db, const CustomerRow& customer);
// The JSON array of those documents, written as text (a customer may have thousands).
std::string settlement_json_text(const std::vector<SettlementDocument>& documents);

// Money that comes in or goes out of a customer's account: a repayment, a deposit, a withdrawal.
struct MoneyMove {
  Money amount;
  std::optional<std::string> note;
  std::optional<std::int64_t> account_id;  // the treasury account the money goes through
  std::optional<std::int64_t> project_id;
};
struct RepaymentInput {
  MoneyMove move;
  std::vector<Allocation> allocations;  // as sent; none: spread over the oldest documents
};
// The shape of the body: amounts above 0, each allocation naming one document once, not an
// "other" one, their sum within the amount. French 422 otherwise.
Result<RepaymentInput> read_repayment(const nlohmann::json& body);
// `with_project` false: a sub-account sent anyway is ignored.
Result<MoneyMove> read_money_move(const nlohmann::json& body, bool with_project);
Status repay(db::Connection& db, const CustomerRow& customer, const RepaymentInput& input,
             std::optional<std::int64_t> user, const std::string& now);
Status deposit(db::Connection& db, const CustomerRow& customer, const MoneyMove& input,
               std::optional<std::int64_t> user, const std::string& now);
// At most the credit the customer holds.
Status withdraw(db::Connection& db, const CustomerRow& customer, const MoneyMove& input,
                std::optional<std::int64_t> user, const std::string& now);

struct AdjustmentInput {
  Money delta;  // signed, never 0
  std::string note;
};
Result<AdjustmentInput> read_adjustment(const nlohmann::json& body);
Status adjust(db::Connection& db, const CustomerRow& customer, const AdjustmentInput& input,
              std::optional<std::int64_t> user, const std::string& now);

}  // namespace zelko::customers
