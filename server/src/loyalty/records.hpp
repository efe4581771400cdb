#pragma once

#include "db/database.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelko::loyalty {

// Earned at a checkout, exchanged for a discount, or taken back (a refund, a return).
enum class EntryType { Earn, Redeem, Adjustment };
std::string_view code(EntryType type);
std::optional<EntryType> entry_type_of(std::string_view text);

struct EntryRow {
  std::int64_t id = 0;
  std::int64_t customer_id = 0;
  EntryType type = EntryType::Earn;
  std::int64_t points = 0;  // signed: above 0 earned
  std::int64_t balance_after = 0;
  std::optional<std::int64_t> sale_id;
  std::string created_at;
};
std::int64_t insert_entry(db::Connection& db, const EntryRow& e);
// The `limit` latest movements, newest first, appended to `out` as a JSON array written straight
// from the rows: the account is read at every visit of the customer's page, and building a
// document of its history first cost three times the customer's own read.
void append_latest_entries_json(std::string& out, db::Connection& db, std::int64_t customer_id, int limit);

}  // namespace zelko::loyalty
