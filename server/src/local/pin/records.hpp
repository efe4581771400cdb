#pragma once

#include "db/database.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace zelko::local::pin {

// A wrong PIN more than this many times in a row blocks it until a password sign-in.
constexpr int kMaxWrongPins = 5;

struct PinRow {
  std::string hash;
  std::int64_t failed_tries = 0;
  bool blocked = false;
};
std::optional<PinRow> load_pin(db::Connection& db, std::int64_t user_id);
// {has_pin, blocked}, as the profile shows it.
nlohmann::json pin_state_json(db::Connection& db, std::int64_t user_id);
void delete_pin(db::Connection& db, std::int64_t user_id);
// A password sign-in lifts a block and starts the count again.
void unblock_pin(db::Connection& db, std::int64_t user_id);
// The quick sign-in PIN of this terminal, which only its owner sets; the count starts again.
void store_pin(db::Connection& db, std::int64_t user_id, const std::string& pin_hash);
// After a right PIN: the count starts again. False when the PIN changed or was blocked meanwhile.
bool accept_pin(db::Connection& db, std::int64_t user_id, const std::string& checked_hash);
// Counts a wrong PIN; true when it has just blocked the PIN.
bool count_wrong_pin(db::Connection& db, std::int64_t user_id);

struct PinUser {
  std::int64_t id;
  std::string full_name;
  std::string role;
};
// The staff of this terminal with a usable PIN: everyone when it is not activated yet, else the
// accounts of its store and those attached to no store.
std::vector<PinUser> pin_users(db::Connection& db);

}  // namespace zelko::local::pin
