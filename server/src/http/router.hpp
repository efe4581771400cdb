#pragma once

#include "core/result.hpp"
#include "core/role.hpp"
#include "db/database.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelko::http {

enum class Method { Get, Post, Put, Patch, Delete };
std::optional<Method> parse_method(std::string_view text);
bool is_write(Method method);

// Who may call a route, declared in the family's route table and checked by the router's guard
// before the handler runs.
struct Access {
  enum class Kind {
    Public,      // no token
    SignedIn,    // any valid token
    Role,        // `role` or a role above it
    Permission,  // the permission `permission` (admin passes every permission test)
  };
  struct Refusal {
    Role role;
    std::string message;
  };
  Kind kind = Kind::SignedIn;
  Role role = Role::Client;
  std::string permission;
  // The refusal of a caller without the permission, when the family words it itself.
  std::string denied;
  // Roles refused although the test above lets them pass ("staff, but not the cashier").
  std::vector<Refusal> refused;
  // Open to a session of a temporary password, which may do nothing else until it changes it.
  bool temporary_password = false;

  static Access public_route() { return make(Kind::Public); }
  static Access signed_in() { return make(Kind::SignedIn); }
  static Access at_least(Role role) {
    auto a = make(Kind::Role);
    a.role = role;
    return a;
  }
  static Access with_permission(std::string name, std::string denied = {}) {
    auto a = make(Kind::Permission);
    a.permission = std::move(name);
    a.denied = std::move(denied);
    return a;
  }
  Access except(Role role, std::string message) && {
    refused.push_back({role, std::move(message)});
    return std::move(*this);
  }
  Access open_to_temporary_password() && {
    temporary_password = true;
    return std::move(*this);
  }

 private:
  static Access make(Kind kind) {
    Access a;
    a.kind = kind;
    return a;
  }
};

// Whether a route only reads the database or writes it. A write runs in one transaction.
enum class Mode { Read, Write };

// The signed-in caller, as the guard found it.
struct Principal {
  std::int64_t user_id = 0;
  std::int64_t session_id = 0;
  Role role = Role::Client;
  std::vector<std::string> permissions;
  bool restricted = false;  // a session of a temporary password
};

class Request {
 public:
  Request(const httplib::Request& raw, Method method, std::string path, std::map<std::string, std::string> params,
          nlohmann::json body, std::optional<Principal> principal, db::Database& database, Mode mode,
          std::optional<db::Database::Lease> reader);
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  const httplib::Request& raw;
  Method method;
  std::string path;                           // without the trailing "/"
  std::map<std::string, std::string> params;  // from "{name}" segments
  nlohmann::json body;                        // null when the request had no body
  std::string upload;                         // the raw body of a multipart form (an image upload); empty otherwise
  std::optional<Principal> principal;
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
  // The database. A read route's reader; in a write route the writer, inside the call's
  // transaction, which begins at this first use: work done before it (a password hash) holds no lock.
  db::Connection& db();
  // A short read before the write, for what must happen outside any database lock (a password
  // check): `work` gets a connection and keeps it only while it runs.
  template <class Work>
  auto read(Work&& work) {
    if (reader_) return work(**reader_);
    if (turn_) return work(turn_->connection());
    auto lease = database_.read();
    return work(*lease);
  }
  // The signed-in caller's account id; 0 on a public route without a token.
  std::int64_t user_id() const { return principal ? principal->user_id : 0; }
  // For a streamed reply, which reads once the call has ended.
  db::Database& database() { return database_; }

  // The router ends the call: keeps what it wrote (back once it is on disk), or lets it roll back.
  bool wrote() const { return turn_.has_value(); }
  void commit();
  // Before the call runs again: rolls back what it wrote and lets every connection go.
  void release();

 private:
  db::Database& database_;
  Mode mode_;
  std::optional<db::Database::Lease> reader_;
  // The call's turn on the writer, in the batch of calls committed together.
  std::optional<db::Database::Turn> turn_;
};

inline constexpr const char* kJsonContentType = "application/json; charset=utf-8";

struct Reply {
  int status = 200;
  nlohmann::json body;
  // A non-JSON reply (a PDF, an image) when set.
  std::optional<std::string> bytes;
  // A body already in brotli (a kept reply), sent as it is to a client that takes brotli.
  std::shared_ptr<const std::string> brotli;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  // A body written as it is read (a long list), after the call has let its connection go: the
  // producer takes what it reads from itself and hands each piece to `write`, which says whether
  // the client still takes them.
  using Write = std::function<bool(std::string_view)>;
  std::function<void(const Write&)> stream;
  // A JSON body read once the call's writes are committed, on a reader: the writer is held for the
  // writes alone, not for building the reply.
  std::function<nlohmann::json(db::Connection&)> build;
  // The same, written straight as JSON text, with no document in between.
  std::function<std::string(db::Connection&)> build_text;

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
  static Reply built(std::function<nlohmann::json(db::Connection&)> read, int status = 200) {
    Reply r;
    r.status = status;
    r.build = std::move(read);
    return r;
  }
  static Reply built_text(std::function<std::string(db::Connection&)> read, int status = 200) {
    Reply r;
    r.status = status;
    r.build_text = std::move(read);
    return r;
  }
  static Reply json_text(std::string text, int status = 200) {
    Reply r;
    r.status = status;
    r.bytes = std::move(text);
    r.content_type = kJsonContentType;
    return r;
  }
  static Reply streamed(std::function<void(const Write&)> produce, std::string content_type) {
    Reply r;
    r.stream = std::move(produce);
    r.content_type = std::move(content_type);
    return r;
  }
  static Reply encoded(std::shared_ptr<const std::string> brotli, std::string content_type) {
    Reply r;
    r.brotli = std::move(brotli);
    r.content_type = std::move(content_type);
    return r;
  }
};

using Handler = std::function<Result<Reply>(Request&)>;

// One line of a family's route table.
struct Route {
  Method method;
  std::string pattern;  // "/api/v1/customers/{id}", without trailing "/"
  Handler handler;
  Access access;
  Mode mode;
  // The largest multipart upload the route takes, in bytes, answered 413 beyond; 0 keeps the cap
  // of every body (kMaxJsonBody).
  std::size_t max_upload = 0;
};

// Checks a request's token against a route's access; fills the principal or says why not.
using Guard = std::function<Result<Principal>(const httplib::Request&, const Access&, db::Connection&)>;

// Reads the request's body when the router asks for it: only once the route, the method and the
// token have passed, so a refused caller never makes the server read, let alone parse, its body.
// `max_upload` is the route's cap for a multipart form, 0 for the cap of every body.
using BodyReader = std::function<Result<std::string>(std::size_t max_upload)>;

class Router {
 public:
  explicit Router(db::Database& database) : database_(database) {}

  // Throws std::logic_error for a route that cannot be right (a GET that writes), so the server
  // does not start with it.
  void add(Route route);
  void add(std::vector<Route> routes) {
    for (auto& r : routes) add(std::move(r));
  }
  void set_guard(Guard guard) { guard_ = std::move(guard); }

  // True when the path belongs to the API (so the static files never answer it).
  static bool is_api_path(std::string_view path);
  static std::string normalize(std::string_view path);
  std::vector<const Route*> routes() const;

  // Runs the whole call: match, access, body, transaction, handler, reply. Without a reader the
  // body is the one httplib has already read.
  void dispatch(const httplib::Request& raw, httplib::Response& res, const BodyReader& read_body = {});

 private:
  struct Compiled {
    Route route;
    std::vector<std::string> segments;
  };
  const Compiled* match(Method method, const std::string& path, std::map<std::string, std::string>& params,
                        bool& path_known) const;

  db::Database& database_;
  Guard guard_;
  std::vector<Compiled> routes_;
};

void write_error(httplib::Response& res, const Error& error);
// What a body of this type goes out as to a client that takes brotli: its brotli bytes, or nullopt
// when it goes plain to everyone (small, or a type not worth compressing).
std::optional<std::string> reply_brotli(const std::string& body, const std::string& content_type);
// Moves a byte reply into the response: a large list is not copied on its way out. A large one is
// compressed when the client takes brotli.
void write_reply(httplib::Response& res, Reply& reply, const std::string& accept_encoding = "");

}  // namespace zelko::http
