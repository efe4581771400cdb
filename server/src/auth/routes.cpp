/*
 * Answers the sign-in, session and account calls under /api/v1/auth and lists them with the access
 * they need. Handlers that check or hash a secret share one path: validate the request, read
 * through req.read, do the hashing, and only then call req.db() and check the account again before
 * writing, since it may have changed during the hashing. Keep that order when adding steps. The
 * SQL is left to the functions of auth/records, and the throttles and the pacer are statics shared
 * by all requests.
 */
#include "auth/routes.hpp"

#include "auth/credentials.hpp"
#include "auth/records.hpp"
#include "auth/roles.hpp"
#include "auth/rules.hpp"
#include "auth/session.hpp"
#include "auth/throttle.hpp"
#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "http/body.hpp"
#include "local/pin/records.hpp"

#include <algorithm>

namespace zelko::auth {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

const char* kStaffOnly = "Accès réservé au personnel autorisé.";
// login has no separate text for a phone without an account, so the answer does not tell which
// phones have one.
const char* kBadCredentials = "Téléphone ou mot de passe incorrect.";
const char* kTooManyLogins = "Trop de tentatives de connexion. Réessayez dans quelques minutes.";
const char* kNoSession = "Session absente ou expirée. Veuillez vous reconnecter.";

// Asked only once the password has proved right, so a caller who does not know it is not told that
// it has expired.
bool temporary_expired(const UserRow& user) {
  return temporary_password_expired(user.must_change_password, user.temporary_password_expires, now_seconds());
}

// Counts wrong passwords per phone, whatever address they come from. The function-local static is
// built at the first call and then shared by all sign-ins.
Throttle& login_throttle() {
  static Throttle t(10, std::chrono::minutes(5));
  return t;
}
// Wrong sign-ins from one address over every account: past 50 in 5 minutes, each sign-in from
// there waits its turn (a second apart, 5 s at most). A refusal here would let made-up phones
// lock the real accounts out; the per-phone limit above is the hard one.
Pacer& address_pacer() {
  static Pacer p(50, std::chrono::minutes(5), std::chrono::seconds(1), std::chrono::seconds(5));
  return p;
}
// Kept apart from login_throttle and keyed by user id: wrong tries at changing a password do not
// block the account's sign-in, nor the reverse.
Throttle& password_throttle() {
  static Throttle t(10, std::chrono::minutes(5));
  return t;
}

// The account still has the password that was checked: a change in between refuses the sign-in.
bool unchanged(db::Connection& db, const UserRow& user) {
  const auto now = load_user(db, user.id);
  // An account deleted in the meantime counts as changed.
  return now && now->password_hash == user.password_hash;
}

Result<Reply> login(Request& req) {
  const auto phone_text = http::trimmed_field(req.body, "phone");
  const auto password = http::text_field(req.body, "password");
  if (!phone_text || phone_text->empty() || !password || password->empty())
    return Error::bad_input("Le téléphone et le mot de passe sont obligatoires.");
  // A phone that cannot be normalized is used as typed, for the throttle key as well as the
  // lookup, so it goes through the same steps as any other.
  const auto phone = normalize_phone(*phone_text).value_or(*phone_text);
  const std::string key = Throttle::key("phone:", phone);
  const std::string address = Throttle::key("addr:", req.client_address());
  // Asked before the lookup and the password check, so a blocked phone costs neither.
  if (login_throttle().blocked(key)) return Error::throttled(kTooManyLogins);
  // On the first pass the address takes its turn. A positive delay is left in run_again_after and
  // the handler stops before any password work; a request already marked as paced skips this, or
  // it would be made to wait again.
  if (!req.paced) {
    req.run_again_after = address_pacer().turn(address);
    if (req.run_again_after.count() > 0) return Error::throttled(kTooManyLogins);
  }

  auto user = req.read([&](db::Connection& db) { return find_user_by_phone(db, phone); });
  // `user` may be empty here and is passed on all the same. The lines below dereference it, so
  // they rely on check_password answering true only for an account that was found.
  auto ok = check_password(user, *password);
  if (!ok) return ok.error();
  // Only a wrong password is counted. A check that could not be carried out has returned its own
  // error above and counts against neither the phone nor the address.
  if (!ok.value()) {
    login_throttle().record(key);
    address_pacer().record_failure(address);
    return Error::bad_input(kBadCredentials);
  }
  // Role, deactivation and expiry are looked at after the password, so only someone who knows it
  // learns the state of the account.
  if (!is_staff(user->role)) return Error::forbidden(kStaffOnly);
  if (!user->is_active) return Error::forbidden("Ce compte est désactivé. Adressez-vous à votre responsable.");
  if (temporary_expired(*user)) return Error::bad_input(kTemporaryPasswordExpired);
  // Only the phone's count is cleared. The address keeps its own, so one good sign-in does not
  // wipe out its wrong tries on other accounts.
  login_throttle().clear(key);

  auto& db = req.db();
  // A password reset may land while the old password is being checked. Without this test the old
  // password would still open a session, after the reset had ended the others.
  if (!unchanged(db, *user)) return Error::bad_input(kBadCredentials);
  // A password sign-in re-activates a PIN blocked by wrong tries.
  local::pin::unblock_pin(db, user->id);
  // The same flag goes to the session and to the answer, so the client is told of a forced change
  // exactly when its session was opened for one.
  const auto tokens = issue_session(db, user->id, user->must_change_password);
  return Reply::json(login_result(db, *user, tokens, user->must_change_password));
}

Result<Reply> refresh(Request& req) {
  std::string token = bearer_token(req.header("Authorization"));
  // The Authorization header wins; the body is read only when the header gives no token. The
  // answer holds a new access token alone, so the client goes on using the refresh token it has.
  if (token.empty()) token = http::text_field(req.body, "refresh_token").value_or("");
  auto access = refresh_access(req.db(), token);
  if (!access) return access.error();
  return Reply::json({{"access_token", access.value()}, {"token_type", "bearer"}});
}

// Ends the session of the token sent, refresh token included. The lock screen checks a password by
// signing in, and closes at once the session that check opened.
Result<Reply> logout(Request& req) {
  end_session(req.db(), req.principal->session_id);
  return Reply::no_content();
}

Result<Reply> me(Request& req) {
  auto user = load_user(req.db(), req.user_id());
  if (!user) return Error::unauthenticated(kNoSession);
  auto out = session_user_json(req.db(), *user);
  // A client restoring a session of a temporary password shows the change form, not the application.
  out["password_change_required"] = req.principal->restricted;
  return Reply::json(out);
}

Result<Reply> change_password(Request& req) {
  const auto current = http::text_field(req.body, "current_password");
  const auto next = http::text_field(req.body, "new_password");
  // A missing new password is refused here; an empty one passes and is refused by the length check
  // below, which gives the more useful reason.
  if (!current || current->empty() || !next)
    return Error::bad_input("Le mot de passe actuel et le nouveau mot de passe sont obligatoires.");
  auto user = req.read([&](db::Connection& db) { return load_user(db, req.user_id()); });
  if (!user) return Error::unauthenticated(kNoSession);
  const std::string key = "user:" + std::to_string(user->id);
  if (password_throttle().blocked(key)) return Error::throttled(kTooManyLogins);
  // The current password comes before the rules on the new one, so a stolen open session cannot be
  // used to try passwords without being counted.
  auto ok = verify_secret(user->password_hash, *current);
  if (!ok) return ok.error();
  if (!ok.value()) {
    password_throttle().record(key);
    return Error::bad_input("Mot de passe actuel incorrect.");
  }
  if (temporary_expired(*user)) return Error::bad_input(kTemporaryPasswordExpired);
  if (http::char_count(*next) < kMinPasswordLength)
    return Error::bad_input("Le nouveau mot de passe doit contenir au moins 8 caractères.");
  if (*next == *current) return Error::bad_input("Le nouveau mot de passe doit être différent de l'actuel.");
  if (!is_staff(user->role)) return Error::forbidden(kStaffOnly);
  // Reached only with the right current password and an acceptable new one. A new password that is
  // too short returns earlier and leaves the count as it was.
  password_throttle().clear(key);
  auto hash = hash_secret(*next);
  if (!hash) return hash.error();

  auto& db = req.db();
  // If the password was reset during the hashing, going on would overwrite the new one on the
  // strength of a password that no longer holds.
  if (!unchanged(db, *user)) return Error::bad_input("Mot de passe actuel incorrect.");
  set_password_hash(db, user->id, hash.value(), std::nullopt);
  // login_result is given this copy, not the stored row, so the copy has to follow the update.
  user->must_change_password = false;
  // Every other session of the account ends with the old password.
  end_sessions(db, user->id);
  // Comes after end_sessions, which would otherwise end this new session too and sign the caller
  // out.
  const auto tokens = issue_session(db, user->id, false);
  return Reply::json(login_result(db, *user, tokens, false));
}

Result<Reply> list_users_route(Request& req) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& u : list_users(req.db())) out.push_back(user_json(u));
  return Reply::json(out);
}

Result<Reply> create_user_route(Request& req) {
  if (!req.body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  NewUserForm form;
  // A missing or unreadable text field becomes empty and is left to check_new_user, so the form is
  // judged in one place instead of stopping at the first gap.
  form.full_name = http::text_field(req.body, "full_name").value_or("");
  form.phone = http::text_field(req.body, "phone").value_or("");
  form.password = http::text_field(req.body, "password").value_or("");
  form.role = http::text_field(req.body, "role").value_or("");
  // A null store_id is the same as none: the account is made without a store.
  if (req.body.contains("store_id") && !req.body["store_id"].is_null()) {
    form.store_id = http::id_field(req.body, "store_id");
    if (!form.store_id) return Error::bad_input("Magasin introuvable.").field("store_id", "Magasin introuvable.");
  }
  // A PIN of another type is refused, not dropped: the account would be made without it.
  if (auto pin = req.body.find("pin"); pin != req.body.end() && !pin->is_null()) {
    if (!pin->is_string())
      return Error::bad_input("Le PIN doit contenir 4 à 8 caractères.")
          .field("pin", "Le PIN doit contenir 4 à 8 caractères.");
    // An empty PIN means no PIN here, whereas update_user puts an empty one through
    // valid_approval_pin.
    if (!pin->get_ref<const std::string&>().empty()) form.pin = pin->get<std::string>();
  }
  // An unknown role is not refused at this point: parse_role gives nothing, the rank test is
  // skipped and the role is left to check_new_user.
  if (const auto role = parse_role(form.role); role && !may_create_role(req.principal->role, *role))
    return Error::forbidden("Vous ne pouvez pas créer un compte de ce rôle.");

  Error invalid = Error::bad_input("Le compte n'a pas pu être créé : vérifiez les champs signalés.");
  const auto user = check_new_user(form, invalid);
  // `invalid` comes here with the problems check_new_user found, and the store's is added, so one
  // answer marks all the fields to correct.
  if (auto checked = req.read([&](db::Connection& db) { return check_new_user_in(db, user, invalid); }); !checked)
    return checked.error();
  // Hashing waits until the checks have passed, so a refused form costs none, and it is done
  // before req.db() is called.
  auto password_hash = hash_secret(user.password);
  if (!password_hash) return password_hash.error();
  std::optional<std::string> pin_hash;
  if (user.pin) {
    auto h = hash_secret(*user.pin);
    if (!h) return h.error();
    pin_hash = h.value();
  }

  auto& db = req.db();
  // Checked again inside the write: another call may have taken the phone meanwhile.
  Error again = Error::bad_input(invalid.message);
  if (auto checked = check_new_user_in(db, user, again); !checked) return checked.error();
  const auto id = insert_user(db, user, password_hash.value(), pin_hash);
  return Reply::json(user_json(*load_user(db, id)), 201);
}

// The target of a call on one account, checked against the caller's rank.
Result<UserRow> managed_target(Request& req, const char* refusal) {
  // An id that cannot be parsed and one that matches no account both end in the same not-found
  // answer.
  const auto id = http::parse_id(req.param("id"));
  auto target = id ? req.read([&](db::Connection& db) { return load_user(db, *id); }) : std::nullopt;
  if (!target) return Error::not_found("Utilisateur introuvable.");
  // Judges the role as read at this moment. A handler that writes later must check again on its
  // own connection: update_user repeats the rank test, put_permissions requires the same role.
  if (!may_manage_user(req.principal->role, target->role)) return Error::forbidden(refusal);
  return *target;
}

const char* kNotYours = "Vous ne pouvez pas modifier un compte de rang égal ou supérieur au vôtre.";
const char* kLastAdmin = "Il doit rester au moins un administrateur actif.";

// Changes only the fields present in the body. All of them are checked, and the PIN hashed, before
// the first write, so a refusal leaves the account as it was.
Result<Reply> update_user(Request& req) {
  if (!req.body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  auto found = managed_target(req, kNotYours);
  if (!found) return found.error();
  const UserRow target = found.value();
  const auto& body = req.body;
  const bool self = target.id == req.user_id();

  std::optional<std::string> name;
  if (auto it = body.find("full_name"); it != body.end()) {
    // A value that is not a string is read as empty and gets the same answer as a blank name.
    const auto text = it->is_string() ? http::trim(it->get<std::string>()) : std::string{};
    if (text.empty())
      return Error::bad_input("Le nom complet est obligatoire.").field("full_name", "Le nom complet est obligatoire.");
    if (auto problem = http::name_problem(text, 120, "Le nom complet"))
      return Error::bad_input(*problem).field("full_name", *problem);
    name = text;
  }
  std::optional<Role> role;
  if (auto it = body.find("role"); it != body.end()) {
    const auto text = it->is_string() ? it->get<std::string>() : std::string{};
    role = parse_role(text);
    if (!role) return Error::bad_input("Rôle inconnu : " + text + ".").field("role", "Rôle inconnu.");
    // A client account cannot sign in: no staff account is turned into one.
    if (*role != target.role && !is_staff(*role))
      return Error::bad_input(kStaffRolesOnly).field("role", kStaffRolesOnly);
    // Nobody raises or lowers their own rank, even with another admin left.
    if (self && *role != target.role) return Error::forbidden("Vous ne pouvez pas modifier votre propre rôle.");
    // The role rules look only at a real change, so a client may send the present role back along
    // with other fields.
    if (*role != target.role && !may_create_role(req.principal->role, *role))
      return Error::forbidden("Vous ne pouvez pas donner un rôle égal ou supérieur au vôtre.");
  }
  // Tells a missing store_id from a null one, since both leave store_id empty: missing keeps the
  // present store, null removes it.
  bool store_sent = false;
  std::optional<std::int64_t> store_id;
  if (auto it = body.find("store_id"); it != body.end()) {
    store_sent = true;
    if (!it->is_null()) {
      store_id = http::id_field(body, "store_id");
      if (!store_id) return Error::bad_input("Magasin introuvable.").field("store_id", "Magasin introuvable.");
    }
  }
  std::optional<bool> active;
  if (auto it = body.find("is_active"); it != body.end()) {
    if (!it->is_boolean()) return Error::bad_input("Le champ is_active doit valoir true ou false.");
    active = it->get<bool>();
    if (self && !*active) return Error::forbidden("Vous ne pouvez pas désactiver votre propre compte.");
  }
  std::optional<std::string> pin_hash;
  if (auto it = body.find("pin"); it != body.end()) {
    if (!it->is_string() || !valid_approval_pin(it->get_ref<const std::string&>()))
      return Error::bad_input("Le PIN doit contenir 4 à 8 caractères.")
          .field("pin", "Le PIN doit contenir 4 à 8 caractères.");
    // Uses the role the account will have after this call, so one request can make an agent a
    // manager and set the PIN, and one that turns a manager into an agent cannot set it.
    if (!may_hold_approval_pin(role.value_or(target.role)))
      return Error::bad_input("Seuls les gérants et les administrateurs ont un PIN d'autorisation.")
          .field("pin", "Seuls les gérants et les administrateurs ont un PIN d'autorisation.");
    auto h = hash_secret(it->get<std::string>());
    if (!h) return h.error();
    pin_hash = h.value();
  }

  auto& db = req.db();
  // Read again in the write: the account may have changed since the check above.
  const auto now = load_user(db, target.id);
  if (!now) return Error::not_found("Utilisateur introuvable.");
  if (!may_manage_user(req.principal->role, now->role)) return Error::forbidden(kNotYours);
  // What the account will be once the change is made, with the present value standing in for a
  // field not sent. For the only active admin, {"is_active": false} gives false and
  // other_active_admins gives 0, so the call is refused; a new name alone gives true and passes.
  const bool stays_admin = role.value_or(now->role) == Role::Admin && active.value_or(now->is_active);
  if (now->role == Role::Admin && now->is_active && !stays_admin && other_active_admins(db, now->id) == 0)
    return Error::bad_input(kLastAdmin);
  // Only a different store is checked, so an account whose store has since been disabled can still
  // be edited when the client sends the same store_id back.
  if (store_id && *store_id != now->store_id.value_or(0))
    if (auto problem = store_problem(db, *store_id)) return Error::bad_input(*problem).field("store_id", *problem);
  if (name) set_user_name(db, now->id, *name);
  if (role) set_user_role(db, now->id, *role);
  // Tests store_sent, not store_id, or a null sent to remove the store would be ignored.
  if (store_sent) set_user_store(db, now->id, store_id);
  if (pin_hash) store_approval_pin(db, now->id, *pin_hash);
  if (active) {
    set_user_active(db, now->id, *active);
    // A deactivated account is signed out everywhere.
    if (!*active) end_sessions(db, now->id);
  }
  // A manager turned into an agent loses the approval PIN, or it would go on authorising prices
  // and discounts.
  if (role && *role != now->role && !may_hold_approval_pin(*role)) delete_approval_pin(db, now->id);
  return Reply::json(user_json(*load_user(db, now->id)));
}

// The two lists follow catalogue order; the catalog itself is a JSON object, whose keys
// nlohmann::json sorts by name.
nlohmann::json permissions_json(db::Connection& db, const UserRow& user) {
  nlohmann::json catalog = nlohmann::json::object();
  for (const auto& p : permission_catalog()) catalog[std::string(p.name)] = p.label;
  return {{"catalog", catalog},
          {"role_defaults", role_default_permissions(user.role)},
          {"effective", effective_permissions(db, user.id, user.role)}};
}

Result<Reply> get_permissions(Request& req) {
  const auto id = http::parse_id(req.param("id"));
  auto user = id ? load_user(req.db(), *id) : std::nullopt;
  if (!user) return Error::not_found("Utilisateur introuvable.");
  return Reply::json(permissions_json(req.db(), *user));
}

// The overrides sent replace all the stored ones: a permission left out of the body goes back to
// the role's default.
Result<Reply> put_permissions(Request& req) {
  auto found = managed_target(req, kNotYours);
  if (!found) return found.error();
  const UserRow target = found.value();
  if (target.role == Role::Admin) return Error::bad_input("Un administrateur a toutes les permissions.");
  const auto overrides = req.body.is_object() ? req.body.find("overrides") : req.body.end();
  if (!req.body.is_object() || overrides == req.body.end() || !overrides->is_object())
    return Error::bad_input("Le champ overrides doit être un objet : permission → true ou false.");
  auto& db = req.db();
  const auto now = load_user(db, target.id);
  // The role must be the one managed_target approved: the rank test and the defaults below are
  // both based on it.
  if (!now || now->role != target.role) return Error::conflict("Le compte a changé entre-temps ; rechargez la page.");
  const auto defaults = role_default_permissions(target.role);
  // Read before the replacement, to know what the account already has when a grant is judged
  // below.
  const auto held = effective_permissions(db, target.id, target.role);
  const auto has = [](const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
  };
  std::map<std::string, bool> kept;
  for (const auto& [name, granted] : overrides->items()) {
    if (!is_known_permission(name)) return Error::bad_input("Permission inconnue : " + name + ".");
    if (!granted.is_boolean()) return Error::bad_input("La permission " + name + " doit valoir true ou false.");
    // Nobody hands out a permission they do not hold themselves; one the account already has (an
    // admin gave it) is kept as it is, or the page could save nothing else on that account.
    if (granted.get<bool>() && req.principal->role != Role::Admin && !has(req.principal->permissions, name) &&
        !has(held, name))
      return Error::forbidden("Vous ne pouvez pas accorder une permission que vous n'avez pas.");
    // Only the differences from the role are kept: a later change of the role's defaults still applies.
    if (granted.get<bool>() != has(defaults, name)) kept[name] = granted.get<bool>();
  }
  replace_permission_overrides(db, target.id, kept);
  return Reply::json(permissions_json(db, *now));
}

Result<Reply> reset_password(Request& req) {
  const auto id = http::parse_id(req.param("id"));
  auto target = id ? req.read([&](db::Connection& db) { return load_user(db, *id); }) : std::nullopt;
  if (!target) return Error::not_found("Utilisateur introuvable.");
  if (!may_reset_password(req.principal->role, req.user_id(), target->role, target->id))
    return Error::forbidden("Vous ne pouvez pas réinitialiser le mot de passe de ce compte.");
  // Ten characters of an alphabet without look-alikes (no 0/O, 1/l/I), easy to read out loud.
  static constexpr std::string_view kAlphabet = "abcdefghijkmnpqrstuvwxyz23456789";
  std::string temporary;
  // The alphabet has 32 characters, so ten draws give 32^10 = 2^50 possible passwords.
  for (int i = 0; i < 10; ++i) temporary += kAlphabet[crypto::random_below(kAlphabet.size())];
  auto hash = hash_secret(temporary);
  if (!hash) return hash.error();
  auto& db = req.db();
  const auto now = load_user(db, target->id);
  if (!now) return Error::not_found("Utilisateur introuvable.");
  // The target's role may have risen during the hashing, so the rank is tested again on the fresh
  // row.
  if (!may_reset_password(req.principal->role, req.user_id(), now->role, now->id))
    return Error::forbidden("Vous ne pouvez pas réinitialiser le mot de passe de ce compte.");
  // Passing an end makes the password temporary: it stops working at that time and must be changed
  // at sign-in.
  set_password_hash(db, target->id, hash.value(), now_seconds() + temporary_password_lifetime());
  end_sessions(db, target->id);
  auto reply = Reply::json({{"temporary_password", temporary}});
  // This reply is the one place where the password appears in the clear, since only its hash is
  // stored, so no cache may keep it.
  reply.headers.emplace_back("Cache-Control", "no-store");
  return reply;
}

// Turns an account into a client, which update_user refuses to do, and removes what a client may
// not keep: its sessions, its sign-in PIN and its approval PIN. There is no count of the remaining
// admins because the caller, an admin, cannot be the target.
Result<Reply> make_client(Request& req) {
  const auto id = http::parse_id(req.param("id"));
  auto& db = req.db();
  auto user = id ? load_user(db, *id) : std::nullopt;
  if (!user) return Error::not_found("Utilisateur introuvable.");
  if (user->id == req.user_id()) return Error::forbidden("Vous ne pouvez pas modifier votre propre rôle.");
  set_user_role(db, user->id, Role::Client);
  end_sessions(db, user->id);
  local::pin::delete_pin(db, user->id);
  delete_approval_pin(db, user->id);
  return Reply::json(user_json(*load_user(db, user->id)));
}

}  // namespace

// Returned apart from routes(), so this call exists only where a server adds this list as well.
std::vector<http::Route> test_routes() {
  return {{Method::Post, "/api/v1/test/users/{id}/client", make_client, Access::at_least(Role::Admin), Mode::Write}};
}

// Sign-in and refresh are public because their callers have no valid access token yet. A session
// opened with a temporary password reaches only the routes marked open_to_temporary_password:
// enough to see the account, choose a new password or sign out.
std::vector<http::Route> routes() {
  return {
      {Method::Post, "/api/v1/auth/login", login, Access::public_route(), Mode::Write},
      {Method::Post, "/api/v1/auth/refresh", refresh, Access::public_route(), Mode::Write},
      {Method::Post, "/api/v1/auth/logout", logout, Access::signed_in().open_to_temporary_password(), Mode::Write},
      {Method::Get, "/api/v1/auth/me", me, Access::signed_in().open_to_temporary_password(), Mode::Read},
      {Method::Post, "/api/v1/auth/change-password", change_password, Access::signed_in().open_to_temporary_password(),
       Mode::Write},
      {Method::Get, "/api/v1/auth/users", list_users_route, Access::at_least(Role::Manager), Mode::Read},
      {Method::Post, "/api/v1/auth/users", create_user_route, Access::with_permission("users.manage"), Mode::Write},
      {Method::Patch, "/api/v1/auth/users/{id}", update_user, Access::with_permission("users.manage"), Mode::Write},
      {Method::Get, "/api/v1/auth/users/{id}/permissions", get_permissions, Access::with_permission("users.manage"),
       Mode::Read},
      {Method::Put, "/api/v1/auth/users/{id}/permissions", put_permissions, Access::with_permission("users.manage"),
       Mode::Write},
      // A manager resets the passwords of lower roles without the right to manage accounts.
      {Method::Post, "/api/v1/auth/users/{id}/reset-password", reset_password, Access::at_least(Role::Manager),
       Mode::Write},
  };
}

}  // namespace zelko::auth
