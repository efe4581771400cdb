#pragma once

#include "auth/rules.hpp"
#include "core/result.hpp"
#include "core/role.hpp"
#include "db/database.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace zelko::auth {

struct UserRow {
  std::int64_t id = 0;
  std::string full_name;
  std::string phone;
  Role role = Role::Client;
  std::optional<std::int64_t> store_id;
  bool is_active = true;
  std::optional<std::string> employee_id;
  std::string password_hash;
  bool must_change_password = false;
  // Seconds since the epoch after which the temporary password no longer signs in.
  std::optional<std::int64_t> temporary_password_expires;
};

std::optional<UserRow> load_user(db::Connection& db, std::int64_t id);
std::optional<UserRow> find_user_by_phone(db::Connection& db, const std::string& normalized_phone);
// The accounts of the company, by name.
std::vector<UserRow> list_users(db::Connection& db);

// The account as the users page lists it.
nlohmann::json user_json(const UserRow& user);
// The signed-in user: the account with its permissions and the company's name, logo and labels.
nlohmann::json session_user_json(db::Connection& db, const UserRow& user);

// The checks of a new account that read the database (its store), added to `invalid`; a conflict
// when the phone is taken.
Status check_new_user_in(db::Connection& db, const NewUser& user, Error& invalid);
// Stores a checked account with its hashes; returns its id.
std::int64_t insert_user(db::Connection& db, const NewUser& user, const std::string& password_hash,
                         const std::optional<std::string>& pin_hash);
// A password of the user's own (no end), or a temporary one good until `temporary_until`, which must be
// changed at the first sign-in.
void set_password_hash(db::Connection& db, std::int64_t user_id, const std::string& hash,
                       std::optional<std::int64_t> temporary_until);

// Changes of an account from the users page, one column at a time.
void set_user_name(db::Connection& db, std::int64_t user_id, const std::string& full_name);
void set_user_role(db::Connection& db, std::int64_t user_id, Role role);
void set_user_store(db::Connection& db, std::int64_t user_id, std::optional<std::int64_t> store_id);
void set_user_active(db::Connection& db, std::int64_t user_id, bool active);
// Active admins other than `except`.
std::int64_t other_active_admins(db::Connection& db, std::int64_t except);
// Null when the store may be given to an account, else the French reason.
std::optional<std::string> store_problem(db::Connection& db, std::int64_t store_id);

// The user's permission overrides: name → granted, only where they differ from the role.
std::map<std::string, bool> permission_overrides(db::Connection& db, std::int64_t user_id);
void replace_permission_overrides(db::Connection& db, std::int64_t user_id,
                                  const std::map<std::string, bool>& overrides);

// Sets (or replaces) the user's PIN hash on this terminal and lifts a block.
// The PIN that authorises a price or a discount, set by an admin; never a sign-in PIN.
void store_approval_pin(db::Connection& db, std::int64_t user_id, const std::string& pin_hash);
void delete_approval_pin(db::Connection& db, std::int64_t user_id);

// Sessions: the tokens are kept only as hashes; times are seconds since the epoch.
struct NewSession {
  std::int64_t user_id = 0;
  std::string access_hash;
  std::int64_t access_expires = 0;
  std::string refresh_hash;
  std::int64_t refresh_expires = 0;
  bool restricted = false;
  std::string created_at;
};
std::int64_t insert_session(db::Connection& db, const NewSession& session);
void delete_expired_sessions(db::Connection& db, std::int64_t now);
// A live session found by one of its token hashes, with its user's role code and state.
struct LiveSession {
  std::int64_t id = 0;
  std::int64_t user_id = 0;
  bool restricted = false;
  std::string role;
  bool user_active = false;
};
std::optional<LiveSession> session_by_refresh(db::Connection& db, const std::string& refresh_hash, std::int64_t now);
std::optional<LiveSession> session_by_access(db::Connection& db, const std::string& access_hash, std::int64_t now);
void set_session_access(db::Connection& db, std::int64_t session_id, const std::string& access_hash,
                        std::int64_t access_expires);
void delete_user_sessions(db::Connection& db, std::int64_t user_id);
void delete_session(db::Connection& db, std::int64_t session_id);

}  // namespace zelko::auth
