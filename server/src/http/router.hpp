#pragma once

#include "core/result.hpp"
#include "db/database.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zelko::http {

enum class Method { Get, Post, Put, Patch, Delete };
std::optional<Method> parse_method(std::string_view text);
bool is_write(Method method);

// Who may call a route. Checked by the router before the handler runs.
struct Access {
  enum class Kind {
    Public,      // no token
    SignedIn,    // any valid token
    Role,        // a role at or above `name`
    Permission,  // the permission `name` (admin passes every permission test)
  };
  Kind kind = Kind::SignedIn;
  std::string name;

  static Access public_route() { return {Kind::Public, {}}; }
  static Access signed_in() { return {Kind::SignedIn, {}}; }
  static Access role(std::string name) { return {Kind::Role, std::move(name)}; }
  static Access permission(std::string name) { return {Kind::Permission, std::move(name)}; }
};

// The signed-in caller, as the guard found it.
struct Principal {
  std::string user_id;
  std::string role;
  std::string session_id;
  std::vector<std::string> permissions;
  nlohmann::json extra = nlohmann::json::object();
};

struct Request {
  const httplib::Request& raw;
  Method method;
  std::string path;  // without the trailing "/"
  std::map<std::string, std::string> params;  // from "{name}" segments
  nlohmann::json body;  // null when the request had no body
  std::optional<Principal> principal;
  db::Connection& db;
  // Set by a handler that refuses the call but must keep what it wrote (a failed PIN try counted).
  bool keep_changes_on_error = false;
  // Set by a handler that must wait its turn (a sign-in paced after many wrong tries): the router
  // drops what the handler did, waits this long holding nothing, and runs it again with `paced`.
  std::chrono::milliseconds run_again_after{0};
  bool paced = false;

  std::string param(const std::string& name) const;
  std::optional<std::string> query(const std::string& name) const;
  std::string header(const std::string& name) const;
  std::string client_address() const { return raw.remote_addr; }
};

struct Reply {
  int status = 200;
  nlohmann::json body;
  // A non-JSON reply (a PDF, an image) when set.
  std::optional<std::string> bytes;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;

  static Reply json(nlohmann::json body, int status = 200) {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    return r;
  }
  static Reply no_content() {
    Reply r;
    r.status = 204;
    return r;
  }
  static Reply file(std::string bytes, std::string content_type) {
    Reply r;
    r.bytes = std::move(bytes);
    r.content_type = std::move(content_type);
    return r;
  }
};

using Handler = std::function<Result<Reply>(Request&)>;

struct Route {
  Method method;
  std::string pattern;  // "/api/v1/customers/{id}", without trailing "/"
  Handler handler;
  Access access;
};

// Checks a request's token against a route's access; fills the principal or says why not.
using Guard = std::function<Result<Principal>(const httplib::Request&, const Access&, db::Connection&)>;

// Reads the request's body when the router asks for it: only once the route, the method and the
// token have passed, so a refused caller never makes the server read, let alone parse, its body.
using BodyReader = std::function<Result<std::string>()>;

class Router {
 public:
  explicit Router(db::Database& database) : database_(database) {}

  void add(Route route);
  void add(std::vector<Route> routes) {
    for (auto& r : routes) add(std::move(r));
  }
  void set_guard(Guard guard) { guard_ = std::move(guard); }

  // True when the path belongs to the API (so the static files never answer it).
  static bool is_api_path(std::string_view path);
  static std::string normalize(std::string_view path);

  // Runs the whole call: match, access, body, transaction, handler, reply. Without a reader the
  // body is the one httplib has already read.
  void dispatch(const httplib::Request& raw, httplib::Response& res, const BodyReader& read_body = {});

 private:
  struct Compiled {
    Route route;
    std::vector<std::string> segments;
  };
  const Compiled* match(Method method, const std::string& path,
                        std::map<std::string, std::string>& params, bool& path_known) const;

  db::Database& database_;
  Guard guard_;
  std::vector<Compiled> routes_;
};

void write_error(httplib::Response& res, const Error& error);
void write_reply(httplib::Response& res, const Reply& reply);

}  // namespace zelko::http
