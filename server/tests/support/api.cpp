/*
 * Drives a real server process over HTTP for tests and keeps a ready-made installation around it.
 * Setup runs the `provision` command in a temporary home, starts the server on that home, then
 * signs the admin in and keeps the tokens and store ids that later calls rely on. HTTP replies
 * become plain status-and-JSON values, so a test can check a refusal, while a missing reply or a
 * failed setup step throws. Restarts reuse the same home and extra environment, and replace both
 * the process and its client.
 */
#include "support/api.hpp"

#include "app.hpp"
#include "core/crypto.hpp"

#include <stdexcept>

namespace zelko::test {

namespace {

Answer to_answer(const httplib::Result& res) {
  // No result means no HTTP reply came at all, unlike a 4xx or 5xx, which is returned as an
  // ordinary Answer.
  if (!res) throw std::runtime_error("pas de réponse du serveur");
  Answer a;
  a.status = res->status;
  // With exceptions off, a body that is not JSON becomes a discarded value instead of throwing; an
  // empty one leaves `body` null. message() gives "" for both.
  if (!res->body.empty()) a.body = nlohmann::json::parse(res->body, nullptr, false);
  return a;
}

httplib::Headers headers(const std::string& token) {
  if (token.empty()) return {};
  return {{"Authorization", "Bearer " + token}};
}

}  // namespace

Answer Api::get(const std::string& path, const std::string& token) {
  return to_answer(client_->Get(path.c_str(), headers(token)));
}
Answer Api::post(const std::string& path, const nlohmann::json& body, const std::string& token) {
  // A null body is sent as no bytes, where dump() would send the text `null`; put and patch always
  // dump.
  return to_answer(client_->Post(path.c_str(), headers(token), body.is_null() ? "" : body.dump(), "application/json"));
}
Answer Api::put(const std::string& path, const nlohmann::json& body, const std::string& token) {
  return to_answer(client_->Put(path.c_str(), headers(token), body.dump(), "application/json"));
}
Answer Api::patch(const std::string& path, const nlohmann::json& body, const std::string& token) {
  return to_answer(client_->Patch(path.c_str(), headers(token), body.dump(), "application/json"));
}
Answer Api::del(const std::string& path, const std::string& token) {
  return to_answer(client_->Delete(path.c_str(), headers(token)));
}

Provisioned::Provisioned(std::vector<std::string> stores, std::map<std::string, std::string> env)
    : extra_env_(std::move(env)) {
  admin_.phone = "+224620000001";
  admin_.password = "mot-de-passe-admin";
  std::vector<std::string> args = {"provision", "--tenant",      "Quincaillerie Témoin", "--admin-name",
                                   "Awa Admin", "--admin-phone", admin_.phone,           "--password-stdin"};
  // Stores {"A", "B"} add `--store A --store B`.
  for (const auto& s : stores) {
    args.push_back("--store");
    args.push_back(s);
  }
  // `this->` is needed: plain `env` is the constructor's parameter, already moved from. The
  // password goes through stdin, ended by a newline, and stays out of the arguments.
  const auto run = run_server_command(args, this->env(), admin_.password + "\n");
  if (run.exit_code != 0) throw std::runtime_error("provision : " + run.output);
  ServerProcess::Options options;
  options.home = home_.path();
  options.env = extra_env_;
  server_ = std::make_unique<ServerProcess>(options);
  api_ = std::make_unique<Api>(*server_);
  auto login = sign_in(admin_.phone, admin_.password);
  if (login.status != 200) throw std::runtime_error("connexion de l'admin : " + login.body.dump());
  admin_.id = login.body["user"]["id"];
  admin_.access = login.body["access_token"];
  admin_.refresh = login.body["refresh_token"];
  // Kept in the order the API lists them; user() attaches new accounts to the first.
  for (const auto& s : api_->get("/api/v1/stores/", admin_.access).body) store_ids_.push_back(s["id"]);
}

std::map<std::string, std::string> Provisioned::env() const {
  auto env = server_env(home_.path());
  // Extra variables win over the server_env() defaults of the same name.
  for (const auto& [k, v] : extra_env_) env[k] = v;
  return env;
}

Answer Provisioned::sign_in(const std::string& phone, const std::string& password) {
  return api_->post("/api/v1/auth/login", {{"phone", phone}, {"password", password}});
}

void Provisioned::advance_clock(std::int64_t seconds) {
  auto moved = api_->post("/api/v1/test/clock/advance", {{"seconds", seconds}});
  if (moved.status != 200) throw std::runtime_error("horloge du serveur : " + moved.body.dump());
}

void Provisioned::write_beside(const std::function<void(db::Connection&)>& write) {
  crypto::init();
  Settings settings;
  // Both folders sit under the server's own home, so this connection opens the same database.
  settings.data_dir = home_.path() / "data";
  settings.config_dir = home_.path() / "config" / "com.zelko.caisse";
  auto db = open_connection(settings);
  db::Transaction tx(*db);
  write(*db);
  // Reached only when `write` returns normally; an exception skips the commit.
  tx.commit();
}

// If `write` throws, the server stays stopped. References taken earlier from server() or api() are
// invalid afterwards.
void Provisioned::seed(const std::function<void(db::Connection&)>& write) {
  server_->stop();
  write_beside(write);
  ServerProcess::Options options;
  options.home = home_.path();
  options.env = extra_env_;
  api_.reset();
  server_ = std::make_unique<ServerProcess>(options);
  api_ = std::make_unique<Api>(*server_);
}

void Provisioned::crash_and_restart() {
  server_->kill_now();
  ServerProcess::Options options;
  options.home = home_.path();
  options.env = extra_env_;
  api_.reset();
  // The old ServerProcess object is destroyed only once the new one is built, so the old process
  // must already be killed by then.
  server_ = std::make_unique<ServerProcess>(options);
  api_ = std::make_unique<Api>(*server_);
}

// The account must already be signed in, since the call uses its access token as well as its
// password.
void Provisioned::set_sign_in_pin(const Account& account, const std::string& pin) {
  auto set = api_->put("/api/v1/local/account/pin", {{"password", account.password}, {"pin", pin}}, account.access);
  if (set.status != 200) throw std::runtime_error("PIN du compte : " + set.body.dump());
}

Account Provisioned::user(const std::string& role, const std::string& phone, std::optional<std::string> pin) {
  Account a;
  a.phone = phone;
  a.password = "mot-de-passe-" + role;
  // A client account is never made through the API: it is made as a cashier and turned into one below.
  const bool client = role == "client";
  nlohmann::json body = {
      {"full_name", "Compte " + role}, {"phone", phone}, {"password", a.password}, {"role", client ? "cashier" : role}};
  // Managers and admins get their approval PIN with the account; other roles set a terminal PIN
  // themselves once signed in.
  const bool approval = role == "manager" || role == "admin";
  if (pin && approval) body["pin"] = *pin;
  if (!store_ids_.empty()) body["store_id"] = store_ids_.front();
  auto created = api_->post("/api/v1/auth/users", body, admin_.access);
  if (created.status != 201) throw std::runtime_error("création du compte : " + created.body.dump());
  a.id = created.body["id"];
  if (client) {
    // Seeding restarts the server, which also undoes any advance_clock(). The returned account has
    // empty tokens, and a given `pin` is ignored.
    seed([&](db::Connection& db) {
      db::Statement(db, "UPDATE users SET role = 'client' WHERE id = ?")
          .bind(1, static_cast<std::int64_t>(std::stoll(a.id)))
          .run();
    });
    return a;
  }
  auto login = sign_in(phone, a.password);
  if (login.status != 200) throw std::runtime_error("connexion : " + login.body.dump());
  a.access = login.body["access_token"];
  a.refresh = login.body["refresh_token"];
  // A cashier's PIN is set here, after sign-in; a manager's already went in the creation body.
  if (pin && !approval) set_sign_in_pin(a, *pin);
  return a;
}

}  // namespace zelko::test
