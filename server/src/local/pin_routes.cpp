/*
 * Answers the /local/account/pin calls, mostly with SQL run directly on the request's connection.
 * An account has at most one row in local_pins, and check_pin is the one place that compares a PIN
 * with it, for both the verify call and the sign-in, so their wrong tries share one count. Enough
 * wrong tries in a row set the blocked flag, which then refuses the right PIN too. Sign-in goes on
 * to issue a session, while the verify call only confirms. Setting a PIN is guarded by the account
 * password and a throttle of its own.
 */
#include "local/pin_routes.hpp"

#include "auth/roles.hpp"
#include "auth/session.hpp"
#include "auth/throttle.hpp"
#include "core/crypto.hpp"
#include "http/body.hpp"

namespace zelko::local {

namespace {

using http::Access;
using http::Method;
using http::Reply;
using http::Request;

// The try that brings the count to this number blocks the PIN: tries 1 to 4 are refused as wrong,
// the fifth as blocked.
constexpr int kMaxWrongPins = 5;
const char* kBlocked = "Code bloqué : connectez-vous avec votre mot de passe pour le réactiver.";
const char* kTooFast = "Trop d'essais, patientez un instant.";

// Wrong PINs from one address, over every account: the per-account block stops guessing one PIN,
// this slows cycling through the accounts of the list. Past 20 in a minute each try waits its
// turn rather than being refused, so nobody's right PIN is turned away.
auth::Pacer& address_pacer() {
  static auth::Pacer p(20, std::chrono::minutes(1), std::chrono::seconds(1), std::chrono::seconds(5));
  return p;
}
auth::Throttle& password_throttle() {
  static auth::Throttle t(10, std::chrono::minutes(5));
  return t;
}

nlohmann::json pin_state(db::Connection& db, std::int64_t user_id) {
  db::Statement q(db, "SELECT blocked FROM local_pins WHERE user_id = ?");
  q.bind(1, user_id);
  if (!q.step()) return {{"has_pin", false}, {"blocked", false}};
  return {{"has_pin", true}, {"blocked", q.get_int(0) != 0}};
}

// Checks a PIN of the account and counts a wrong one; the caller keeps that count even though the
// call is refused.
Status check_pin(Request& req, std::int64_t user_id, const std::string& pin) {
  const std::string address = auth::Throttle::key("addr:", req.client_address());
  // Columns are read by position below: 0 is the hash, 1 the count, 2 the block. Changing the
  // SELECT order means changing those reads.
  db::Statement q(req.db, "SELECT pin_hash, failed_tries, blocked FROM local_pins WHERE user_id = ?");
  q.bind(1, user_id);
  if (!q.step()) return Error::bad_input("Aucun code PIN n'est défini pour ce compte sur ce poste.");
  if (q.get_int(2) != 0) return Error::throttled(kBlocked);
  // The turn is taken before the hash is compared, so a right PIN may have to wait as well. With a
  // positive wait the call stops here, uncounted; a request marked paced skips the step.
  if (!req.paced) {
    req.run_again_after = address_pacer().turn(address);
    if (req.run_again_after.count() > 0) return Error::throttled(kTooFast);
  }
  const auto hash = q.get_text(0);
  const auto failed = q.get_int(1);
  if (crypto::verify_secret(hash, pin)) {
    // Clears earlier wrong tries, so only tries in a row add up; at 0 there is nothing to write.
    if (failed > 0) db::Statement(req.db, "UPDATE local_pins SET failed_tries = 0 WHERE user_id = ?").bind(1, user_id).run();
    return ok_status();
  }
  address_pacer().record_failure(address);
  // The value read above is the count before this try: 3 gives 4 >= 5, false; 4 gives 5 >= 5,
  // true.
  const bool now_blocked = failed + 1 >= kMaxWrongPins;
  db::Statement(req.db, "UPDATE local_pins SET failed_tries = failed_tries + 1, blocked = ? WHERE user_id = ?")
      .bind_all(now_blocked, user_id)
      .run();
  // Set before either error return, or the count would be dropped with the refused call.
  req.keep_changes_on_error = true;
  if (now_blocked) return Error::throttled(kBlocked);
  return Error::bad_input("Code PIN incorrect.");
}

Result<Reply> get_pin(Request& req) { return Reply::json(pin_state(req.db, auth::principal_user_id(req))); }

Result<Reply> put_pin(Request& req) {
  const auto password = http::text_field(req.body, "password");
  const auto pin = http::text_field(req.body, "pin");
  if (!password || password->empty()) return Error::bad_input("Votre mot de passe est obligatoire.");
  if (!pin || !auth::valid_pin(*pin)) return Error::bad_input("Le code PIN doit contenir 4 à 6 chiffres.");
  auto user = auth::load_user(req.db, auth::principal_user_id(req));
  if (!user) return Error::unauthenticated("Session absente ou expirée. Veuillez vous reconnecter.");
  const std::string key = "pin-password:" + std::to_string(user->id);
  // Comes before the password comparison. Only wrong passwords are recorded, and a right one does
  // not clear the earlier ones here.
  if (password_throttle().blocked(key)) return Error::throttled(kTooFast);
  if (!crypto::verify_secret(user->password_hash, *password)) {
    password_throttle().record(key);
    return Error::bad_input("Mot de passe incorrect.");
  }
  auth::store_pin(req.db, user->id, *pin);
  return Reply::json(pin_state(req.db, user->id));
}

Result<Reply> delete_pin(Request& req) {
  const auto id = auth::principal_user_id(req);
  db::Statement(req.db, "DELETE FROM local_pins WHERE user_id = ?").bind(1, id).run();
  return Reply::json(pin_state(req.db, id));
}

Result<Reply> verify_pin(Request& req) {
  const auto pin = http::text_field(req.body, "pin");
  if (!pin || pin->empty()) return Error::bad_input("Le code PIN est obligatoire.");
  auto checked = check_pin(req, auth::principal_user_id(req), *pin);
  if (!checked) return checked.error();
  return Reply::json({{"verified", true}});
}

Result<Reply> pin_users(Request& req) {
  // The staff of this terminal: everyone when it is not activated yet, else the accounts of its
  // store and those attached to no store.
  db::Statement q(req.db,
                  "SELECT u.id, u.full_name, u.role FROM users u JOIN local_pins p ON p.user_id = u.id"
                  " WHERE p.blocked = 0 AND u.is_active = 1 AND u.role <> 'client' AND u.must_change_password = 0"
                  " AND (u.store_id IS NULL OR NOT EXISTS (SELECT 1 FROM terminal)"
                  "      OR u.store_id = (SELECT store_id FROM terminal WHERE id = 1))"
                  " ORDER BY u.full_name COLLATE NOCASE, u.id");
  // An explicit array keeps an empty result as []; a default json value would be sent as null.
  nlohmann::json out = nlohmann::json::array();
  while (q.step())
    out.push_back({{"id", std::to_string(q.get_int(0))}, {"full_name", q.get_text(1)}, {"role", q.get_text(2)}});
  return Reply::json(out);
}

Result<Reply> pin_login(Request& req) {
  const auto user_id = http::id_field(req.body, "user_id");
  const auto pin = http::text_field(req.body, "pin");
  if (!user_id || !pin || pin->empty()) return Error::bad_input("Choisissez une personne et saisissez son code PIN.");
  auto user = auth::load_user(req.db, *user_id);
  if (!user || !user->is_active) return Error::bad_input("Code PIN incorrect.");
  if (!auth::is_staff_role(user->role)) return Error::forbidden("Accès réservé au personnel autorisé.");
  auto checked = check_pin(req, user->id, *pin);
  if (!checked) return checked.error();
  // A right PIN is not enough while the password is temporary; the test stands before
  // issue_session so that no session is created.
  if (user->must_change_password)
    return Error::forbidden("Mot de passe temporaire : connectez-vous avec votre téléphone et ce mot de passe.");
  const auto tokens = auth::issue_session(req.db, user->id, false);
  return Reply::json(auth::login_result(req.db, *user, tokens, false));
}

}  // namespace

// The user list and the sign-in are open to callers without a session, as both serve people who
// are not signed in yet; the other four act on the session's own account.
std::vector<http::Route> pin_routes() {
  return {
      {Method::Get, "/api/v1/local/account/pin", get_pin, Access::signed_in()},
      {Method::Put, "/api/v1/local/account/pin", put_pin, Access::signed_in()},
      {Method::Delete, "/api/v1/local/account/pin", delete_pin, Access::signed_in()},
      {Method::Post, "/api/v1/local/account/pin/verify", verify_pin, Access::signed_in()},
      {Method::Get, "/api/v1/local/account/pin/users", pin_users, Access::public_route()},
      {Method::Post, "/api/v1/local/account/pin/login", pin_login, Access::public_route()},
  };
}

}  // namespace zelko::local
