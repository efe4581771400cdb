#pragma once

// The reader of request bodies that gathers one French message per refused field, shared by the
// families whose forms send many fields at once.

#include "core/money.hpp"
#include "core/result.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

namespace zelko {

// Reads the fields of a JSON object body, collecting one French message per refused field.
// Each reader returns nullopt when the field is absent (a partial PATCH keeps it) or refused.
class BodyReader {
 public:
  explicit BodyReader(const nlohmann::json& body) : body_(body) {}

  bool is_object() const { return body_.is_object(); }
  bool has(const char* name) const { return body_.is_object() && body_.contains(name); }
  // Text: null or blank gives an inner nullopt (cleared).
  std::optional<std::optional<std::string>> text(const char* name, std::size_t max = 200);
  // A text that may not be empty once trimmed.
  std::optional<std::string> name(const char* field, const std::string& missing, std::size_t max = 200);
  // A decimal text (or integer) of money; null or "" gives an inner nullopt.
  std::optional<std::optional<Money>> money(const char* name, bool allow_negative = false);
  std::optional<Quantity> quantity(const char* name);
  std::optional<bool> boolean(const char* name);
  std::optional<std::optional<std::int64_t>> integer(const char* name);
  std::optional<std::string> choice(const char* name, std::initializer_list<const char*> allowed);
  void refuse(const std::string& field, const std::string& message);
  bool ok() const { return first_.empty(); }
  Error error() const;

 private:
  const nlohmann::json& body_;
  nlohmann::json fields_ = nlohmann::json::object();
  std::string first_;
};

Error field_error(const std::string& field, const std::string& message);

}  // namespace zelko
