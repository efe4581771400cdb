#pragma once

// JSON written as text straight from the rows, for lists too long to be built as documents first.
// What it writes parses to what nlohmann-json would have written for the same values.

#include "core/money.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelko::http {

// A text as a JSON string: valid UTF-8 without a character to escape as it is, anything else
// (quotes, controls, invalid bytes) as nlohmann-json writes it.
void append_json_string(std::string& out, std::string_view text);
void append_json_text_or_null(std::string& out, const std::optional<std::string>& text);

// One object's fields, appended to `out` in the order given; end() closes it.
class JsonRecord {
 public:
  explicit JsonRecord(std::string& out) : out_(out) { out_ += '{'; }

  JsonRecord& text(std::string_view key, std::string_view value);
  JsonRecord& text_or_null(std::string_view key, const std::optional<std::string>& value);
  // Ids travel as strings.
  JsonRecord& id(std::string_view key, std::int64_t value);
  JsonRecord& id_or_null(std::string_view key, const std::optional<std::int64_t>& value);
  JsonRecord& money(std::string_view key, Money value);
  JsonRecord& number(std::string_view key, std::int64_t value);
  // A quantity as a JSON number, its exact decimal text ("2", "1.5", "0.125").
  JsonRecord& number(std::string_view key, Quantity value);
  JsonRecord& boolean(std::string_view key, bool value);
  JsonRecord& null(std::string_view key);
  // A value already written as JSON text (an array made beside the record).
  JsonRecord& raw(std::string_view key, std::string_view json);
  // A nested object under `key`, written to the same text: close it before the next field.
  JsonRecord object(std::string_view key);
  void end() { out_ += '}'; }

 private:
  void key(std::string_view name);

  std::string& out_;
  bool first_ = true;
};

}  // namespace zelko::http
