#pragma once

#include "db/database.hpp"
#include "support/server_process.hpp"

#include <functional>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelko::test {

struct Answer {
  int status = 0;
  nlohmann::json body;
  std::string message() const { return body.is_object() ? body.value("message", "") : ""; }
};

// JSON calls to a server; the token, when given, goes as a bearer token.
class Api {
 public:
  explicit Api(const ServerProcess& server) : client_(server.client()) {}
  Answer get(const std::string& path, const std::string& token = {});
  Answer post(const std::string& path, const nlohmann::json& body, const std::string& token = {});
  Answer put(const std::string& path, const nlohmann::json& body, const std::string& token = {});
  Answer patch(const std::string& path, const nlohmann::json& body, const std::string& token = {});
  Answer del(const std::string& path, const std::string& token = {});

 private:
  std::unique_ptr<httplib::Client> client_;
};

struct Account {
  std::string id;
  std::string phone;
  std::string password;
  std::string access;
  std::string refresh;
};

// A provisioned server: a company with its stores and a signed-in admin, made through the
// `provision` command and the API like any installation.
class Provisioned {
 public:
  explicit Provisioned(std::vector<std::string> stores = {"Magasin Centre"},
                       std::map<std::string, std::string> env = {});
  ServerProcess& server() { return *server_; }
  Api& api() { return *api_; }
  const std::filesystem::path& home() const { return home_.path(); }
  std::map<std::string, std::string> env() const;
  Account& admin() { return admin_; }
  const std::vector<std::string>& store_ids() const { return store_ids_; }

  // An account of that role made by the admin, then signed in (except "client", which cannot).
  // The PIN is the approval PIN of a manager or an admin (the admin sets it), the quick sign-in PIN
  // of anyone else (set by the account itself).
  Account user(const std::string& role, const std::string& phone, std::optional<std::string> pin = std::nullopt);
  // The account's own quick sign-in PIN on this terminal.
  void set_sign_in_pin(const Account& account, const std::string& pin);
  Answer sign_in(const std::string& phone, const std::string& password);
  // Moves the server's clock on by `seconds` (it must run with ZELKO_TEST_CONTROLS=1). A restart
  // goes back to the system's time.
  void advance_clock(std::int64_t seconds);

  // Stops the server, writes into its database the way a family's own code would (for records whose
  // creation calls belong to later families), then starts it again on the same folders.
  void seed(const std::function<void(db::Connection&)>& write);
  // Writes into its database from a connection of its own while the server runs, as another
  // program on the same file would.
  void write_beside(const std::function<void(db::Connection&)>& write);
  // Kills the server with SIGKILL and starts it again on the same folders.
  void crash_and_restart();

 private:
  TempDir home_;
  std::map<std::string, std::string> extra_env_;
  std::unique_ptr<ServerProcess> server_;
  std::unique_ptr<Api> api_;
  Account admin_;
  std::vector<std::string> store_ids_;
};

}  // namespace zelko::test
