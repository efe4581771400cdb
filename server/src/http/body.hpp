#pragma once

#include <nlohmann/json.hpp>

#include "core/money.hpp"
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

// What one request may carry, checked by the readers below for every route: an amount or a price
// up to 10^12 GNF either way, a quantity up to 10^9 units either way, a line (price × quantity) up
// to 10^13 GNF. Far above any real sale, and far enough below 64 bits that sums of them stay exact.
inline constexpr Money kMaxAmount = Money::from_units(1'000'000'000'000);
inline constexpr Quantity kMaxQuantity = Quantity::from_units(1'000'000'000);
inline constexpr Money kMaxLine = Money::from_units(10'000'000'000'000);

// An amount of a body: a decimal text or a JSON number. Refused with `malformed` when it is not one,
// with a French 400 beyond kMaxAmount either way.
Result<Money> money_value(const nlohmann::json& value, std::string_view malformed);
// A quantity of a body, refused likewise beyond kMaxQuantity either way.
Result<Quantity> quantity_value(const nlohmann::json& value, std::string_view malformed);
// The French 400 for an amount or a quantity out of bounds (one reached by adding to a line, say).
Status check_amount(Money amount);
Status check_quantity(Quantity quantity);
// price × quantity, refused with a French 400 beyond kMaxLine either way.
Result<Money> line_total(Money unit_price, Quantity quantity);

// The largest JSON body a call may send (the biggest real one, a sale with its lines, is far
// below), and how deep its arrays and objects may nest. Uploads are not JSON and have their own cap.
inline constexpr std::size_t kMaxJsonBody = 2u * 1024 * 1024;
inline constexpr int kMaxJsonDepth = 32;
// A request body as JSON: null when empty; a French 400 when too big, too deep or malformed, and
// a French 400 naming the field when one of its texts breaks the text rule below (every string of
// the body, at any depth, is checked here once, whatever route reads it).
Result<nlohmann::json> parse_json_body(std::string_view text);

// Valid UTF-8, without overlong forms or surrogates.
bool is_utf8(std::string_view text);
// Characters (code points) of a valid UTF-8 text.
std::size_t char_count(std::string_view text);
// The first `max` characters of a valid UTF-8 text, never cutting a character in two.
std::string cut(std::string_view text, std::size_t max);

// Whether a text field may hold line breaks and tabs. One line is the default; the fields people
// write on several lines (notes, descriptions, addresses, printed footers) are named, by their
// JSON name, in one list whatever the route.
enum class Lines { one, several };
Lines lines_of(std::string_view field);

// The text rule: valid UTF-8; no control character (C0, DEL, C1), except a line break (LF or
// CR LF) or a tab in a several-line text; at most `max` characters (code points, not bytes).
// The French reason when it is broken, naming the field as `label` ("Le nom du magasin").
std::optional<std::string> text_problem(std::string_view text, std::size_t max, std::string_view label,
                                        Lines lines = Lines::one);
// A name as people type it: the rule on one line.
std::optional<std::string> name_problem(std::string_view text, std::size_t max, std::string_view label);

// One file part of a multipart form body.
struct UploadedFile {
  std::string filename;
  std::string bytes;
};
// The part named `field` of a multipart/form-data body; nullopt when the body has none.
std::optional<UploadedFile> multipart_file(std::string_view content_type, std::string_view body,
                                           std::string_view field);

}  // namespace zelko::http
