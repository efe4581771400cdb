#pragma once

// Treasury accounts and the ledger. Every amount that enters or leaves an account goes through
// `post_entry`, whichever family moves it.

#include "core/money.hpp"
#include "core/result.hpp"
#include "db/database.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelko::treasury {

struct LedgerEntry {
  std::int64_t account_id = 0;
  Money amount;  // signed: out of the account is negative
  std::string label;
  std::string source;  // sale_payment, sale_expense, sale_refund, sale_return
  std::optional<std::int64_t> sale_id;
  std::optional<std::int64_t> payment_id;
  std::optional<std::int64_t> cash_session_id;
  std::optional<std::int64_t> user_id;
  std::string created_at;
};

// Records the entry and moves the account's balance; an amount of 0 writes nothing. Refused (nothing
// written) when the balance would not fit.
Status post_entry(db::Connection& db, const LedgerEntry& entry);

// The active account that collects a payment method, if one does.
std::optional<std::int64_t> account_for_method(db::Connection& db, std::string_view method);
bool account_exists(db::Connection& db, std::int64_t id);
bool active_account_exists(db::Connection& db, std::int64_t id);

struct AccountRow {
  std::int64_t id = 0;
  std::string name;
  std::string kind;
  std::string currency_code;
  Money current_balance;
  Money opening_balance;
  std::optional<std::string> payment_method_key;
  std::optional<std::string> note;
  bool is_active = true;
};
std::vector<AccountRow> all_accounts(db::Connection& db);
// The name of the account that already collects the method.
std::optional<std::string> method_owner(db::Connection& db, std::string_view method);

struct NewAccount {
  std::string name;
  std::string kind;
  std::string currency_code;
  Money opening_balance;
  std::optional<std::string> payment_method_key;
  std::optional<std::string> note;
};
std::int64_t insert_account(db::Connection& db, const NewAccount& account, const std::string& now);

}  // namespace zelko::treasury
