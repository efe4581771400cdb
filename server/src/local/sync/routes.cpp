/*
 * Serves the activation and sync status of this till over HTTP, with the database work left to the
 * record functions. Activation takes one or two requests: the first checks phone and password, and
 * finishes at once when a single store is eligible; otherwise it returns a one-time token and the
 * store list, and a second request brings the token back with the chosen store. Both paths end in
 * activate_terminal. The throttle and the pacer live for the whole process and are shared by all
 * requests, while pending activations are kept in the database between the two steps.
 */
#include "local/sync/routes.hpp"

#include "auth/credentials.hpp"
#include "auth/records.hpp"
#include "auth/rules.hpp"
#include "auth/session.hpp"
#include "auth/throttle.hpp"
#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "http/body.hpp"
#include "local/sync/records.hpp"
#include "local/sync/rules.hpp"

namespace zelko::local::sync {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

const char* kDefaultName = "Poste de caisse";

// Counts failures per phone number. The function-local static gives the process one instance,
// built on first use, so the counts carry over from one request to the next.
auth::Throttle& activation_throttle() {
  static auth::Throttle t(10, std::chrono::minutes(5));
  return t;
}
// Wrong activations from one address over every phone: past 20 in 5 minutes, each try waits its turn.
auth::Pacer& activation_pacer() {
  static auth::Pacer p(20, std::chrono::minutes(5), std::chrono::seconds(1), std::chrono::seconds(5));
  return p;
}

Error already_activated(const Terminal& t) { return Error::conflict("Ce poste est déjà activé (" + t.code + ")."); }

// Before activation the name and the code are JSON null, but central_url is an empty string, so a
// client can read it as text in both cases.
Result<Reply> state(Request& req) {
  auto t = load_terminal(req.db());
  return Reply::json({
      {"activated", t.has_value()},
      {"tenant_name", t ? tenant_name(req.db()) : nlohmann::json(nullptr)},
      {"terminal_code", t ? nlohmann::json(t->code) : nlohmann::json(nullptr)},
      {"central_url", t ? t->central_url : std::string{}},
  });
}

Result<Reply> activate_terminal(db::Connection& db, std::int64_t user_id, std::int64_t store_id, const std::string& url,
                                const std::string& name) {
  // Looked up again on the connection that does the insert: activate made its own check earlier,
  // through a separate read, and another activation may have finished since then.
  if (auto t = load_terminal(db)) return already_activated(*t);
  Terminal t;
  // For store 3 and sequence 12 the code is POSTE-03-12. The sequence runs over the whole server,
  // not per store.
  t.code = terminal_code(store_id, next_terminal_sequence(db));
  t.name = name;
  t.store_id = store_id;
  t.central_url = url;
  t.activated_at = iso_utc(now_seconds());
  insert_terminal(db, t, user_id);
  // Called without a cut-off, this drops the unexpired activations too, so no token from a first
  // step outlives a successful activation.
  delete_pending_activations(db);
  return Reply::json({{"activated", true},
                      {"terminal_code", t.code},
                      {"tenant_name", tenant_name(db)},
                      {"store_id", std::to_string(store_id)},
                      {"store_name", store_name(db, store_id)}});
}

Result<Reply> activate(Request& req) {
  if (auto t = req.read([](db::Connection& db) { return load_terminal(db); })) return already_activated(*t);
  if (!req.body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  const auto url = clean_central_url(http::text_field(req.body, "central_url").value_or(""));
  if (!url) return Error::bad_input("Adresse du serveur ZELKO invalide : elle doit commencer par http:// ou https://.");
  std::string name = http::trimmed_field(req.body, "name").value_or("");
  // The default is put in before the length check, so a missing or blank name is accepted and
  // never reported as a problem.
  if (name.empty()) name = kDefaultName;
  if (auto problem = http::name_problem(name, 120, "Le nom du poste")) return Error::bad_input(*problem);

  // Second step: the answer to the store question.
  if (auto activation = http::text_field(req.body, "activation")) {
    auto& db = req.db();
    // The token itself is not stored, so the one received is hashed and looked up by that hash. An
    // unknown token and an expired one give the same answer.
    const auto user_id = pending_activation_user(db, crypto::token_hash(*activation), now_seconds());
    if (!user_id)
      return Error::bad_input("Activation expirée : recommencez avec votre téléphone et votre mot de passe.");
    const auto store_id = http::id_field(req.body, "store_id");
    // The store is checked again here because the id comes from the client, and the store may have
    // been disabled since the list was sent.
    if (!store_id || !is_activation_store(db, *store_id))
      return Error::bad_input("Magasin introuvable ou désactivé : choisissez un magasin de la liste.");
    return activate_terminal(db, *user_id, *store_id, *url, name);
  }

  const auto phone_text = http::trimmed_field(req.body, "phone").value_or("");
  const auto password = http::text_field(req.body, "password").value_or("");
  if (phone_text.empty() || password.empty())
    return Error::bad_input("Le téléphone et le mot de passe sont obligatoires.");
  // A number that cannot be normalized is used as typed, so it still gets a throttle key and ends
  // as an ordinary wrong login.
  const auto phone = auth::normalize_phone(phone_text).value_or(phone_text);
  const std::string key = auth::Throttle::key("activation:", phone);
  const std::string address = auth::Throttle::key("addr:", req.client_address());
  const char* too_many = "Trop de tentatives d'activation. Réessayez dans quelques minutes.";
  if (activation_throttle().blocked(key)) return Error::throttled(too_many);
  // A request already marked as paced skips this and goes on to the password check. Otherwise the
  // pacer gives a delay for the address: zero lets the request continue, a positive one is left in
  // run_again_after along with the throttled error.
  if (!req.paced) {
    req.run_again_after = activation_pacer().turn(address);
    if (req.run_again_after.count() > 0) return Error::throttled(too_many);
  }
  auto user = req.read([&](db::Connection& db) { return auth::find_user_by_phone(db, phone); });
  // The result has two levels: an error means the check could not be carried out, and is returned
  // without counting a failure; false means wrong credentials. The user may be absent here, and is
  // dereferenced below only once the value is true.
  auto ok = auth::check_password(user, password);
  if (!ok) return ok.error();
  if (!ok.value()) {
    activation_throttle().record(key);
    activation_pacer().record_failure(address);
    return Error::bad_input("Identifiants invalides : téléphone ou mot de passe incorrect.");
  }
  // The account's own state is looked at after the password, so these more precise messages are
  // given only to someone who knew it.
  if (!user->is_active) return Error::forbidden("Ce compte est désactivé. Adressez-vous à votre responsable.");
  if (auth::temporary_password_expired(user->must_change_password, user->temporary_password_expires, now_seconds()))
    return Error::bad_input(auth::kTemporaryPasswordExpired);
  if (user->role < Role::Manager) return Error::forbidden("Seul un gérant ou un administrateur peut activer ce poste.");
  // Reached only when every account check has passed. A correct password on a disabled or too
  // junior account leaves the earlier failures counted.
  activation_throttle().clear(key);

  // One active store: activated at once; several: the store question.
  auto& db = req.db();
  const auto stores = activation_stores(db);
  if (stores.empty()) return Error::invalid("Aucun magasin actif : créez d'abord un magasin.");
  if (stores.size() == 1) return activate_terminal(db, user->id, stores.front().id, *url, name);

  nlohmann::json choices = nlohmann::json::array();
  for (const auto& s : stores) choices.push_back({{"id", std::to_string(s.id)}, {"name", s.name}});
  const auto token = crypto::random_token();
  const auto now = now_seconds();
  // Only expired activations are purged, so another user halfway through the store question keeps
  // a valid token. One clock reading serves both the purge and the new expiry.
  delete_pending_activations(db, now);
  insert_pending_activation(db, crypto::token_hash(token), user->id, now + auth::activation_lifetime());
  return Reply::json({{"needs_store", true}, {"stores", choices}, {"activation", token}});
}

Result<Reply> status(Request& req) {
  auto t = load_terminal(req.db());
  // This server is its own central: when activated it is reachable and has nothing waiting.
  return Reply::json({
      {"activated", t.has_value()},
      {"central_reachable", t.has_value()},
      {"session_expired", false},
      {"last_error", nullptr},
      {"waiting_sales", 0},
      {"waiting_other", 0},
      {"refused_documents", 0},
      {"refused_examples", nlohmann::json::array()},
      {"last_push_at", nullptr},
      {"last_pull_at", t ? nlohmann::json(t->activated_at) : nlohmann::json(nullptr)},
      {"terminal_code", t ? t->code : std::string{}},
      {"central_url", t ? t->central_url : std::string{}},
  });
}

// This server is the shop's system of record: a run has nothing to push or pull and nothing is ever
// refused, so both calls only check that the post is activated.
Result<Reply> run(Request& req) {
  // Serves both the run and the retry-refused routes.
  if (!load_terminal(req.db())) return Error::conflict("Ce poste n'est pas activé : rien à synchroniser.");
  return Reply::no_content();
}

}  // namespace

std::vector<http::Route> routes() {
  return {
      {Method::Get, "/api/v1/local/sync/state", state, Access::public_route(), Mode::Read},
      {Method::Post, "/api/v1/local/sync/activate", activate, Access::public_route(), Mode::Write},
      {Method::Get, "/api/v1/local/sync/status", status, Access::signed_in(), Mode::Read},
      {Method::Post, "/api/v1/local/sync/run", run, Access::signed_in(), Mode::Write},
      {Method::Post, "/api/v1/local/sync/retry-refused", run, Access::signed_in(), Mode::Write},
  };
}

}  // namespace zelko::local::sync
