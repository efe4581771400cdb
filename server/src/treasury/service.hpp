#pragma once

// The treasury's operations: opening an account that may collect one of the register's payment methods.

#include "core/result.hpp"
#include "db/database.hpp"
#include "treasury/records.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>

namespace zelko::treasury {

// {name, kind, currency_code, opening_balance, payment_method_key, note} of a JSON object; the currency
// is upper-cased, GNF when absent or blank.
Result<NewAccount> read_account(const nlohmann::json& body);

// Opens the account and answers its id; a conflict when another account already collects its method.
Result<std::int64_t> open_account(db::Connection& db, const NewAccount& account);

}  // namespace zelko::treasury
