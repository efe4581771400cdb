#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace zelko::http {

// A text field of a JSON object body; nullopt when absent, null or not a string.
std::optional<std::string> text_field(const nlohmann::json& body, const char* name);
// The same, trimmed of spaces at both ends.
std::optional<std::string> trimmed_field(const nlohmann::json& body, const char* name);
std::string trim(std::string_view text);
// An id sent as "12" or 12; nullopt otherwise.
std::optional<std::int64_t> id_field(const nlohmann::json& body, const char* name);
std::optional<std::int64_t> parse_id(std::string_view text);

}  // namespace zelko::http
