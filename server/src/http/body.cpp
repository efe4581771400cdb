/*
 * Validates what a request carries before any route reads it: JSON text is scanned, parsed, then
 * walked string by string; ids, amounts, quantities and line totals are bounded; one file is cut
 * out of a multipart body. The checks build on each other: `utf8_sequence` decides what a
 * character is for `is_utf8`, `text_problem` and the raw scan in `parse_json_body`. Refusals come
 * back as values, an `Error` or an empty optional. No state is kept between calls.
 */
#include "http/body.hpp"

namespace zelko::http {

// Narrows a view from both ends and copies once at the end. Just these four ASCII characters count
// as space, so a non-breaking space stays in the text.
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

// Digits only: a sign, a space or a decimal point refuses the whole text, while leading zeros pass
// ("007" gives 7).
std::optional<std::int64_t> parse_id(std::string_view text) {
  // Eighteen digits reach at most 999,999,999,999,999,999, below the 64-bit limit of about 9.2 ×
  // 10^18, so the loop cannot overflow.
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

Status check_amount(Money amount) {
  // The bounds themselves pass. Values are compared in cents on both sides, since a negative
  // amount is held to the same size.
  if (amount > kMaxAmount || amount < Money::from_cents(-kMaxAmount.cents()))
    return Error::bad_input("Montant trop élevé : 1 000 000 000 000 GNF au plus.");
  return ok_status();
}

Status check_quantity(Quantity quantity) {
  if (quantity > kMaxQuantity || quantity < Quantity::from_milli(-kMaxQuantity.milli()))
    return Error::bad_input("Quantité trop élevée : 1 000 000 000 unités au plus.");
  return ok_status();
}

Result<Money> money_value(const nlohmann::json& value, std::string_view malformed) {
  auto m = Money::from_json(value);
  if (!m) return Error::bad_input(std::string(malformed));
  if (auto s = check_amount(*m); !s) return s.error();
  return *m;
}

Result<Quantity> quantity_value(const nlohmann::json& value, std::string_view malformed) {
  auto q = Quantity::from_json(value);
  if (!q) return Error::bad_input(std::string(malformed));
  if (auto s = check_quantity(*q); !s) return s.error();
  return *q;
}

Result<Money> line_total(Money unit_price, Quantity quantity) {
  // Computed wide and compared before narrowing: the largest price times the largest quantity is
  // 10^21 GNF, far beyond 64 bits. The cast below is exact because kMaxLine fits.
  const WideInt line = wide_line_amount(unit_price, quantity);
  if (line > kMaxLine.cents() || line < -kMaxLine.cents())
    return Error::bad_input("Montant de ligne trop élevé : 10 000 000 000 000 GNF au plus.");
  return Money::from_cents(static_cast<std::int64_t>(line));
}

}  // namespace zelko::http

namespace zelko::http {

namespace {

// Length of the UTF-8 sequence starting at text[i], 0 when it is not a valid one.
std::size_t utf8_sequence(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = byte(i);
  if (c < 0x80) return 1;
  std::size_t n = 0;
  std::uint32_t cp = 0;
  // The lead byte gives the length and the first bits of the code point. C0 and C1 could only
  // start overlong forms and F5 upwards would pass U+10FFFF, so they fall through to 0, as does a
  // stray continuation byte.
  if (c >= 0xC2 && c <= 0xDF)
    n = 2, cp = c & 0x1F;
  else if (c >= 0xE0 && c <= 0xEF)
    n = 3, cp = c & 0x0F;
  else if (c >= 0xF0 && c <= 0xF4)
    n = 4, cp = c & 0x07;
  else
    return 0;
  if (i + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: "é" is C3 A9, so 0x03 shifted by six plus 0x29 gives
    // 0xE9.
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // Overlong forms and surrogates show only once decoded: E0 80 80 gives 0, below 0x800, and ED A0
  // 80 gives 0xD800. Two-byte forms need no test, as C2 already starts at 0x80.
  if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
    return 0;
  return n;
}

}  // namespace

bool is_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto n = utf8_sequence(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Counts the bytes that are not continuation bytes (10xxxxxx), which is one per character in valid
// UTF-8: "été" is five bytes and counts 3.
std::size_t char_count(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

// Each turn takes a lead byte and then its continuation bytes, so `end` always rests on a
// character boundary. With "été" and a max of 2, it stops after three bytes, at "ét".
std::string cut(std::string_view text, std::size_t max) {
  std::size_t end = 0;
  for (std::size_t chars = 0; end < text.size() && chars < max; ++chars) {
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  }
  return std::string(text.substr(0, end));
}

Lines lines_of(std::string_view field) {
  static constexpr std::string_view several[] = {
      "note", "notes", "expense_note", "address", "description", "invoice_footer", "debt_acknowledgment_text", "text"};
  for (auto f : several)
    if (f == field) return Lines::several;
  return Lines::one;
}

std::optional<std::string> text_problem(std::string_view text, std::size_t max, std::string_view label, Lines lines) {
  const std::string what(label);
  // Must come first: the loop below advances by `utf8_sequence`, which would return 0 on bad bytes
  // and never move on.
  if (!is_utf8(text)) return what + " contient des caractères invalides.";
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  for (std::size_t i = 0; i < text.size();) {
    const auto c = byte(i);
    // A CR counts as a line break only with its LF, and both are then skipped together. A lone CR
    // falls through to the control character refusal.
    const bool line_break = c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
    if (line_break || c == '\t') {
      if (lines == Lines::one) return what + " doit tenir sur une ligne, sans retour à la ligne ni tabulation.";
      i += c == '\r' ? 2 : 1;
      continue;
    }
    // C0 controls, DEL, and the C1 controls (U+0080 to U+009F, two bytes C2 80 to C2 9F).
    if (c < 0x20 || c == 0x7F || (c == 0xC2 && i + 1 < text.size() && byte(i + 1) < 0xA0))
      return what + " contient un caractère de contrôle.";
    i += utf8_sequence(text, i);
  }
  // `npos` means no limit, as when a whole body is checked without knowing each field's length.
  if (max != std::string_view::npos && char_count(text) > max)
    return what + " dépasse " + std::to_string(max) + " caractères.";
  return std::nullopt;
}

std::optional<std::string> name_problem(std::string_view text, std::size_t max, std::string_view label) {
  return text_problem(text, max, label, Lines::one);
}

namespace {

// An empty name stands for the body itself, when the refused string is the top-level value or has
// no key above it.
std::string field_label(std::string_view field) {
  return field.empty() ? std::string("Le corps de la requête") : "Le champ « " + std::string(field) + " »";
}

Error text_error(std::string_view field, const std::string& message) {
  Error e = Error::bad_input(message);
  if (!field.empty()) e.field(std::string(field), message);
  return e;
}

// The four hex digits of a \u escape at text[at], nullopt when they are not there.
std::optional<unsigned> hex4(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return std::nullopt;
  unsigned v = 0;
  for (std::size_t k = at; k < at + 4; ++k) {
    const char c = text[k];
    const int d = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
    if (d < 0) return std::nullopt;
    v = v * 16 + static_cast<unsigned>(d);
  }
  return v;
}

// Every string of a parsed body against the rule, named by the key it sits under (an array's
// items by the array's key) and refused under its path ("packagings.0.name"), as the readers name
// their fields. Lengths are the readers' business: each field has its own.
std::optional<Error> text_refusal(const nlohmann::json& value, const std::string& path, const std::string& key) {
  // Recurses with two names: `path` grows with each level and goes into the error, while `key` is
  // the nearest object key and picks the label and the line rule. The second item of "notes" has
  // path "notes.1" and key "notes", so it may hold line breaks.
  if (value.is_string()) {
    if (auto problem =
            text_problem(value.get_ref<const std::string&>(), std::string_view::npos, field_label(key), lines_of(key)))
      return text_error(path, *problem);
  } else if (value.is_object()) {
    for (const auto& [name, item] : value.items())
      if (auto e = text_refusal(item, path.empty() ? name : path + "." + name, name)) return e;
  } else if (value.is_array()) {
    std::size_t at = 0;
    for (const auto& item : value)
      if (auto e = text_refusal(item, (path.empty() ? "" : path + ".") + std::to_string(at++), key)) return e;
  }
  return std::nullopt;
}

}  // namespace

Result<nlohmann::json> parse_json_body(std::string_view text) {
  // An empty body gives JSON null, which the field readers treat as an object without fields.
  if (text.empty()) return nlohmann::json();
  if (text.size() > kMaxJsonBody) return Error::bad_input("Le corps de la requête est trop volumineux (2 Mo au plus).");
  // Before parsing: the depth, as a body of nothing but "[" would otherwise build millions of
  // nested arrays; and the encoding of the strings, so that a refusal names the field (the parser
  // refuses bad UTF-8 and lone surrogates too, but says only that the JSON is invalid).
  int depth = 0;
  bool in_string = false;
  std::size_t start = 0;
  std::string_view last_string, key;  // the last string read, and the last one followed by ':'
  const auto bad_text = [&] { return text_error(key, field_label(key) + " contient des caractères invalides."); };
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (in_string) {
      if (c == '"') {
        in_string = false;
        // Still the raw text between the quotes, escapes included; a view into `text`, so nothing
        // is copied.
        last_string = text.substr(start, i - start);
        ++i;
      } else if (c == '\\' && i + 1 < text.size() && text[i + 1] == 'u') {
        const auto unit = hex4(text, i + 2);
        // Skips the backslash, the u and four digits. Wrong or absent digits are left for the
        // parser to refuse.
        i += 6;
        if (!unit || *unit < 0xD800 || *unit > 0xDFFF) continue;
        if (*unit >= 0xDC00) return bad_text();
        const auto low = i + 2 <= text.size() && text.substr(i, 2) == "\\u" ? hex4(text, i + 2) : std::nullopt;
        if (!low || *low < 0xDC00 || *low > 0xDFFF) return bad_text();
        i += 6;
      } else if (c == '\\') {
        // Skips the escaped character too, so that \" does not end the string.
        i += 2;
      } else if (c >= 0x80) {
        const auto n = utf8_sequence(text, i);
        if (n == 0) return bad_text();
        i += n;
      } else {
        ++i;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
      start = i + 1;
    } else if (c == ':') {
      // Reached only outside strings, so this colon follows a key. The name also serves for
      // strings met later in an array under that key.
      key = last_string;
    } else if (c == '[' || c == '{') {
      // Counts both kinds of bracket: 32 open levels pass and the 33rd is refused. Brackets inside
      // strings never get here.
      if (++depth > kMaxJsonDepth)
        return Error::bad_input("Le corps de la requête est trop imbriqué (" + std::to_string(kMaxJsonDepth) +
                                " niveaux au plus).");
    } else if (c == ']' || c == '}') {
      --depth;
    }
    ++i;
  }
  // Without exceptions: a syntax error gives a discarded value, tested next.
  auto body = nlohmann::json::parse(text, nullptr, false);
  if (body.is_discarded()) return Error::bad_input("Le corps de la requête n'est pas un JSON valide.");
  if (auto refused = text_refusal(body, {}, {})) return *refused;
  return body;
}

// Walks the parts from delimiter to delimiter and returns the first one whose head carries the
// field's name. A part without a filename is returned too, with an empty `filename`.
std::optional<UploadedFile> multipart_file(std::string_view content_type, std::string_view body,
                                           std::string_view field) {
  const auto at = content_type.find("boundary=");
  if (at == std::string_view::npos) return std::nullopt;
  std::string boundary(content_type.substr(at + 9));
  if (auto semi = boundary.find(';'); semi != std::string::npos) boundary.resize(semi);
  if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
    boundary = boundary.substr(1, boundary.size() - 2);
  if (boundary.empty()) return std::nullopt;
  const std::string delimiter = "--" + boundary;
  std::size_t pos = body.find(delimiter);
  while (pos != std::string_view::npos) {
    pos += delimiter.size();
    if (body.substr(pos, 2) == "--") break;
    if (body.substr(pos, 2) == "\r\n") pos += 2;
    const auto head_end = body.find("\r\n\r\n", pos);
    if (head_end == std::string_view::npos) break;
    // The line break before a delimiter belongs to the delimiter, so searching for both keeps it
    // out of the file's bytes.
    const auto next = body.find("\r\n" + delimiter, head_end + 4);
    // A part with no delimiter after it was cut short: it is dropped rather than returned
    // incomplete.
    if (next == std::string_view::npos) break;
    const std::string_view head = body.substr(pos, head_end - pos);
    const std::string name_mark = "name=\"" + std::string(field) + "\"";
    // "name=" is matched as a whole attribute, not inside "filename=".
    const auto name_at = head.find(name_mark);
    if (name_at != std::string_view::npos && (name_at == 0 || head[name_at - 1] == ' ' || head[name_at - 1] == ';')) {
      UploadedFile file;
      if (auto fn = head.find("filename=\""); fn != std::string_view::npos) {
        const auto end = head.find('"', fn + 10);
        if (end != std::string_view::npos) file.filename = std::string(head.substr(fn + 10, end - fn - 10));
      }
      file.bytes = std::string(body.substr(head_end + 4, next - head_end - 4));
      return file;
    }
    // Steps over the line break to land on the delimiter, where each turn of the loop starts.
    pos = next + 2;
  }
  return std::nullopt;
}

}  // namespace zelko::http
