/*
 * Issues, refreshes, checks and ends sign-in sessions. Tokens are random strings handed to the
 * client, while the database calls receive only their hashes, so a presented token is hashed
 * before it is looked up. For a request, guard goes from the header to the session, then to the
 * role and permissions, and lets allows decide. The lifetimes are shared by these functions as
 * atomics.
 */
#include "auth/session.hpp"

#include "auth/roles.hpp"
#include "core/clock.hpp"
#include "core/crypto.hpp"

#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace zelko::auth {

namespace {

// These defaults, in seconds, hold until configure_sessions replaces them; atomics let threads
// read them without a lock.
std::atomic<std::int64_t> g_access_seconds{8 * 3600};
std::atomic<std::int64_t> g_refresh_seconds{30 * 24 * 3600};
std::atomic<std::int64_t> g_activation_seconds{600};
std::atomic<std::int64_t> g_temporary_password_seconds{24 * 3600};

const char* kNoSession = "Session absente ou expirée. Veuillez vous reconnecter.";

// Expired sessions are swept as new ones are made, at most this often: the sweep is a write, and
// a sign-in should not pay for it every time.
constexpr std::int64_t kSweepEverySeconds = 600;
// Zero makes the first sign-in after a start sweep at once.
std::atomic<std::int64_t> g_last_sweep{0};

}  // namespace

// The end of a token is computed when it is issued, so new lifetimes apply to later sign-ins and
// refreshes, not to tokens already given out.
void configure_sessions(const Settings& settings) {
  g_access_seconds = settings.access_token_seconds;
  g_refresh_seconds = settings.refresh_token_seconds;
  g_activation_seconds = settings.activation_seconds;
  g_temporary_password_seconds = settings.temporary_password_seconds;
}

std::int64_t activation_lifetime() { return g_activation_seconds; }
std::int64_t temporary_password_lifetime() { return g_temporary_password_seconds; }

IssuedTokens issue_session(db::Connection& db, std::int64_t user_id, bool restricted) {
  const auto now = now_seconds();
  IssuedTokens t{0, crypto::random_token(), crypto::random_token()};
  // The exchange lets one of several simultaneous sign-ins sweep: the others find g_last_sweep
  // already changed and go on. After a sweep at 1000, the next can happen from 1600.
  if (auto last = g_last_sweep.load();
      now - last >= kSweepEverySeconds && g_last_sweep.compare_exchange_strong(last, now))
    delete_expired_sessions(db, now);
  // Only hashes go to the database, so `t` holds the sole plain copy of the tokens and must reach
  // the client.
  t.session_id = insert_session(
      db, {user_id, crypto::token_hash(t.access_token), now + g_access_seconds.load(),
           crypto::token_hash(t.refresh_token), now + g_refresh_seconds.load(), restricted, iso_utc(now)});
  return t;
}

// expires_in is the full configured lifetime, not the time left, so this reply fits tokens that
// were just issued.
nlohmann::json login_result(db::Connection& db, const UserRow& user, const IssuedTokens& tokens,
                            bool password_change_required) {
  return {
      {"user", session_user_json(db, user)},   {"access_token", tokens.access_token},
      {"refresh_token", tokens.refresh_token}, {"token_type", "bearer"},
      {"expires_in", g_access_seconds.load()}, {"password_change_required", password_change_required},
  };
}

// Only the access token and its end are replaced; no new end is set for the refresh token, so
// refreshing does not prolong it.
Result<std::string> refresh_access(db::Connection& db, std::string_view refresh_token) {
  if (refresh_token.empty()) return Error::unauthenticated(kNoSession);
  const auto now = now_seconds();
  const auto session = session_by_refresh(db, crypto::token_hash(refresh_token), now);
  // The account is checked again here, so a deactivated user cannot keep a session going by
  // refreshing. Each failure gives the same message, which does not tell the caller the cause.
  if (!session || !session->user_active) return Error::unauthenticated(kNoSession);
  const auto role = parse_role(session->role);
  if (!role || !is_staff(*role)) return Error::unauthenticated(kNoSession);
  const auto access = crypto::random_token();
  set_session_access(db, session->id, crypto::token_hash(access), now + g_access_seconds.load());
  return access;
}

std::string bearer_token(const std::string& authorization) {
  constexpr std::string_view kPrefix = "Bearer ";
  // Refuses a bare "Bearer " with no token, and guarantees std::equal below has seven characters
  // to read.
  if (authorization.size() <= kPrefix.size()) return {};
  if (!std::equal(kPrefix.begin(), kPrefix.end(), authorization.begin(),
                  [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
    return {};
  return authorization.substr(kPrefix.size());
}

Result<http::Principal> guard(const httplib::Request& raw, const http::Access& access, db::Connection& db) {
  const auto token = bearer_token(raw.get_header_value("Authorization"));
  if (token.empty()) return Error::unauthenticated(kNoSession);
  const auto session = session_by_access(db, crypto::token_hash(token), now_seconds());
  // The active flag and the role are tested at each call, not just at sign-in.
  if (!session || !session->user_active) return Error::unauthenticated(kNoSession);
  const auto role = parse_role(session->role);
  if (!role || !is_staff(*role)) return Error::unauthenticated(kNoSession);

  http::Principal p;
  p.session_id = session->id;
  p.user_id = session->user_id;
  p.role = *role;
  p.restricted = session->restricted;
  // Must be filled before allows, which searches this list on permission routes.
  p.permissions = effective_permissions(db, p.user_id, p.role);
  if (auto allowed = allows(access, p); !allowed) return allowed.error();
  return p;
}

Status allows(const http::Access& access, const http::Principal& p) {
  if (access.kind == http::Access::Kind::Public) return ok_status();
  // Comes before the role tests, so a temporary password holds back an admin as well.
  if (p.restricted && !access.temporary_password)
    return Error::forbidden("Choisissez d'abord votre nouveau mot de passe.");
  if (access.kind == http::Access::Kind::Role && p.role < access.role)
    return Error::forbidden("Accès refusé : votre rôle ne permet pas cette opération.");
  // An admin passes without the permission being in the list.
  if (access.kind == http::Access::Kind::Permission && p.role != Role::Admin &&
      std::find(p.permissions.begin(), p.permissions.end(), access.permission) == p.permissions.end())
    return Error::forbidden(access.denied.empty() ? "Accès refusé : vous n'avez pas le droit nécessaire."
                                                  : access.denied);
  // Comes last and spares no role: an admin who passed the tests above is still refused when
  // listed here.
  for (const auto& r : access.refused)
    if (p.role == r.role) return Error::forbidden(r.message);
  return ok_status();
}

// Throws std::logic_error, so a bad route is reported when it is checked rather than when a user
// meets it.
void check_route_access(const http::Route& route) {
  const auto& a = route.access;
  if (a.kind == http::Access::Kind::Permission && !is_known_permission(a.permission))
    throw std::logic_error("droit inconnu « " + a.permission + " » pour " + route.pattern);
  // allows returns on a public route before reading these rules, so they would silently have no
  // effect.
  if (a.kind == http::Access::Kind::Public && (a.temporary_password || !a.refused.empty()))
    throw std::logic_error("route publique avec des règles de rôle : " + route.pattern);
}

// The caller's own session is not spared: staying signed in takes an issue_session after this
// call, not before.
void end_sessions(db::Connection& db, std::int64_t user_id) { delete_user_sessions(db, user_id); }

void end_session(db::Connection& db, std::int64_t session_id) { delete_session(db, session_id); }

}  // namespace zelko::auth
