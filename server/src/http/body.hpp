#pragma once

#include <nlohmann/json.hpp>

#include "core/result.hpp"

#include <cstddef>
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

// The largest JSON body a call may send (the biggest real one, a sale with its lines, is far
// below), and how deep its arrays and objects may nest. Uploads are not JSON and have their own cap.
inline constexpr std::size_t kMaxJsonBody = 2u * 1024 * 1024;
inline constexpr int kMaxJsonDepth = 32;
// A request body as JSON: null when empty; a French 400 when too big, too deep or malformed.
Result<nlohmann::json> parse_json_body(std::string_view text);

// Valid UTF-8, without overlong forms or surrogates.
bool is_utf8(std::string_view text);
// Characters (code points) of a valid UTF-8 text.
std::size_t char_count(std::string_view text);
// A name as people type it: valid UTF-8, no control character, at most `max` characters.
// The French reason when it is not, naming the field as `label` ("Le nom du magasin").
std::optional<std::string> name_problem(std::string_view text, std::size_t max, std::string_view label);

// One file part of a multipart form body.
struct UploadedFile {
  std::string filename;
  std::string bytes;
};
// The part named `field` of a multipart/form-data body; nullopt when the body has none.
std::optional<UploadedFile> multipart_file(std::string_view content_type, std::string_view body, std::string_view field);

}  // namespace zelko::http
