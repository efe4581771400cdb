#pragma once

#include "core/result.hpp"
#include "db/database.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace zelko::auth {

struct UserRow {
  std::int64_t id = 0;
  std::string full_name;
  std::string phone;
  std::string role;
  std::optional<std::int64_t> store_id;
  bool is_active = true;
  std::optional<std::string> employee_id;
  std::string password_hash;
  bool must_change_password = false;
};

std::optional<UserRow> load_user(db::Connection& db, std::int64_t id);
std::optional<UserRow> find_user_by_phone(db::Connection& db, const std::string& normalized_phone);

// "+224 620-00.00.01" → "+224620000001"; nullopt when what remains is not a phone number.
std::optional<std::string> normalize_phone(std::string_view text);
// 4 to 6 digits.
bool valid_pin(std::string_view pin);
constexpr std::size_t kMinPasswordLength = 8;

// The account as the users page lists it.
nlohmann::json user_json(const UserRow& user);
// The signed-in user: the account with its permissions and the company's name, logo and labels.
nlohmann::json session_user_json(db::Connection& db, const UserRow& user);

struct NewUser {
  std::string full_name;
  std::string phone;
  std::string password;
  std::string role;
  std::optional<std::int64_t> store_id;
  std::optional<std::string> pin;
};
// Checks and stores a new account; the password and PIN are stored hashed.
Result<std::int64_t> create_user(db::Connection& db, const NewUser& user);

// Sets (or replaces) the user's PIN on this terminal and lifts a block.
void store_pin(db::Connection& db, std::int64_t user_id, std::string_view pin);

}  // namespace zelko::auth
