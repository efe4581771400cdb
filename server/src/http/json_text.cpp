#include "http/json_text.hpp"

#include "http/body.hpp"

#include <nlohmann/json.hpp>

namespace zelko::http {

void append_json_string(std::string& out, std::string_view text) {
  bool plain = true, wide = false;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    wide = wide || c >= 0x80;
    plain = plain && c >= 0x20 && c != '"' && c != '\\';
  }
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

}  // namespace zelko::http
