#pragma once

// The treasury's operations. `post` is the one writer of the ledger: every family that moves money
// (register, customers, invoicing, expenses, third parties, commissions...) posts through it, in its
// own transaction.

#include "core/result.hpp"
#include "db/database.hpp"
#include "treasury/records.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace zelko::treasury {

struct Posting {
  std::optional<std::int64_t> account_id;  // none: "hors trésorerie", nothing is posted
  Direction direction = Direction::In;
  Money amount;  // above 0, in the account's currency
  PieceType piece = PieceType::Manual;
  std::optional<std::string> note;
  std::optional<std::string> reference;
  std::optional<std::string> date;  // YYYY-MM-DD; today when none
  Links links;
  bool receipt = false;  // give the entry the next receipt number
};
// Writes the entry and moves the account's balance; answers the entry's id (none without an
// account). Refused, with nothing written: an unknown account (404), an inactive one (422), an
// amount not above 0 (422) or beyond the bound, a balance that would not fit (400).
Result<std::optional<std::int64_t>> post(db::Connection& db, const Posting& posting);
// The same, answering the entry as written, for a caller that replies with it.
Result<std::optional<EntryRow>> post_entry(db::Connection& db, const Posting& posting);
// The same for a signed amount, as the other families hold it: above 0 in, below 0 out; 0 posts nothing.
Status post_signed(db::Connection& db, Posting posting, Money signed_amount);

// {name, kind, currency_code, opening_balance, payment_method_key, note} of a JSON object; the currency
// is upper-cased, GNF when absent or blank.
Result<NewAccount> read_account(const nlohmann::json& body);
// Opens the account and answers its id; a conflict when another account already collects its method.
Result<std::int64_t> open_account(db::Connection& db, const NewAccount& account);

// {name, kind, currency_code, note, payment_method_key, is_active}.
Result<AccountChange> read_account_change(const nlohmann::json& body);
// A kind or currency change converts nothing; an automatic collection sits only on a GNF account,
// and an account that holds one stays active.
Result<AccountRow> change_account(db::Connection& db, std::int64_t id, const AccountChange& change);

struct MovementInput {
  std::int64_t account_id = 0;
  Direction direction = Direction::In;
  Money amount;
  std::optional<std::string> note;
  bool issue_receipt = false;
};
Result<MovementInput> read_movement(const nlohmann::json& body);
Result<EntryRow> record_movement(db::Connection& db, const MovementInput& movement, std::optional<std::int64_t> user);

struct TransferInput {
  std::int64_t from_account_id = 0;
  std::int64_t to_account_id = 0;
  Money amount;
  std::optional<std::string> note;
};
Result<TransferInput> read_transfer(const nlohmann::json& body);
// Two entries sharing one reference, in the caller's transaction.
Result<std::string> record_transfer(db::Connection& db, const TransferInput& transfer,
                                    std::optional<std::int64_t> user);

// The ledger's filters from the query: a malformed id, date, limit or offset is a 400.
Result<LedgerFilter> read_ledger_filter(const std::optional<std::string>& account_id,
                                        const std::optional<std::string>& date_from,
                                        const std::optional<std::string>& date_to,
                                        const std::optional<std::string>& limit,
                                        const std::optional<std::string>& offset);

// Today in UTC, YYYY-MM-DD.
std::string today();

}  // namespace zelko::treasury
