#pragma once

// Treasury accounts and the ledger. Every amount that enters or leaves an account goes through
// `post_entry`, whichever family moves it.

#include "core/money.hpp"
#include "core/result.hpp"
#include "db/database.hpp"
#include "pos/kinds.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelko::treasury {

enum class AccountKind { Cash, MobileMoney, Bank, FxVault, Other };
std::string_view code(AccountKind kind);
std::optional<AccountKind> account_kind_of(std::string_view code);

// What moved the money of a ledger entry.
enum class LedgerSource {
  SalePayment,
  SaleExpense,
  SaleRefund,
  SaleReturn,
  CustomerRepayment,
  CustomerDeposit,
  CustomerWithdrawal,
  Payroll,
  SupplierPayment
};
std::string_view code(LedgerSource source);

struct LedgerEntry {
  std::int64_t account_id = 0;
  Money amount;  // signed: out of the account is negative
  std::string label;
  LedgerSource source = LedgerSource::SalePayment;
  std::optional<std::int64_t> sale_id;
  std::optional<std::int64_t> payment_id;
  std::optional<std::int64_t> cash_session_id;
  std::optional<std::int64_t> user_id;
  std::string created_at;
};

// Records the entry and moves the account's balance; an amount of 0 writes nothing. Refused (nothing
// written) when the balance would not fit. `customer_id`: the customer whose money it is, if any.
Status post_entry(db::Connection& db, const LedgerEntry& entry, std::optional<std::int64_t> customer_id = std::nullopt);

// The active account that collects a payment method, if one does.
std::optional<std::int64_t> account_for_method(db::Connection& db, pos::PaymentMethod method);
bool account_exists(db::Connection& db, std::int64_t id);
bool active_account_exists(db::Connection& db, std::int64_t id);

struct AccountRow {
  std::int64_t id = 0;
  std::string name;
  AccountKind kind = AccountKind::Cash;
  std::string currency_code;
  Money current_balance;
  Money opening_balance;
  std::optional<pos::PaymentMethod> payment_method;
  std::optional<std::string> note;
  bool is_active = true;
};
std::vector<AccountRow> all_accounts(db::Connection& db);
nlohmann::json account_json(const AccountRow& account);
// The name of the account that already collects the method.
std::optional<std::string> method_owner(db::Connection& db, pos::PaymentMethod method);

struct NewAccount {
  std::string name;
  AccountKind kind = AccountKind::Cash;
  std::string currency_code;
  Money opening_balance;
  std::optional<pos::PaymentMethod> payment_method;
  std::optional<std::string> note;
};
std::int64_t insert_account(db::Connection& db, const NewAccount& account, const std::string& now);

}  // namespace zelko::treasury
