/*
 * Serves the PIN endpoints of a terminal: showing, setting and removing one's own PIN, listing who
 * may sign in with one, and the sign-in itself. Verification and sign-in both go through
 * check_pin, so their wrong tries add to the same per-account count and either can block the
 * other. That check reads the row, compares the hash and only then writes, which is why the write
 * tests the row again. Setting a PIN asks for the account password instead and has its own
 * throttle. The two limiters are static objects shared by all requests, while the count and the
 * block live in the database.
 */
#include "local/pin/routes.hpp"

#include "auth/credentials.hpp"
#include "auth/records.hpp"
#include "auth/rules.hpp"
#include "auth/session.hpp"
#include "auth/throttle.hpp"
#include "http/body.hpp"
#include "local/pin/records.hpp"

namespace zelko::local::pin {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

const char* kBlocked = "Code bloqué : connectez-vous avec votre mot de passe pour le réactiver.";
const char* kTooFast = "Trop d'essais, patientez un instant.";
const char* kNoSession = "Session absente ou expirée. Veuillez vous reconnecter.";

// Wrong PINs from one address, over every account: the per-account block stops guessing one PIN,
// this slows cycling through the accounts of the list. Past 20 in a minute each try waits its
// turn rather than being refused, so nobody's right PIN is turned away.
auth::Pacer& address_pacer() {
  static auth::Pacer p(20, std::chrono::minutes(1), std::chrono::seconds(1), std::chrono::seconds(5));
  return p;
}
// Counts wrong passwords given while setting a PIN, under one key per account, apart from the
// address pacing above.
auth::Throttle& password_throttle() {
  static auth::Throttle t(10, std::chrono::minutes(5));
  return t;
}

// Checks a PIN of the account outside any lock, then writes the outcome; a wrong PIN is counted
// and kept even though the call is refused.
Status check_pin(Request& req, std::int64_t user_id, const std::string& pin) {
  const std::string address = auth::Throttle::key("addr:", req.client_address());
  const auto row = req.read([&](db::Connection& db) { return load_pin(db, user_id); });
  if (!row) return Error::bad_input("Aucun code PIN n'est défini pour ce compte sur ce poste.");
  // A blocked PIN is refused before the hash is compared, so even the right PIN does not get
  // through.
  if (row->blocked) return Error::throttled(kBlocked);
  // A request already marked paced takes no second turn. Otherwise a positive wait is handed back
  // in run_again_after and the call ends before a hash is compared or a try counted, so waiting
  // costs the account nothing.
  if (!req.paced) {
    req.run_again_after = address_pacer().turn(address);
    if (req.run_again_after.count() > 0) return Error::throttled(kTooFast);
  }
  auto right = auth::verify_secret(row->hash, pin);
  if (!right) return right.error();
  if (right.value()) {
    if (accept_pin(req.db(), user_id, row->hash)) return ok_status();
    // Blocked or replaced between the check and now.
    const auto now = load_pin(req.db(), user_id);
    return now && now->blocked ? Error::throttled(kBlocked) : Error::bad_input("Code PIN incorrect.");
  }
  address_pacer().record_failure(address);
  const bool now_blocked = count_wrong_pin(req.db(), user_id);
  // Both returns below are errors, and without this flag the count just written would not outlast
  // them.
  req.keep_changes_on_error = true;
  if (now_blocked) return Error::throttled(kBlocked);
  return Error::bad_input("Code PIN incorrect.");
}

Result<Reply> get_pin(Request& req) { return Reply::json(pin_state_json(req.db(), req.user_id())); }

Result<Reply> put_pin(Request& req) {
  const auto password = http::text_field(req.body, "password");
  const auto pin = http::text_field(req.body, "pin");
  if (!password || password->empty()) return Error::bad_input("Votre mot de passe est obligatoire.");
  if (!pin || !auth::valid_pin(*pin)) return Error::bad_input("Le code PIN doit contenir 4 à 6 chiffres.");
  auto user = req.read([&](db::Connection& db) { return auth::load_user(db, req.user_id()); });
  if (!user) return Error::unauthenticated(kNoSession);
  const std::string key = "pin-password:" + std::to_string(user->id);
  // Tested before the comparison, so a throttled account cannot use even the right password; only
  // wrong passwords are recorded.
  if (password_throttle().blocked(key)) return Error::throttled(kTooFast);
  auto right = auth::verify_secret(user->password_hash, *password);
  if (!right) return right.error();
  if (!right.value()) {
    password_throttle().record(key);
    return Error::bad_input("Mot de passe incorrect.");
  }
  auto hash = auth::hash_secret(*pin);
  if (!hash) return hash.error();
  // Also lifts a block and resets the count, since the password has just been proved.
  store_pin(req.db(), user->id, hash.value());
  return Reply::json(pin_state_json(req.db(), user->id));
}

Result<Reply> delete_pin_route(Request& req) {
  delete_pin(req.db(), req.user_id());
  return Reply::json(pin_state_json(req.db(), req.user_id()));
}

Result<Reply> verify_pin(Request& req) {
  const auto pin = http::text_field(req.body, "pin");
  if (!pin || pin->empty()) return Error::bad_input("Le code PIN est obligatoire.");
  auto checked = check_pin(req, req.user_id(), *pin);
  if (!checked) return checked.error();
  return Reply::json({{"verified", true}});
}

Result<Reply> pin_users_route(Request& req) {
  // Starts as an array so that an empty list is sent as [] and not as null.
  nlohmann::json out = nlohmann::json::array();
  for (const auto& u : pin_users(req.db()))
    out.push_back({{"id", std::to_string(u.id)}, {"full_name", u.full_name}, {"role", u.role}});
  return Reply::json(out);
}

Result<Reply> pin_login(Request& req) {
  const auto user_id = http::id_field(req.body, "user_id");
  const auto pin = http::text_field(req.body, "pin");
  if (!user_id || !pin || pin->empty()) return Error::bad_input("Choisissez une personne et saisissez son code PIN.");
  auto user = req.read([&](db::Connection& db) { return auth::load_user(db, *user_id); });
  if (!user || !user->is_active) return Error::bad_input("Code PIN incorrect.");
  if (!is_staff(user->role)) return Error::forbidden("Accès réservé au personnel autorisé.");
  auto checked = check_pin(req, user->id, *pin);
  if (!checked) return checked.error();
  // Tested after the PIN, so only someone who entered the right one is told about the temporary
  // password.
  if (user->must_change_password)
    return Error::forbidden("Mot de passe temporaire : connectez-vous avec votre téléphone et ce mot de passe.");
  const auto tokens = auth::issue_session(req.db(), user->id, false);
  return Reply::json(auth::login_result(req.db(), *user, tokens, false));
}

}  // namespace

// Verification is a write although it only answers yes or no, because check_pin updates the count.
// The list and the sign-in are public since they come before a session exists.
std::vector<http::Route> routes() {
  return {
      {Method::Get, "/api/v1/local/account/pin", get_pin, Access::signed_in(), Mode::Read},
      {Method::Put, "/api/v1/local/account/pin", put_pin, Access::signed_in(), Mode::Write},
      {Method::Delete, "/api/v1/local/account/pin", delete_pin_route, Access::signed_in(), Mode::Write},
      {Method::Post, "/api/v1/local/account/pin/verify", verify_pin, Access::signed_in(), Mode::Write},
      {Method::Get, "/api/v1/local/account/pin/users", pin_users_route, Access::public_route(), Mode::Read},
      {Method::Post, "/api/v1/local/account/pin/login", pin_login, Access::public_route(), Mode::Write},
  };
}

}  // namespace zelko::local::pin
