/*
 * Serves the activation and sync status of a till over HTTP, running its SQL directly on the
 * request's connection. The terminal is the row with id 1, and its presence is what counts as
 * activated. Activation either completes in one request, when a single store is eligible, or
 * stores a hashed token and asks the client to choose a store in a second request. Both ways end
 * in activate_terminal, which writes the row and removes the pending activations. Failed logins
 * are counted in process-wide objects, by phone and by address.
 */
#include "local/sync_routes.hpp"

#include "auth/roles.hpp"
#include "auth/session.hpp"
#include "auth/throttle.hpp"
#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "http/body.hpp"

#include <cstdio>

namespace zelko::local {

namespace {

using http::Access;
using http::Method;
using http::Reply;
using http::Request;

const char* kDefaultName = "Poste de caisse";

struct Terminal {
  std::string code, name, central_url, activated_at;
  std::int64_t store_id = 0;
};

// Empty until the till is activated; the other functions take that as the sign of an unactivated
// till.
std::optional<Terminal> load_terminal(db::Connection& db) {
  db::Statement q(db, "SELECT code, name, central_url, store_id, activated_at FROM terminal WHERE id = 1");
  if (!q.step()) return std::nullopt;
  // The values follow the order of the struct's fields, not of the SELECT: activated_at is column
  // 4 but comes before store_id, column 3. A change to either order must be matched here.
  return Terminal{q.get_text(0), q.get_text(1), q.get_text(2), q.get_text(4), q.get_int(3)};
}

// Gives JSON null rather than an empty string when the tenant row does not exist yet.
nlohmann::json tenant_name(db::Connection& db) {
  db::Statement q(db, "SELECT name FROM tenant WHERE id = 1");
  return q.step() ? nlohmann::json(q.get_text(0)) : nlohmann::json(nullptr);
}

// One instance for the process, built on first use, so failures are remembered between requests.
// Its keys are phone numbers.
auth::Throttle& activation_throttle() {
  static auth::Throttle t(10, std::chrono::minutes(5));
  return t;
}
// Wrong activations from one address over every phone: past 20 in 5 minutes, each try waits its turn.
auth::Pacer& activation_pacer() {
  static auth::Pacer p(20, std::chrono::minutes(5), std::chrono::seconds(1), std::chrono::seconds(5));
  return p;
}

// "https://zelko.example/" → "https://zelko.example"; nullopt unless http(s) with a host.
std::optional<std::string> clean_central_url(const std::string& text) {
  std::string url = http::trim(text);
  while (!url.empty() && url.back() == '/') url.pop_back();
  std::string_view rest = url;
  if (rest.starts_with("https://")) rest.remove_prefix(8);
  else if (rest.starts_with("http://")) rest.remove_prefix(7);
  else return std::nullopt;
  if (rest.empty() || rest.front() == '/' || url.size() > 300) return std::nullopt;
  // Refuses spaces and control characters inside the address; the ends were already trimmed. The
  // cast keeps bytes above 127 from turning negative where char is signed, which would refuse them
  // too.
  for (char c : url)
    if (static_cast<unsigned char>(c) <= ' ') return std::nullopt;
  return url;
}

Result<Reply> state(Request& req) {
  auto t = load_terminal(req.db);
  return Reply::json({
      {"activated", t.has_value()},
      {"tenant_name", t ? tenant_name(req.db) : nlohmann::json(nullptr)},
      {"terminal_code", t ? nlohmann::json(t->code) : nlohmann::json(nullptr)},
      {"central_url", t ? t->central_url : std::string{}},
  });
}

// Writes the activation and builds the final reply. The caller must already have checked that no
// terminal exists and that store_id is an active, non-virtual store, since neither is checked
// again here.
Result<Reply> activate_terminal(Request& req, std::int64_t user_id, std::int64_t store_id, const std::string& url,
                                const std::string& name) {
  // Terminals are numbered per server; the code names the store and the terminal: POSTE-01-01.
  std::int64_t seq = 1;
  {
    // The setting is stored as text, hence the cast. Without a row the sequence stays at 1; a
    // stored "7" gives 8.
    db::Statement q(req.db, "SELECT CAST(value AS INTEGER) FROM settings WHERE key = 'terminal_seq'");
    if (q.step()) seq = q.get_int(0) + 1;
  }
  // The number is saved by inserting the setting the first time and overwriting it afterwards, so
  // the next activation counts on from it.
  db::Statement(req.db,
                "INSERT INTO settings (key, value) VALUES ('terminal_seq', ?)"
                " ON CONFLICT(key) DO UPDATE SET value = excluded.value")
      .bind(1, std::to_string(seq))
      .run();
  char code[40];
  std::snprintf(code, sizeof code, "POSTE-%02lld-%02lld", static_cast<long long>(store_id), static_cast<long long>(seq));
  // The id is fixed at 1, the row load_terminal reads. The values are bound in the order of the
  // question marks, the first being code.
  db::Statement(req.db,
                "INSERT INTO terminal (id, code, name, store_id, central_url, activated_by, activated_at)"
                " VALUES (1, ?, ?, ?, ?, ?, ?)")
      .bind_all(std::string(code), name, store_id, url, user_id, iso_utc(now_seconds()))
      .run();
  // Removes all pending activations, expired or not, so a token issued before this activation
  // cannot be used after it.
  db::Statement(req.db, "DELETE FROM pending_activations").run();
  db::Statement s(req.db, "SELECT name FROM stores WHERE id = ?");
  s.bind(1, store_id);
  // The step result is not tested because both callers took store_id from a query on this same
  // table.
  s.step();
  return Reply::json({{"activated", true},
                      {"terminal_code", code},
                      {"tenant_name", tenant_name(req.db)},
                      {"store_id", std::to_string(store_id)},
                      {"store_name", s.get_text(0)}});
}

Result<Reply> activate(Request& req) {
  if (auto t = load_terminal(req.db)) return Error::conflict("Ce poste est déjà activé (" + t->code + ").");
  if (!req.body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  const auto url = clean_central_url(http::text_field(req.body, "central_url").value_or(""));
  if (!url) return Error::bad_input("Adresse du serveur ZELKO invalide : elle doit commencer par http:// ou https://.");
  std::string name = http::trimmed_field(req.body, "name").value_or("");
  // Filled in before the length check, so a blank name is replaced instead of refused.
  if (name.empty()) name = kDefaultName;
  if (auto problem = http::name_problem(name, 120, "Le nom du poste")) return Error::bad_input(*problem);

  // Second step: the answer to the store question.
  if (auto activation = http::text_field(req.body, "activation")) {
    db::Statement q(req.db, "SELECT id, user_id FROM pending_activations WHERE token_hash = ? AND expires_at > ?");
    // Only the token's hash is in the table, so the received token is hashed before the lookup.
    // The current time is the second value: an activation whose expiry equals it has already
    // lapsed.
    q.bind_all(crypto::token_hash(*activation), now_seconds());
    if (!q.step()) return Error::bad_input("Activation expirée : recommencez avec votre téléphone et votre mot de passe.");
    const auto user_id = q.get_int(1);
    const auto store_id = http::id_field(req.body, "store_id");
    db::Statement s(req.db, "SELECT 1 FROM stores WHERE id = ? AND is_active = 1 AND is_virtual = 0");
    // The 0 only gives the statement something to bind when the id is missing; the test below then
    // stops at !store_id without running the query.
    s.bind(1, store_id.value_or(0));
    if (!store_id || !s.step()) return Error::bad_input("Magasin introuvable ou désactivé : choisissez un magasin de la liste.");
    return activate_terminal(req, user_id, *store_id, *url, name);
  }

  const auto phone_text = http::trimmed_field(req.body, "phone").value_or("");
  const auto password = http::text_field(req.body, "password").value_or("");
  if (phone_text.empty() || password.empty()) return Error::bad_input("Le téléphone et le mot de passe sont obligatoires.");
  // A number that cannot be normalized is kept as typed, so it is still throttled and fails like
  // any wrong login.
  const auto phone = auth::normalize_phone(phone_text).value_or(phone_text);
  const std::string key = auth::Throttle::key("activation:", phone);
  const std::string address = auth::Throttle::key("addr:", req.client_address());
  const char* too_many = "Trop de tentatives d'activation. Réessayez dans quelques minutes.";
  if (activation_throttle().blocked(key)) return Error::throttled(too_many);
  // A request already paced does not take a second turn. For the others a positive delay is noted
  // in run_again_after and the request stops here, before the password is verified.
  if (!req.paced) {
    req.run_again_after = activation_pacer().turn(address);
    if (req.run_again_after.count() > 0) return Error::throttled(too_many);
  }
  auto user = auth::find_user_by_phone(req.db, phone);
  // For an unknown phone the password is still handed to the crypto code, and the comma expression
  // then yields false. Both cases lead to the same message below.
  const bool ok = user ? crypto::verify_secret(user->password_hash, password)
                       : (crypto::burn_verification(password), false);
  if (!ok) {
    // A failure counts twice: against the phone, which can block it, and against the address,
    // which slows it down whatever phones are tried.
    activation_throttle().record(key);
    activation_pacer().record_failure(address);
    return Error::bad_input("Identifiants invalides : téléphone ou mot de passe incorrect.");
  }
  if (!user->is_active) return Error::forbidden("Ce compte est désactivé. Adressez-vous à votre responsable.");
  // Roles are compared by rank, so a manager passes, as does any role ranked higher.
  if (auth::role_rank(user->role) < auth::role_rank("manager"))
    return Error::forbidden("Seul un gérant ou un administrateur peut activer ce poste.");
  // Failures are forgotten only after the active and role checks, so a correct password on a
  // refused account does not reset the count.
  activation_throttle().clear(key);

  // One active store: activated at once; several: the store question.
  nlohmann::json stores = nlohmann::json::array();
  // Kept beside the JSON list because that one carries ids as strings for the client, while
  // activate_terminal needs the number.
  std::vector<std::int64_t> ids;
  db::Statement q(req.db, "SELECT id, name FROM stores WHERE is_active = 1 AND is_virtual = 0 ORDER BY id");
  while (q.step()) {
    ids.push_back(q.get_int(0));
    stores.push_back({{"id", std::to_string(q.get_int(0))}, {"name", q.get_text(1)}});
  }
  if (ids.empty()) return Error::invalid("Aucun magasin actif : créez d'abord un magasin.");
  if (ids.size() == 1) return activate_terminal(req, user->id, ids.front(), *url, name);

  const auto token = crypto::random_token();
  // Clears out lapsed rows only; other activations still waiting for their store answer remain
  // valid.
  db::Statement(req.db, "DELETE FROM pending_activations WHERE expires_at <= ?").bind(1, now_seconds()).run();
  db::Statement(req.db, "INSERT INTO pending_activations (token_hash, user_id, expires_at) VALUES (?, ?, ?)")
      .bind_all(crypto::token_hash(token), user->id, now_seconds() + auth::activation_lifetime())
      .run();
  return Reply::json({{"needs_store", true}, {"stores", stores}, {"activation", token}});
}

// The last pull time is the activation time, and null before it. The counters and the push fields
// are constants.
Result<Reply> status(Request& req) {
  auto t = load_terminal(req.db);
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

}  // namespace

std::vector<http::Route> sync_routes() {
  return {
      {Method::Get, "/api/v1/local/sync/state", state, Access::public_route()},
      {Method::Post, "/api/v1/local/sync/activate", activate, Access::public_route()},
      {Method::Get, "/api/v1/local/sync/status", status, Access::signed_in()},
  };
}

}  // namespace zelko::local
