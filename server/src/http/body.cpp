#include "http/body.hpp"

namespace zelko::http {

std::string trim(std::string_view text) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::optional<std::string> text_field(const nlohmann::json& body, const char* name) {
  if (!body.is_object()) return std::nullopt;
  auto it = body.find(name);
  if (it == body.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::string> trimmed_field(const nlohmann::json& body, const char* name) {
  auto v = text_field(body, name);
  if (!v) return std::nullopt;
  return trim(*v);
}

std::optional<std::int64_t> parse_id(std::string_view text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (v <= 0) return std::nullopt;
  return v;
}

std::optional<std::int64_t> id_field(const nlohmann::json& body, const char* name) {
  if (!body.is_object()) return std::nullopt;
  auto it = body.find(name);
  if (it == body.end()) return std::nullopt;
  if (it->is_number_integer()) {
    const auto v = it->get<std::int64_t>();
    return v > 0 ? std::optional(v) : std::nullopt;
  }
  if (it->is_string()) return parse_id(it->get_ref<const std::string&>());
  return std::nullopt;
}

}  // namespace zelko::http
