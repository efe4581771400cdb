/*
 * Declares the stored form of third parties and of their entries, with the functions that load,
 * save and render them. PartyRow holds the current balance and PartyEntryRow the history that led
 * to it; the service writes both together so that they agree.
 */
#pragma once

// Third parties (agents, money changers, introducers) and the entries of their running GNF account.

#include "core/money.hpp"
#include "db/database.hpp"
#include "treasury/records.hpp"
#include "treasury/rules.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelko::treasury {

enum class PartyKind { OmAgent, MoneyChanger, Introducer, Other };
std::string_view code(PartyKind kind);
std::optional<PartyKind> party_kind_of(std::string_view text);

// Kept on the entry as information: record_party_movement copies it and computes nothing from it.
enum class SettledIn { Cash, Bank, Emoney, Goods, Other };
std::string_view code(SettledIn how);
std::optional<SettledIn> settled_in_of(std::string_view text);

// The part of a party that a request may set, kept apart from the id and the balance so that an
// edit cannot carry them. The member order matters to read_party, which fills this by position.
struct PartyFields {
  PartyKind kind = PartyKind::Other;
  std::string name;
  std::optional<std::string> phone;
  std::optional<std::string> address;
  std::optional<std::string> mobile_money_account;
  std::optional<std::string> note;
  bool is_active = true;
};

struct PartyRow {
  std::int64_t id = 0;
  PartyFields fields;
  std::optional<std::int64_t> linked_user_id;
  Money balance;  // GNF; above 0 the third party owes
};
std::vector<PartyRow> find_parties(db::Connection& db, std::optional<PartyKind> kind);
std::optional<PartyRow> load_party(db::Connection& db, std::int64_t id);
nlohmann::json party_json(const PartyRow& party);
std::int64_t insert_party(db::Connection& db, const PartyFields& fields, const std::string& now);
void update_party(db::Connection& db, std::int64_t id, const PartyFields& fields);
void set_party_balance(db::Connection& db, std::int64_t id, Money balance);

// balance_after is the party's balance before the entry plus balance_change. The change can be 0
// while amount is not, as for a payout that leaves the balance where it was.
struct PartyEntryRow {
  std::int64_t id = 0;
  std::int64_t third_party_id = 0;
  EntryType entry_type = EntryType::Adjustment;
  Money amount;          // GNF, without sign
  Money balance_change;  // signed
  Money balance_after;
  std::optional<Direction> cash_direction;
  std::optional<SettledIn> settled_in;
  std::optional<std::string> fx_currency;
  std::optional<Money> fx_amount;
  // A rate of 9,000 GNF for one unit is held as 9,000,000,000.
  std::optional<std::int64_t> fx_rate;  // millionths
  std::optional<std::string> note;
  std::string entry_date;
  std::optional<std::int64_t> ledger_entry_id;
  std::optional<std::int64_t> user_id;
  std::string created_at;
};
std::int64_t insert_party_entry(db::Connection& db, const PartyEntryRow& entry);
// Newest first, or oldest first for a statement.
std::vector<PartyEntryRow> party_entries(db::Connection& db, std::int64_t party_id, bool oldest_first = false);
nlohmann::json party_entry_json(const PartyEntryRow& entry);

}  // namespace zelko::treasury
