#pragma once

#include "core/money.hpp"
#include "db/database.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace zelko::notifications {

// The amount owed from which a customer is an alert: the setting "alert_high_credit_gnf" (whole
// GNF), 1 000 000 GNF without it.
Money high_credit_threshold(db::Connection& db);

struct Debtor {
  std::int64_t id;
  std::string full_name;
  Money balance;
};
// Customers owing `threshold` or more, largest first, `limit` at most.
std::vector<Debtor> high_debtors(db::Connection& db, Money threshold, int limit);

struct CreditSummary {
  std::int64_t count = 0;
  MoneyTotal total;  // on 128 bits: no set of balances can overflow it
};
// Every customer who owes something.
CreditSummary credit_summary(db::Connection& db);

}  // namespace zelko::notifications
