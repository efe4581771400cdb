#include "auth/session.hpp"

#include "auth/roles.hpp"
#include "core/clock.hpp"
#include "core/crypto.hpp"

#include <algorithm>
#include <atomic>

namespace zelko::auth {

namespace {

std::atomic<std::int64_t> g_access_seconds{8 * 3600};
std::atomic<std::int64_t> g_refresh_seconds{30 * 24 * 3600};
std::atomic<std::int64_t> g_activation_seconds{600};

const char* kNoSession = "Session absente ou expirée. Veuillez vous reconnecter.";

bool restricted_path_allowed(const std::string& path) {
  const auto p = http::Router::normalize(path);
  return p == "/api/v1/auth/me" || p == "/api/v1/auth/change-password" || p == "/api/v1/auth/logout";
}

}  // namespace

void configure_sessions(const Settings& settings) {
  g_access_seconds = settings.access_token_seconds;
  g_refresh_seconds = settings.refresh_token_seconds;
  g_activation_seconds = settings.activation_seconds;
}

std::int64_t activation_lifetime() { return g_activation_seconds; }

IssuedTokens issue_session(db::Connection& db, std::int64_t user_id, bool restricted) {
  const auto now = now_seconds();
  IssuedTokens t{0, crypto::random_token(), crypto::random_token()};
  // Expired sessions are of no use to anyone: drop them as new ones are made.
  db::Statement(db, "DELETE FROM sessions WHERE refresh_expires <= ?").bind(1, now).run();
  db::Statement(db,
                "INSERT INTO sessions (user_id, access_hash, access_expires, refresh_hash, refresh_expires,"
                " restricted, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)")
      .bind_all(user_id, crypto::token_hash(t.access_token), now + g_access_seconds.load(),
                crypto::token_hash(t.refresh_token), now + g_refresh_seconds.load(), restricted, iso_utc(now))
      .run();
  t.session_id = db.last_insert_id();
  return t;
}

nlohmann::json login_result(db::Connection& db, const UserRow& user, const IssuedTokens& tokens,
                            bool password_change_required) {
  return {
      {"user", session_user_json(db, user)},
      {"access_token", tokens.access_token},
      {"refresh_token", tokens.refresh_token},
      {"token_type", "bearer"},
      {"expires_in", g_access_seconds.load()},
      {"password_change_required", password_change_required},
  };
}

Result<std::string> refresh_access(db::Connection& db, std::string_view refresh_token) {
  if (refresh_token.empty()) return Error::unauthenticated(kNoSession);
  const auto now = now_seconds();
  db::Statement q(db,
                  "SELECT s.id, u.is_active, u.role FROM sessions s JOIN users u ON u.id = s.user_id"
                  " WHERE s.refresh_hash = ? AND s.refresh_expires > ?");
  q.bind_all(crypto::token_hash(refresh_token), now);
  if (!q.step() || q.get_int(1) == 0 || !is_staff_role(q.get_text(2))) return Error::unauthenticated(kNoSession);
  const auto session_id = q.get_int(0);
  const auto access = crypto::random_token();
  db::Statement(db, "UPDATE sessions SET access_hash = ?, access_expires = ? WHERE id = ?")
      .bind_all(crypto::token_hash(access), now + g_access_seconds.load(), session_id)
      .run();
  return access;
}

std::string bearer_token(const std::string& authorization) {
  constexpr std::string_view kPrefix = "Bearer ";
  if (authorization.size() <= kPrefix.size()) return {};
  if (!std::equal(kPrefix.begin(), kPrefix.end(), authorization.begin(),
                  [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
    return {};
  return authorization.substr(kPrefix.size());
}

Result<http::Principal> guard(const httplib::Request& raw, const http::Access& access, db::Connection& db) {
  const auto token = bearer_token(raw.get_header_value("Authorization"));
  if (token.empty()) return Error::unauthenticated(kNoSession);
  db::Statement q(db,
                  "SELECT s.id, s.user_id, s.restricted, u.role, u.is_active FROM sessions s"
                  " JOIN users u ON u.id = s.user_id WHERE s.access_hash = ? AND s.access_expires > ?");
  q.bind_all(crypto::token_hash(token), now_seconds());
  if (!q.step() || q.get_int(4) == 0 || !is_staff_role(q.get_text(3))) return Error::unauthenticated(kNoSession);

  http::Principal p;
  p.session_id = std::to_string(q.get_int(0));
  const auto user_id = q.get_int(1);
  p.user_id = std::to_string(user_id);
  p.role = q.get_text(3);
  const bool restricted = q.get_int(2) != 0;
  p.extra["restricted"] = restricted;
  p.permissions = effective_permissions(db, user_id, p.role);

  if (access.kind == http::Access::Kind::Public) return p;
  if (restricted && !restricted_path_allowed(raw.path))
    return Error::forbidden("Choisissez d'abord votre nouveau mot de passe.");
  if (access.kind == http::Access::Kind::Role && role_rank(p.role) < role_rank(access.name))
    return Error::forbidden("Accès refusé : votre rôle ne permet pas cette opération.");
  if (access.kind == http::Access::Kind::Permission && p.role != "admin" &&
      std::find(p.permissions.begin(), p.permissions.end(), access.name) == p.permissions.end())
    return Error::forbidden("Accès refusé : vous n'avez pas le droit nécessaire.");
  return p;
}

void end_sessions(db::Connection& db, std::int64_t user_id) {
  db::Statement(db, "DELETE FROM sessions WHERE user_id = ?").bind(1, user_id).run();
}

void end_session(db::Connection& db, std::int64_t session_id) {
  db::Statement(db, "DELETE FROM sessions WHERE id = ?").bind(1, session_id).run();
}

std::int64_t principal_user_id(const http::Request& request) {
  if (!request.principal) return 0;
  return std::stoll(request.principal->user_id);
}

}  // namespace zelko::auth
