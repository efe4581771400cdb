#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <variant>

namespace zelko {

// What went wrong, as the client must be told. Mapped to an HTTP status in one place (http_status).
enum class ErrorKind {
  BadInput,         // 400: malformed or refused input (a wrong password is this, never 401)
  Invalid,          // 422: well-formed input that breaks a rule
  Unauthenticated,  // 401: missing, bad or expired token, and nothing else
  Forbidden,        // 403: signed in without the right
  NotFound,         // 404
  Conflict,         // 409
  Throttled,        // 429
  TooLarge,         // 413: an upload above its cap
  Upstream,         // 502: a service the server calls out to failed or could not be reached
  Internal,         // 500: our fault; the message stays generic
};

int http_status(ErrorKind kind);

struct Error {
  ErrorKind kind = ErrorKind::Internal;
  std::string message;
  // Field errors, sent under errors.json: { field: ["message", ...] }.
  nlohmann::json fields = nlohmann::json::object();

  static Error bad_input(std::string message) { return {ErrorKind::BadInput, std::move(message)}; }
  static Error invalid(std::string message) { return {ErrorKind::Invalid, std::move(message)}; }
  static Error unauthenticated(std::string message) { return {ErrorKind::Unauthenticated, std::move(message)}; }
  static Error forbidden(std::string message) { return {ErrorKind::Forbidden, std::move(message)}; }
  static Error not_found(std::string message) { return {ErrorKind::NotFound, std::move(message)}; }
  static Error conflict(std::string message) { return {ErrorKind::Conflict, std::move(message)}; }
  static Error throttled(std::string message) { return {ErrorKind::Throttled, std::move(message)}; }
  static Error too_large(std::string message) { return {ErrorKind::TooLarge, std::move(message)}; }
  static Error upstream(std::string message) { return {ErrorKind::Upstream, std::move(message)}; }
  static Error internal(std::string message = "Erreur interne du serveur local.") {
    return {ErrorKind::Internal, std::move(message)};
  }

  // Adds a field error; the message of the whole error stays as given.
  Error& field(const std::string& name, const std::string& text) {
    fields[name].push_back(text);
    return *this;
  }

  nlohmann::json body() const;
};

// A value or the reason there is none. Expected failures travel this way, never as exceptions.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}      // NOLINT: implicit on purpose
  Result(Error error) : v_(std::move(error)) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() { return value(); }
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

struct Ok {};
using Status = Result<Ok>;
inline Status ok_status() { return Ok{}; }

}  // namespace zelko
