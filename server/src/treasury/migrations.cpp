#include "treasury/routes.hpp"

#include <regex>

namespace zelko::treasury {

namespace {

// An account may collect what the web shop takes for its orders.
void widen_collected_methods(db::Connection& db) {
  static const std::regex check(R"(CHECK\s*\(\s*payment_method_key\s+IN\s*\([^)]*\)\s*\))", std::regex::icase);
  const auto sql = db::table_sql(db, "treasury_accounts");
  if (!std::regex_search(sql, check)) throw db::DatabaseError("treasury_accounts : contrôle des moyens introuvable");
  db::rebuild_table(
      db, "treasury_accounts",
      std::regex_replace(sql, check,
                         "CHECK (payment_method_key IN ('cash', 'orange_money', 'mtn_momo', 'card', 'web_shop'))",
                         std::regex_constants::format_first_only));
}

}  // namespace

// Append only: a migration that has run is never edited (see db/migrations.hpp).
std::vector<db::Migration> migrations() {
  return {
      {10, "treasury accounts", R"sql(
      CREATE TABLE treasury_accounts (
        id                  INTEGER PRIMARY KEY,
        name                TEXT NOT NULL CHECK (name <> ''),
        kind                TEXT NOT NULL CHECK (kind IN ('cash', 'mobile_money', 'bank', 'fx_vault', 'other')),
        currency_code       TEXT NOT NULL DEFAULT 'GNF',
        opening_balance     INTEGER NOT NULL DEFAULT 0,  -- hundredths of the account's currency
        current_balance     INTEGER NOT NULL DEFAULT 0,
        payment_method_key  TEXT CHECK (payment_method_key IN ('cash', 'orange_money', 'mtn_momo', 'card')),
        note                TEXT,
        is_active           INTEGER NOT NULL DEFAULT 1,
        created_at          TEXT NOT NULL
      ) STRICT;
      -- One account collects each payment method of the register.
      CREATE UNIQUE INDEX treasury_accounts_method ON treasury_accounts(payment_method_key)
        WHERE payment_method_key IS NOT NULL;
    )sql"},
      {98, "accounts collecting the web shop's payments", "", widen_collected_methods, true},
  };
}

}  // namespace zelko::treasury
