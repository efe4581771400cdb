#pragma once

// Long lists written as JSON text straight from their rows, with the bytes nlohmann-json would write:
// no document of thousands of records is built only to be dumped.

#include <optional>
#include <string>
#include <string_view>

namespace zelko::http {

// A text as nlohmann-json writes it: valid UTF-8 without a character to escape as it is, anything
// else (quotes, controls, invalid bytes) through it.
void append_json_string(std::string& out, std::string_view text);
void append_json_text_or_null(std::string& out, const std::optional<std::string>& text);

}  // namespace zelko::http
