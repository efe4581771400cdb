/*
 * Appends JSON straight to a string, without building a document first. Each `JsonRecord` member
 * goes through `key`, which settles the comma, then adds its value and returns the record for
 * chaining. Strings take a fast path and fall back to nlohmann when they need escaping or repair.
 */
#include "http/json_text.hpp"

#include "http/body.hpp"

#include <nlohmann/json.hpp>

namespace zelko::http {

void append_json_string(std::string& out, std::string_view text) {
  bool plain = true, wide = false;
  for (const char ch : text) {
    // Where char is signed, a byte from 0x80 up would be negative and pass for a control
    // character.
    const auto c = static_cast<unsigned char>(ch);
    wide = wide || c >= 0x80;
    plain = plain && c >= 0x20 && c != '"' && c != '\\';
  }
  // Pure ASCII skips the UTF-8 check. Valid "é" is copied as it is, a quote or newline gets
  // escaped, and broken UTF-8 is replaced, where dump's default handler would throw.
  if (!plain || (wide && !is_utf8(text))) {
    out += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return;
  }
  out += '"';
  out += text;
  out += '"';
}

void append_json_text_or_null(std::string& out, const std::optional<std::string>& text) {
  if (text)
    append_json_string(out, *text);
  else
    out += "null";
}

void JsonRecord::key(std::string_view name) {
  if (!first_) out_ += ',';
  first_ = false;
  out_ += '"';
  out_ += name;  // keys are the code's own names: nothing to escape
  out_ += "\":";
}

JsonRecord& JsonRecord::text(std::string_view name, std::string_view value) {
  key(name);
  append_json_string(out_, value);
  return *this;
}

JsonRecord& JsonRecord::text_or_null(std::string_view name, const std::optional<std::string>& value) {
  if (!value) return null(name);
  return text(name, *value);
}

// Quoted, so 9007199254740993 survives a reader that keeps numbers as doubles, which would round
// it.
JsonRecord& JsonRecord::id(std::string_view name, std::int64_t value) {
  key(name);
  out_ += '"';
  out_ += std::to_string(value);
  out_ += '"';
  return *this;
}

JsonRecord& JsonRecord::id_or_null(std::string_view name, const std::optional<std::int64_t>& value) {
  if (!value) return null(name);
  return id(name, *value);
}

JsonRecord& JsonRecord::money(std::string_view name, Money value) {
  key(name);
  out_ += '"';
  out_ += value.to_string();
  out_ += '"';
  return *this;
}

JsonRecord& JsonRecord::number(std::string_view name, std::int64_t value) {
  key(name);
  out_ += std::to_string(value);
  return *this;
}

JsonRecord& JsonRecord::number(std::string_view name, Quantity value) {
  key(name);
  out_ += value.to_string();
  return *this;
}

JsonRecord& JsonRecord::boolean(std::string_view name, bool value) {
  key(name);
  out_ += value ? "true" : "false";
  return *this;
}

JsonRecord& JsonRecord::null(std::string_view name) {
  key(name);
  out_ += "null";
  return *this;
}

// `json` is copied unchecked: it must be one complete value, since an empty one leaves the key
// without a value.
JsonRecord& JsonRecord::raw(std::string_view name, std::string_view json) {
  key(name);
  out_ += json;
  return *this;
}

// Finish the nested record before adding to this one, or their members would mix.
JsonRecord JsonRecord::object(std::string_view name) {
  key(name);
  return JsonRecord(out_);
}

}  // namespace zelko::http
