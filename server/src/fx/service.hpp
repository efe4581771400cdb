#pragma once

// The foreign-exchange operations, each in the caller's transaction: a deal between a GNF account
// and a currency vault with the position and margin it leaves; a charge and a settlement of a
// balance held in a currency (purchasing's foreign invoices and payments call them too); the
// payment of a foreign supplier by a third party; and the reads of the desk and the parties' page.

#include "core/result.hpp"
#include "db/database.hpp"
#include "fx/records.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace zelko::fx {

using User = std::optional<std::int64_t>;

struct DealInput {
  Direction direction = Direction::Buy;
  std::string currency_code;
  Money fx_amount;
  Rate rate;
  std::int64_t gnf_account_id = 0, fx_account_id = 0;
  std::optional<std::int64_t> third_party_id;
  std::optional<std::string> note;
};
Result<DealInput> read_deal(const nlohmann::json& body);
// Both postings (fx_deal) and the currency's position, or nothing.
Result<DealRow> record_deal(db::Connection& db, const DealInput& deal, User user);

struct ChargeInput {
  BalanceKey key;
  Money fx_amount;  // above 0
  Rate rate;
  std::optional<Money> book;  // the GNF value booked; amount × rate when none
  std::optional<std::string> note;
  std::optional<std::string> date;  // today when none
};
// Adds the amount to the open balance and its book value to the book.
Result<EntryRow> charge(db::Connection& db, const ChargeInput& charge, User user);
// Takes a charge back out (a cancelled invoice): its units and its book value, nothing realised.
Status take_back(db::Connection& db, const BalanceKey& key, Money fx_amount, Money book,
                 const std::optional<std::string>& note);

struct SettleInput {
  BalanceKey key;
  Money fx_amount;
  Rate rate;
  std::optional<std::int64_t> account_id;  // none: only the balance changes
  std::optional<std::string> note;
};
// Settles part or all of the open balance by the rules of `fx::settle`; with an account, the
// money moves on it (the amount in the balance's currency, its value in GNF), out for a payable.
Result<EntryRow> settle_balance(db::Connection& db, const SettleInput& settle, User user);

// The bodies of the two calls of the parties' page, for a party of the path.
Result<ChargeInput> read_charge(db::Connection& db, const std::string& party_type, const std::string& party_id,
                                const nlohmann::json& body);
Result<SettleInput> read_settle(db::Connection& db, const std::string& party_type, const std::string& party_id,
                                const nlohmann::json& body);

struct SupplierPaymentInput {
  std::int64_t supplier_id = 0, third_party_id = 0;
  std::string currency_code;
  Money fx_amount;
  Rate rate;
  std::optional<std::int64_t> reimburse_account_id;
  std::optional<Money> reimburse_amount;  // read only with an account
};
Result<SupplierPaymentInput> read_supplier_payment(const nlohmann::json& body);
struct SupplierPaymentDone {
  std::string payment_reference;
  Money gnf_amount;
  Money third_party_balance;
};
// The supplier is paid in its currency by the third party (purchasing's payment, its payable
// settled); the company then owes the third party the GNF value, less what it reimburses at once.
Result<SupplierPaymentDone> pay_supplier_through(db::Connection& db, const SupplierPaymentInput& input, User user);

// The reads.
nlohmann::json positions_json(db::Connection& db);
nlohmann::json margin_json(db::Connection& db);
nlohmann::json parties_json(db::Connection& db, std::optional<PartyType> type);
nlohmann::json exposure_json(db::Connection& db);
nlohmann::json realized_json(db::Connection& db);
Result<nlohmann::json> statement_json(db::Connection& db, const std::string& party_type, const std::string& party_id,
                                      const std::optional<std::string>& currency);

}  // namespace zelko::fx
