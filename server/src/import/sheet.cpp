/*
 * Turns the bytes of a spreadsheet, XLSX or CSV, into numbered rows of text cells. read_sheet
 * picks the reader from the first bytes. For a workbook, Archive inflates one part at a time and
 * passes the chunks to XmlReader, which forwards expat's events to the handler of that part. The
 * order of the parts matters: the workbook and its relations give the sheet's path, and the shared
 * strings must be complete before the sheet, whose cells point into them by index. CSV text is
 * brought to UTF-8 first, then split by a small state machine. Failures travel back as
 * SheetProblem values.
 */
#include "import/sheet.hpp"

#include "http/body.hpp"

#include <expat.h>
#include <iconv.h>
#include <zip.h>

#include <cctype>
#include <cerrno>
#include <functional>
#include <map>
#include <memory>

namespace zelko::imports {

namespace {

using Problem = SheetProblem;

// The cast to unsigned char is needed: std::tolower is undefined for the negative values that a
// plain char can take on non-ASCII bytes.
std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// ---- the zip container, through libzip --------------------------------------------------------

class Archive {
 public:
  // The 0 tells libzip neither to copy nor to free the buffer, so `bytes` must outlive the
  // Archive.
  explicit Archive(std::string_view bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source) {
      zip_ = zip_open_from_source(source, ZIP_RDONLY, &error);
      // A successful open takes ownership of the source; after a failed one it is still ours to
      // free.
      if (!zip_) zip_source_free(source);
    }
    zip_error_fini(&error);
  }
  ~Archive() {
    // Closes without writing anything back, and releases the source with the archive.
    if (zip_) zip_discard(zip_);
  }
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  bool opened() const { return zip_ != nullptr; }
  bool has(const std::string& name) const { return zip_ && zip_name_locate(zip_, name.c_str(), 0) >= 0; }

  // Hands the part's bytes to `take` as they inflate, counting them against kMaxSheetUnpacked for
  // the whole archive, whatever its directory announces. False from `take` stops the reading.
  std::optional<Problem> read(const std::string& name, const std::function<bool(const char*, std::size_t)>& take) {
    // Unlike has(), this does not test zip_, so opened() must have been checked before.
    const auto index = zip_name_locate(zip_, name.c_str(), 0);
    if (index < 0) return Problem::Damaged;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip_, static_cast<zip_uint64_t>(index), 0, &stat) != 0) return Problem::Damaged;
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) return Problem::Encrypted;
    zip_file_t* file = zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0);
    if (!file) {
      const int code = zip_error_code_zip(zip_get_error(zip_));
      return code == ZIP_ER_NOPASSWD || code == ZIP_ER_ENCRNOTSUPP || code == ZIP_ER_WRONGPASSWD ? Problem::Encrypted
                                                                                                 : Problem::Damaged;
    }
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> owned(file, zip_fclose);
    char buffer[64 * 1024];
    for (;;) {
      const auto n = zip_fread(file, buffer, sizeof buffer);
      if (n < 0) return Problem::Damaged;
      if (n == 0) break;
      // Counted before the chunk is handed over, so the overshoot past the limit is at most one
      // buffer and is never parsed.
      inflated_ += static_cast<std::size_t>(n);
      if (inflated_ > kMaxSheetUnpacked) return Problem::TooBig;
      // Stopping early is no failure of the archive; the reason, if there is one, is in the
      // handler and comes out through XmlReader::finish.
      if (!take(buffer, static_cast<std::size_t>(n))) return std::nullopt;
    }
    return std::nullopt;
  }

 private:
  zip_t* zip_ = nullptr;
  // Carried from one part to the next and never reset, which makes the limit hold for the archive
  // as a whole.
  std::size_t inflated_ = 0;
};

// ---- the XML parts, streamed through expat ------------------------------------------------------

// The name without its namespace prefix ("x:row" → "row").
std::string_view local(const XML_Char* name) {
  std::string_view n(name);
  const auto colon = n.rfind(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// Expat passes names and values alternately, closed by a null pointer, hence the step of 2. The
// prefix is dropped before comparing: "id" finds "r:id", but not "sheetId".
std::optional<std::string> attribute(const XML_Char** attributes, std::string_view wanted) {
  for (int i = 0; attributes[i]; i += 2)
    if (local(attributes[i]) == wanted) return std::string(attributes[i + 1]);
  return std::nullopt;
}

// What a part's reader does with each element and its text.
struct XmlHandler {
  virtual ~XmlHandler() = default;
  virtual void start(std::string_view name, const XML_Char** attributes) = 0;
  virtual void end(std::string_view name) = 0;
  virtual void text(std::string_view) {}
  // Set by a handler that has read enough or found the part wrong.
  std::optional<Problem> stop;
  // Means a normal end: the rest of the part is left unparsed and finish() reports no problem.
  bool done = false;
};

// Joins expat's C callbacks to an XmlHandler. The parser keeps `this` as its user data, so the
// reader must stay at one address and cannot be copied. Feed the chunks in order, then call
// finish() once for the verdict.
class XmlReader {
 public:
  explicit XmlReader(XmlHandler& handler) : handler_(handler), parser_(XML_ParserCreate("UTF-8")) {
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &XmlReader::on_start, &XmlReader::on_end);
    XML_SetCharacterDataHandler(parser_, &XmlReader::on_text);
    // A DOCTYPE has no place in a workbook: it could declare entities, which are never expanded.
    XML_SetStartDoctypeDeclHandler(parser_, &XmlReader::on_doctype);
    XML_SetEntityDeclHandler(parser_, &XmlReader::on_entity);
  }
  ~XmlReader() { XML_ParserFree(parser_); }
  XmlReader(const XmlReader&) = delete;
  XmlReader& operator=(const XmlReader&) = delete;

  bool feed(const char* data, std::size_t size) {
    if (halted()) return false;
    // XML_Parse also returns an error when a callback has stopped the parser. The second halted()
    // keeps that deliberate stop from being recorded as Damaged.
    if (XML_Parse(parser_, data, static_cast<int>(size), XML_FALSE) == XML_STATUS_ERROR && !halted())
      handler_.stop = Problem::Damaged;
    return !halted();
  }
  std::optional<Problem> finish() {
    // The empty final chunk makes expat check that the document is complete, so a part cut short
    // is Damaged. It is skipped after a halt, when the parser accepts no more input.
    if (!halted() && XML_Parse(parser_, "", 0, XML_TRUE) == XML_STATUS_ERROR && !halted())
      handler_.stop = Problem::Damaged;
    return handler_.stop;
  }

 private:
  bool halted() const { return handler_.stop.has_value() || handler_.done; }
  // Called from inside the callbacks. XML_FALSE makes the stop final, not a pause to resume from;
  // null means that the handler has already set its own flag.
  void halt(std::optional<Problem> problem) {
    if (problem) handler_.stop = problem;
    XML_StopParser(parser_, XML_FALSE);
  }
  static void on_start(void* self, const XML_Char* name, const XML_Char** attributes) {
    auto& r = *static_cast<XmlReader*>(self);
    r.handler_.start(local(name), attributes);
    // A handler knows nothing of the parser: it only sets `stop` or `done`, and the parser is
    // stopped here on its behalf.
    if (r.halted()) r.halt(std::nullopt);
  }
  static void on_end(void* self, const XML_Char* name) {
    auto& r = *static_cast<XmlReader*>(self);
    r.handler_.end(local(name));
    if (r.halted()) r.halt(std::nullopt);
  }
  static void on_text(void* self, const XML_Char* text, int length) {
    static_cast<XmlReader*>(self)->handler_.text(std::string_view(text, static_cast<std::size_t>(length)));
  }
  static void on_doctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    static_cast<XmlReader*>(self)->halt(Problem::Damaged);
  }
  static void on_entity(void* self, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                        const XML_Char*, const XML_Char*) {
    static_cast<XmlReader*>(self)->halt(Problem::Damaged);
  }

  XmlHandler& handler_;
  XML_Parser parser_;
};

std::optional<Problem> parse_part(Archive& zip, const std::string& name, XmlHandler& handler) {
  XmlReader reader(handler);
  // A problem of the archive itself wins; otherwise finish() gives the handler's, including after
  // feed() has cut the reading short.
  if (auto problem = zip.read(name, [&](const char* data, std::size_t size) { return reader.feed(data, size); }))
    return problem;
  return reader.finish();
}

// The workbook's sheets in their order, and where each one's part is.
struct SheetEntry {
  // `relation` is the id to look up in RelationsHandler::targets, not a path.
  std::string name, relation;
};
struct WorkbookHandler : XmlHandler {
  std::vector<SheetEntry> sheets;
  void start(std::string_view name, const XML_Char** a) override {
    if (name != "sheet") return;
    // A missing attribute becomes an empty string here; an absent id shows later, when the
    // relation is looked up for the chosen sheet.
    sheets.push_back({attribute(a, "name").value_or(""), attribute(a, "id").value_or("")});
  }
  void end(std::string_view) override {}
};
struct RelationsHandler : XmlHandler {
  std::map<std::string, std::string> targets;
  void start(std::string_view name, const XML_Char** a) override {
    if (name != "Relationship") return;
    if (auto id = attribute(a, "Id"), target = attribute(a, "Target"); id && target) targets[*id] = *target;
  }
  void end(std::string_view) override {}
};

// The text of a shared or inline string: every <t>, without the phonetic runs (<rPh>), which are a
// reading aid and not the cell's text.
struct StringText {
  // A depth and not a flag; text is kept only at 0, since a phonetic run holds a <t> of its own.
  int phonetic = 0;
  bool in_t = false;
  std::string value;
  void start(std::string_view name) {
    if (name == "rPh") ++phonetic;
    if (name == "t") in_t = true;
  }
  void end(std::string_view name) {
    if (name == "rPh") --phonetic;
    if (name == "t") in_t = false;
  }
  void text(std::string_view t) {
    if (in_t && phonetic == 0) value.append(t);
  }
};

// Collects the strings by position. An empty <si> is still pushed: leaving it out would shift the
// index of those after it and give cells the wrong text.
struct SharedStringsHandler : XmlHandler {
  std::vector<std::string> strings;
  StringText current;
  bool in_si = false;
  void start(std::string_view name, const XML_Char**) override {
    if (name == "si") {
      in_si = true;
      current = {};
    } else if (in_si) {
      current.start(name);
    }
  }
  void end(std::string_view name) override {
    if (name == "si") {
      in_si = false;
      strings.push_back(std::move(current.value));
    } else if (in_si) {
      current.end(name);
    }
  }
  void text(std::string_view t) override {
    if (in_si) current.text(t);
  }
};

std::optional<int> row_number(const std::string& text) {
  // Seven digits at most, so the sum below stays under 10,000,000 and cannot overflow an int.
  if (text.empty() || text.size() > 7) return std::nullopt;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n > 0 ? std::optional<int>(n) : std::nullopt;
}

// "C12" → 2 (column C, counted from 0); nullopt when the reference has no column letters.
std::optional<std::size_t> column_of(const std::string& reference) {
  // Base 26 with A as 1, so that "A" and "AA" differ: "AB" gives 1 * 26 + 2 = 28, returned as 27
  // once counted from 0.
  std::size_t col = 0, letters = 0;
  for (char c : reference) {
    if (c >= 'A' && c <= 'Z')
      col = col * 26 + static_cast<std::size_t>(c - 'A' + 1);
    else if (c >= 'a' && c <= 'z')
      col = col * 26 + static_cast<std::size_t>(c - 'a' + 1);
    else
      break;
    // More than three letters is refused, which also bounds the result: "ZZZ" is 18277.
    if (++letters > 3) return std::nullopt;
  }
  if (letters == 0) return std::nullopt;
  return col - 1;
}

// Builds the rows from the <row>, <c>, <v> and <is> elements as they stream by; a cell is written
// to its row only at </c>, once its type and text are both known. `shared` is a reference, so the
// strings must outlive the handler.
struct SheetHandler : XmlHandler {
  const std::vector<std::string>& shared;
  std::size_t max_rows;
  std::vector<SheetRow> rows;
  // The row and the cell being read.
  bool in_row = false, in_cell = false, in_value = false, in_inline = false;
  int previous = 0;
  std::size_t next_column = 0, column = 0;
  std::string type, value;
  StringText inline_text;

  SheetHandler(const std::vector<std::string>& strings, std::size_t max) : shared(strings), max_rows(max) {}

  void start(std::string_view name, const XML_Char** a) override {
    if (name == "row") {
      const auto r = attribute(a, "r");
      // A row without a number follows the previous one. Numbers must rise strictly: a repeated or
      // backward one is Damaged, while gaps are accepted and the next row keeps its own number.
      const auto number = r ? row_number(*r) : std::optional<int>(previous + 1);
      if (!number || *number <= previous) {
        stop = Problem::Damaged;
        return;
      }
      // Tested before the row is added, so exactly max_rows pass. Empty rows and the header count
      // here.
      if (rows.size() >= max_rows) {
        stop = Problem::TooManyRows;
        return;
      }
      previous = *number;
      rows.push_back({*number, {}});
      in_row = true;
      next_column = 0;
    } else if (name == "c" && in_row) {
      const auto r = attribute(a, "r");
      // A cell without a reference takes the place after the last one: following "C5", it lands in
      // column 3, which is D.
      const auto col = r ? column_of(*r) : std::optional<std::size_t>(next_column);
      if (!col) {
        stop = Problem::Damaged;
        return;
      }
      column = *col;
      next_column = column + 1;
      // A cell without a type is a number.
      type = attribute(a, "t").value_or("n");
      value.clear();
      inline_text = {};
      in_cell = true;
    } else if (in_cell && name == "v") {
      in_value = true;
    } else if (in_cell && name == "is") {
      in_inline = true;
    } else if (in_inline) {
      inline_text.start(name);
    }
  }

  void end(std::string_view name) override {
    if (name == "row") {
      in_row = false;
    } else if (name == "c" && in_cell) {
      in_cell = false;
      auto text = cell_text();
      if (!text) {
        stop = Problem::Damaged;
        return;
      }
      auto& cells = rows.back().cells;
      // Cells beyond the limit are dropped without refusing the file. The test comes before the
      // resize, so a far reference cannot make the row grow.
      if (column < kMaxSheetColumns) {
        // Empty cells may be absent from the XML, so the gap is filled with empty strings: A then
        // C takes the row from 1 cell to 3.
        if (cells.size() <= column) cells.resize(column + 1);
        cells[column] = std::move(*text);
      }
    } else if (name == "v") {
      in_value = false;
    } else if (name == "is") {
      in_inline = false;
    } else if (in_inline) {
      inline_text.end(name);
    } else if (name == "sheetData") {
      // What follows the rows in the part is of no use here, so parsing ends.
      done = true;
    }
  }

  void text(std::string_view t) override {
    if (in_value)
      value.append(t);
    else if (in_inline)
      inline_text.text(t);
  }

  std::optional<std::string> cell_text() {
    if (type == "inlineStr") return inline_text.value;
    if (type == "s") {
      // Digits only, nine at most, so std::stoul cannot throw. An index past the table is refused
      // below, which covers a workbook without shared strings.
      if (value.empty() || value.size() > 9 || value.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
      const auto i = std::stoul(value);
      if (i >= shared.size()) return std::nullopt;
      return shared[i];
    }
    if (type == "b") return value.empty() ? value : std::string(value == "1" ? "VRAI" : "FAUX");
    // "1.25E4" becomes "12500"; a value that plain_number cannot read is kept as stored.
    if (type == "n" && !value.empty()) return plain_number(value).value_or(value);
    return value;  // "str" (a formula's text), "e" (an error such as #N/A), "d" (an ISO date)
  }
};

// Where a relation's target is, from the workbook's folder.
std::string part_path(const std::string& target) {
  // Names in the zip carry no leading slash: "/xl/worksheets/sheet1.xml" loses it, and
  // "worksheets/sheet1.xml" gets the "xl/" in front.
  if (!target.empty() && target[0] == '/') return target.substr(1);
  return "xl/" + target;
}

std::variant<Sheet, Problem> read_xlsx(std::string_view bytes, const SheetOptions& options) {
  Archive zip(bytes);
  if (!zip.opened()) return Problem::Damaged;
  WorkbookHandler workbook;
  RelationsHandler relations;
  for (auto [name, handler] : {std::pair<const char*, XmlHandler*>{"xl/workbook.xml", &workbook},
                               std::pair<const char*, XmlHandler*>{"xl/_rels/workbook.xml.rels", &relations}}) {
    if (!zip.has(name)) return Problem::Damaged;
    if (auto problem = parse_part(zip, name, *handler)) return *problem;
  }
  if (workbook.sheets.empty()) return Problem::Damaged;
  // The first sheet stands when no name is asked for or when none matches, case aside; the
  // returned Sheet carries the name of the one actually read.
  const SheetEntry* chosen = &workbook.sheets.front();
  for (const auto& s : workbook.sheets)
    if (!options.sheet.empty() && lower(s.name) == lower(options.sheet)) {
      chosen = &s;
      break;
    }
  const auto target = relations.targets.find(chosen->relation);
  if (target == relations.targets.end()) return Problem::Damaged;
  SharedStringsHandler strings;
  // The part is optional: a workbook without it is still read, with an empty table.
  if (zip.has("xl/sharedStrings.xml"))
    if (auto problem = parse_part(zip, "xl/sharedStrings.xml", strings)) return *problem;
  SheetHandler sheet(strings.strings, options.max_rows);
  const auto path = part_path(target->second);
  if (!zip.has(path)) return Problem::Damaged;
  if (auto problem = parse_part(zip, path, sheet)) return *problem;
  return Sheet{chosen->name, std::move(sheet.rows)};
}

// ---- CSV ----------------------------------------------------------------------------------------

// Windows-1252 to UTF-8; the five bytes it leaves undefined become U+FFFD.
std::string from_windows_1252(std::string_view text) {
  iconv_t cd = iconv_open("UTF-8", "WINDOWS-1252");
  std::string out;
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);
  out.reserve(text.size() + text.size() / 4);
  char* in = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  char buffer[4096];
  while (in_left > 0) {
    char* o = buffer;
    std::size_t o_left = sizeof buffer;
    const auto rc = iconv(cd, &in, &in_left, &o, &o_left);
    out.append(buffer, sizeof buffer - o_left);
    // E2BIG only says that the output buffer is full, and the next turn goes on from where iconv
    // left `in`. On another error the byte has no conversion: it is replaced and stepped over, or
    // the loop would never end.
    if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
      out += "\xEF\xBF\xBD";
      ++in;
      --in_left;
    }
  }
  iconv_close(cd);
  return out;
}

// Counts the candidates in the first line only, outside quotes: in "Nom, usage";Code the comma is
// ignored and the semicolon wins. A tab must beat both others, a comma must beat the semicolon,
// and a tie or a line without separators gives the semicolon.
char separator_of(std::string_view text) {
  std::size_t semicolons = 0, commas = 0, tabs = 0;
  bool quoted = false;
  for (char c : text) {
    if (c == '"')
      quoted = !quoted;
    else if (!quoted && (c == '\n' || c == '\r'))
      break;
    else if (!quoted && c == ';')
      ++semicolons;
    else if (!quoted && c == ',')
      ++commas;
    else if (!quoted && c == '\t')
      ++tabs;
  }
  if (tabs > semicolons && tabs > commas) return '\t';
  return commas > semicolons ? ',' : ';';
}

// Reads one character at a time, either inside quotes, where separators and line breaks are text,
// or outside, where they end a cell or a row. The cells are copies, so the Sheet does not depend
// on `text` afterwards.
std::variant<Sheet, Problem> read_csv(std::string_view text, std::size_t max_rows) {
  const char sep = separator_of(text);
  Sheet sheet;
  auto& rows = sheet.rows;
  SheetRow row;
  std::string cell;
  int line = 1;
  row.number = 1;
  // `any` records that the current line holds something even if `cell` is empty, as after a
  // separator or an empty pair of quotes.
  bool quoted = false, any = false;
  auto end_cell = [&] {
    // Cells past the limit are dropped, but `cell` is still emptied for the next one.
    if (row.cells.size() < kMaxSheetColumns) row.cells.push_back(std::move(cell));
    cell.clear();
  };
  auto end_row = [&] {
    end_cell();
    rows.push_back(std::move(row));
    row = SheetRow{};
    any = false;
    // False once the limit is passed. A blank line also makes a row, with one empty cell, and
    // counts.
    return rows.size() <= max_rows;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Must come before the closing quote's case: a doubled quote inside quotes stands for one
      // character, so "a ""b""" reads as a "b".
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        cell += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        if (c == '\n') ++line;
        cell += c;
      }
      continue;
    }
    // A quote opens a quoted cell only at its start; further on it is plain text, so 12" keeps its
    // mark.
    if (c == '"' && cell.empty()) {
      quoted = any = true;
    } else if (c == sep) {
      end_cell();
      any = true;
    } else if (c == '\r' || c == '\n') {
      // CR LF is one line break; taken as two, it would add a blank row after each line and double
      // the line numbers.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (!end_row()) return Problem::TooManyRows;
      row.number = ++line;
    } else {
      cell += c;
      any = true;
    }
  }
  // The last line may lack a line break. After a final line break nothing is pending, so no extra
  // row appears.
  if ((any || !cell.empty()) && !end_row()) return Problem::TooManyRows;
  return sheet;
}

}  // namespace

// Rewrites a stored number without exponent or superfluous zeros. It works on the digits as text,
// never through a floating-point value, so none is rounded. "1.25E4" gives the digits 125 with the
// point at 1; the exponent moves it to 5, two zeros are added, and the result is "12500".
std::optional<std::string> plain_number(std::string_view stored) {
  std::string_view s = stored;
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  std::string digits;
  long point = -1;
  std::size_t i = 0;
  for (; i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.'); ++i) {
    if (s[i] == '.') {
      // A second point is not a number.
      if (point >= 0) return std::nullopt;
      point = static_cast<long>(digits.size());
    } else {
      digits += s[i];
    }
  }
  // This cap and the one on the exponent bound the zeros added further down.
  if (digits.empty() || digits.size() > 40) return std::nullopt;
  if (point < 0) point = static_cast<long>(digits.size());
  if (i < s.size()) {
    if (s[i] != 'e' && s[i] != 'E') return std::nullopt;
    ++i;
    bool exp_negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) exp_negative = s[i++] == '-';
    // An exponent needs one to three digits: "1E" is refused, and the sum below stays small.
    if (i == s.size() || s.size() - i > 3) return std::nullopt;
    long exponent = 0;
    for (; i < s.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(s[i]))) return std::nullopt;
      exponent = exponent * 10 + (s[i] - '0');
    }
    if (exponent > 40) return std::nullopt;
    point += exp_negative ? -exponent : exponent;
  }
  // The digits with the point at `point` (which may lie outside them).
  while (point > static_cast<long>(digits.size())) digits += '0';
  // Zeros go in front until the point reaches the start: "5E-3" has the point at -2, becomes 005
  // with the point at 0, and ends as "0.005".
  while (point < 0) {
    digits.insert(digits.begin(), '0');
    ++point;
  }
  std::string whole = digits.substr(0, static_cast<std::size_t>(point));
  std::string fraction = digits.substr(static_cast<std::size_t>(point));
  // Leading zeros go, but the last digit stays: "007" gives "7" and "000" gives "0".
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.empty() ? 0 : whole.size() - 1));
  if (whole.empty()) whole = "0";
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  std::string out = whole + (fraction.empty() ? "" : "." + fraction);
  // No negative zero: "-0.00" comes out as "0".
  if (negative && out != "0") out.insert(out.begin(), '-');
  return out;
}

std::variant<Sheet, SheetProblem> read_sheet(std::string_view bytes, const SheetOptions& options) {
  if (bytes.starts_with("PK\x03\x04")) return read_xlsx(bytes, options);
  if (bytes.starts_with("\xD0\xCF\x11\xE0")) return Problem::OldXls;
  // From here on only CSV is left, which a caller wanting a workbook refuses. A zero byte marks
  // binary content, and also UTF-16 text with ASCII letters in it.
  if (options.workbook_only || options.named_workbook || bytes.find('\0') != std::string_view::npos)
    return Problem::NotASheet;
  // The byte order mark would otherwise stick to the first header's name.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  // UTF-8 is tried first because Windows-1252 gives a meaning to nearly every byte: the other way
  // round, accents in UTF-8 would be accepted and garbled.
  if (http::is_utf8(bytes)) return read_csv(bytes, options.max_rows);
  const auto text = from_windows_1252(bytes);
  return read_csv(text, options.max_rows);
}

}  // namespace zelko::imports
