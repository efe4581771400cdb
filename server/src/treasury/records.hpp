#pragma once

// Treasury accounts and the one ledger of their entries: the rows and their statements. Entries are
// written only by `treasury::post` (service.hpp), whichever family moves the money.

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

// The kind of operation that made a ledger entry.
enum class PieceType {
  Sale,
  Expense,
  Transfer,
  ThirdPartyMovement,
  Manual,
  Opening,
  ThirdPartySettlement,
  AgentSwap,
  SupplierPayment,
  CustomerDeposit,
  CustomerWithdrawal,
  FxDeal,
  Payroll,
  Commission,
  CreditNote,
};
std::string_view code(PieceType piece);
std::optional<PieceType> piece_type_of(std::string_view code);

enum class Direction { In, Out };
std::string_view code(Direction direction);
std::optional<Direction> direction_of(std::string_view code);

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
std::optional<AccountRow> load_account(db::Connection& db, std::int64_t id);
nlohmann::json account_json(const AccountRow& account);
// The name of another account that already collects the method.
std::optional<std::string> method_owner(db::Connection& db, pos::PaymentMethod method,
                                        std::optional<std::int64_t> except = std::nullopt);

struct NewAccount {
  std::string name;
  AccountKind kind = AccountKind::Cash;
  std::string currency_code;
  Money opening_balance;
  std::optional<pos::PaymentMethod> payment_method;
  std::optional<std::string> note;
};
std::int64_t insert_account(db::Connection& db, const NewAccount& account, const std::string& now);

struct AccountChange {
  std::string name;
  AccountKind kind = AccountKind::Cash;
  std::string currency_code;
  std::optional<std::string> note;
  std::optional<pos::PaymentMethod> payment_method;
  bool is_active = true;
};
void update_account(db::Connection& db, std::int64_t id, const AccountChange& change);
void set_balance(db::Connection& db, std::int64_t account_id, Money balance);

// What an entry is linked to, besides its account.
struct Links {
  std::optional<std::int64_t> sale_id;
  std::optional<std::int64_t> payment_id;
  std::optional<std::int64_t> cash_session_id;
  std::optional<std::int64_t> user_id;
  std::optional<std::int64_t> third_party_id;
  std::optional<std::int64_t> customer_id;
  std::optional<std::int64_t> employee_id;
  std::optional<std::int64_t> expense_id;
  std::optional<std::int64_t> commission_id;
  std::optional<std::int64_t> supplier_id;
};

struct EntryRow {
  std::int64_t id = 0;
  std::string entry_date;
  std::int64_t account_id = 0;
  std::string account_name;
  PieceType piece = PieceType::Manual;
  std::optional<std::string> note;
  std::optional<std::string> reference;
  Direction direction = Direction::In;
  Money amount;  // without sign
  std::string currency_code;
  Money balance_after;
  std::optional<std::string> receipt_number;
  Links links;
  std::string created_at;
};
std::int64_t insert_entry(db::Connection& db, const EntryRow& entry);
std::optional<EntryRow> load_entry(db::Connection& db, std::int64_t id);
nlohmann::json entry_json(const EntryRow& entry);

struct LedgerFilter {
  std::optional<std::int64_t> account_id;
  std::optional<std::string> date_from;  // YYYY-MM-DD, inclusive
  std::optional<std::string> date_to;
  std::optional<std::int64_t> limit;
  std::int64_t offset = 0;
};
// The entries, newest first in posting order, as the JSON text of their `entry_json` records, written
// straight from the rows.
std::string ledger_json_text(db::Connection& db, const LedgerFilter& filter);

// The next number of the year's receipt sequence, from the company's one counter table; taken
// numbers are never given again.
std::int64_t take_receipt_sequence(db::Connection& db, int year);

}  // namespace zelko::treasury
