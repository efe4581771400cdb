#pragma once

#include "auth/records.hpp"
#include "core/settings.hpp"
#include "http/router.hpp"

#include <nlohmann/json.hpp>

namespace zelko::auth {

// Lifetimes of the tokens, from the settings; called once at start.
void configure_sessions(const Settings& settings);
// Lifetime of the store question of a terminal activation.
std::int64_t activation_lifetime();
// How long a temporary password from a reset stays good for a sign-in.
std::int64_t temporary_password_lifetime();

struct IssuedTokens {
  std::int64_t session_id;
  std::string access_token;
  std::string refresh_token;
};
// A new session for the user. A restricted one (temporary password) opens only the password change
// and the current user.
IssuedTokens issue_session(db::Connection& db, std::int64_t user_id, bool restricted);
// The reply of every sign-in: user, tokens, and whether a new password must be chosen first.
nlohmann::json login_result(db::Connection& db, const UserRow& user, const IssuedTokens& tokens,
                            bool password_change_required);

// A new access token for the session the refresh token belongs to; the refresh token stays valid.
Result<std::string> refresh_access(db::Connection& db, std::string_view refresh_token);

// "Bearer xyz" → "xyz"; empty when the header is not a bearer token.
std::string bearer_token(const std::string& authorization);

// The router's guard: the token's session and user.
Result<http::Principal> guard(const httplib::Request& raw, const http::Access& access, db::Connection& db);
// Whether the caller passes the route's access: temporary password, role, permission, refused roles.
Status allows(const http::Access& access, const http::Principal& principal);
// Refuses, at start, a route table line naming a permission nobody can hold.
void check_route_access(const http::Route& route);

// Signs the user out everywhere (after a password change).
void end_sessions(db::Connection& db, std::int64_t user_id);
// Ends one session: its access and refresh tokens stop working.
void end_session(db::Connection& db, std::int64_t session_id);

}  // namespace zelko::auth
