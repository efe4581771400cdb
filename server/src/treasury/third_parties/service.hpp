#pragma once

// The third parties' operations: their records, and a movement of money that changes (or not) what
// the third party owes, posted to the treasury in the same transaction.

#include "core/result.hpp"
#include "db/database.hpp"
#include "treasury/third_parties/records.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace zelko::treasury {

// {kind, name, phone, address, mobile_money_account, note, is_active}: every text trimmed, a blank
// name refused (422); `is_active` true when absent.
Result<PartyFields> read_party_fields(const nlohmann::json& body);
Result<PartyRow> add_party(db::Connection& db, const PartyFields& fields);
Result<PartyRow> change_party(db::Connection& db, std::int64_t id, const PartyFields& fields);

struct PartyMovementInput {
  Money amount;  // in the account's currency
  std::int64_t account_id = 0;
  Direction direction = Direction::In;
  Effect effect = Effect::None;
  std::optional<SettledIn> settled_in;
  std::optional<std::int64_t> counterpart_account_id;
  std::optional<std::int64_t> fx_rate;  // millionths
  std::optional<std::string> entry_date;
  std::optional<std::string> note;
};
Result<PartyMovementInput> read_party_movement(const nlohmann::json& body);
Result<PartyEntryRow> record_party_movement(db::Connection& db, std::int64_t party_id, const PartyMovementInput& m,
                                            std::optional<std::int64_t> user);

// One entry of a third party's account, moving what it owes by `change` (signed, 0 for none): with the
// ledger entry of the money that went with it, or none when no money moved (a supplier paid by the
// third party in a currency). Refused when the balance would not fit.
struct PartyEntryInput {
  EntryType type = EntryType::Adjustment;
  Money amount;  // GNF, without sign
  Money change;
  std::optional<Direction> cash_direction;
  std::optional<std::int64_t> ledger_entry_id;
  std::optional<SettledIn> settled_in;
  std::optional<std::string> fx_currency;
  std::optional<Money> fx_amount;
  std::optional<std::int64_t> fx_rate;  // millionths
  std::optional<std::string> note;
  std::optional<std::string> entry_date;  // today when none
};
Result<PartyEntryRow> record_party_entry(db::Connection& db, std::int64_t party_id, const PartyEntryInput& entry,
                                         std::optional<std::int64_t> user);

// A statement entry for money that left with the ledger entry `entry_id` without changing what the
// third party owes (a commission paid out: it was never in the balance).
void record_payout(db::Connection& db, std::int64_t party_id, Money amount, std::int64_t entry_id,
                   const std::string& note, std::optional<std::int64_t> user);

}  // namespace zelko::treasury
