#pragma once

// The current rate of each foreign currency and the history of every rate saved: rows, statements, JSON.

#include "db/database.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace zelko::currency {

// One saved rate, per 1 unit in millionths of GNF.
struct RateRow {
  std::string currency_code;
  std::optional<std::int64_t> buy, sell;
  std::int64_t reference = 0;
  std::optional<std::string> rate_date;
};

nlohmann::json rates_json(db::Connection& db);
// The latest thousand saved rates, the newest first.
nlohmann::json history_json(db::Connection& db);
// GNF then the codes that have a current rate.
nlohmann::json available_json(db::Connection& db);

// Replaces the current rate of the currency and adds one line dated `history_day` to the history.
void save_rate_row(db::Connection& db, const RateRow& rate, const std::string& history_day);
// False when the currency had no current rate.
bool delete_rate_row(db::Connection& db, const std::string& code);
// The current reference rate of a currency, when it has one.
std::optional<std::int64_t> reference_rate(db::Connection& db, const std::string& code);

}  // namespace zelko::currency
