#pragma once

// The rows of foreign exchange: the deals, one position per currency, and one ledger of the balances
// held in a foreign currency by suppliers, customers and third parties, with the balance of each party,
// side and currency kept beside it.

#include "core/money.hpp"
#include "db/database.hpp"
#include "fx/rules.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zelko::fx {

struct DealRow {
  std::int64_t id = 0;
  std::string reference;
  std::string deal_date;
  Direction direction = Direction::Buy;
  std::string currency_code;
  Money fx_amount;
  Rate rate;
  Money gnf_amount;
  std::int64_t gnf_account_id = 0, fx_account_id = 0;
  std::optional<std::int64_t> third_party_id;
  std::optional<std::string> note;
  std::optional<std::int64_t> user_id;
  std::string created_at;
};
std::int64_t insert_deal(db::Connection& db, const DealRow& deal);
// Newest first.
std::vector<DealRow> all_deals(db::Connection& db);
nlohmann::json deal_json(const DealRow& deal);

// Nothing for a currency never dealt.
std::optional<Position> load_position(db::Connection& db, const std::string& currency);
void save_position(db::Connection& db, const std::string& currency, const Position& position);
std::vector<std::pair<std::string, Position>> all_positions(db::Connection& db);

struct BalanceKey {
  PartyType party_type = PartyType::Customer;
  std::int64_t party_id = 0;
  Side side = Side::Receivable;
  std::string currency_code;
};
struct BalanceRow {
  BalanceKey key;
  Money fx_balance;
  Money book_gnf;
  std::string party_name;
};
// Zero for a balance never opened.
BalanceRow load_balance(db::Connection& db, const BalanceKey& key);
void save_balance(db::Connection& db, const BalanceKey& key, Money fx_balance, Money book_gnf);
// The balances still open, of one party type or all, by name.
std::vector<BalanceRow> open_balances(db::Connection& db, std::optional<PartyType> type);

// The name of a supplier, customer or third party; nothing when it does not exist.
std::optional<std::string> party_name(db::Connection& db, PartyType type, std::int64_t id);

struct EntryRow {
  std::int64_t id = 0;
  BalanceKey key;
  EntryKind kind = EntryKind::Charge;
  std::string entry_date;
  Money fx_amount;  // a charge taken back (a cancelled invoice) is below 0
  Rate rate;
  Money gnf_value;
  std::optional<Money> book_released;  // settlements
  std::optional<Money> gain_loss;      // settlements, whole francs
  Money balance_fx;                    // what is open after the entry
  Money book_after;
  std::optional<std::int64_t> account_id;
  std::optional<std::int64_t> ledger_entry_id;
  std::optional<std::string> note;
  std::optional<std::int64_t> user_id;
  std::string created_at;
  std::string party_name;  // read only
};
std::int64_t insert_entry(db::Connection& db, const EntryRow& entry);
// One party's rows in one currency, both sides, oldest first.
std::vector<EntryRow> statement(db::Connection& db, PartyType type, std::int64_t party_id, const std::string& currency);
// Every settlement, newest first, with its party's name.
std::vector<EntryRow> settlements(db::Connection& db);
nlohmann::json statement_row_json(const EntryRow& entry);

}  // namespace zelko::fx
