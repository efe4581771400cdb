/*
 * Turns the bytes of an uploaded spreadsheet into numbered rows of UTF-8 text cells, choosing the
 * reader from the content itself. A workbook is opened as a zip: its shared strings are loaded
 * first, then the first sheet is located through the workbook's relationships, and its cells are
 * resolved against those strings. Other text is parsed as CSV, after conversion when it is not
 * UTF-8. Both readers cap the columns they keep, and bad workbook input comes back as an error in
 * the Result. The XML helpers return views, so the unpacked text must outlive them.
 */
#include "http/sheet.hpp"

#include "http/body.hpp"

#include <zlib.h>

#include <cstdint>
#include <map>
#include <optional>

namespace zelko::http {

namespace {

Error damaged() { return Error::bad_input("Le classeur .xlsx est illisible ou endommagé."); }

// ---- the zip container of an .xlsx --------------------------------------------------------------

std::uint32_t le16(std::string_view b, std::size_t at) {
  // Bytes go through unsigned char because a plain char above 0x7F may be negative, and sign
  // extension would then set the high bits of the result. There is no bounds check here: callers
  // must know that the bytes exist.
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
std::uint32_t le32(std::string_view b, std::size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

// Sizes, flags and method come from the central directory; the local header is used only to find
// where the data starts.
struct ZipEntry {
  std::uint32_t method = 0, flags = 0, packed = 0, size = 0, offset = 0;
};

// Call open() once before read(). The object keeps a view of the archive, not a copy, so the
// caller's bytes must outlive it.
class Zip {
 public:
  // False when the central directory cannot be read.
  bool open(std::string_view bytes) {
    bytes_ = bytes;
    // The fixed part of the end record is 22 bytes, so this also keeps the subtraction below from
    // wrapping around.
    if (bytes.size() < 22) return false;
    // The end record sits in the last 22 bytes, or before a comment of at most 64 KiB.
    std::size_t end = std::string_view::npos;
    const std::size_t lowest = bytes.size() > 22 + 65535 ? bytes.size() - 22 - 65535 : 0;
    // Searches backwards so that the record nearest the end wins. The decrement happens inside the
    // test, so the first position tried is size - 22 and the last is `lowest` itself: for a
    // 22-byte input, `at` starts at 1 and position 0 is examined.
    for (std::size_t at = bytes.size() - 22 + 1; at-- > lowest;)
      if (le32(bytes, at) == 0x06054b50) {
        end = at;
        break;
      }
    if (end == std::string_view::npos) return false;
    const std::size_t count = le16(bytes, end + 10);
    std::size_t at = le32(bytes, end + 16);
    for (std::size_t i = 0; i < count; ++i) {
      // The 46 fixed bytes must be present before any field is read. The directory offset and the
      // entry count come from the file, so both are checked this way at each step, and one bad
      // record rejects the whole archive.
      if (at + 46 > bytes.size() || le32(bytes, at) != 0x02014b50) return false;
      ZipEntry e{le16(bytes, at + 10), le16(bytes, at + 8), le32(bytes, at + 20), le32(bytes, at + 24),
                 le32(bytes, at + 42)};
      const std::size_t name = le16(bytes, at + 28), extra = le16(bytes, at + 30), comment = le16(bytes, at + 32);
      if (at + 46 + name > bytes.size()) return false;
      // emplace keeps the first entry when a name occurs twice.
      entries_.emplace(std::string(bytes.substr(at + 46, name)), e);
      at += 46 + name + extra + comment;
    }
    return true;
  }

  // The unpacked entry; nullopt when absent; an error when it cannot be unpacked.
  Result<std::optional<std::string>> read(const std::string& name) {
    auto it = entries_.find(name);
    if (it == entries_.end()) return std::optional<std::string>{};
    const auto& e = it->second;
    // Bit 0 of the flags marks an encrypted entry; it gets its own message because the user can do
    // something about it.
    if (e.flags & 1)
      return Error::bad_input("Le classeur est protégé par un mot de passe : enregistrez-le sans protection.");
    // The announced size is tested before anything is allocated, and `unpacked_` carries the total
    // over earlier reads, so several moderate entries cannot together exceed the limit. Reading
    // the same entry twice counts twice.
    if (e.size > kMaxSheetUnpacked || unpacked_ + e.size > kMaxSheetUnpacked)
      return Error::bad_input("Le classeur est trop volumineux une fois décompressé.");
    const std::size_t head = e.offset;
    if (head + 30 > bytes_.size() || le32(bytes_, head) != 0x04034b50) return damaged();
    // The name and extra lengths are taken from the local header, since its extra field may differ
    // in length from the directory's. With offset 0, a 19-byte name and no extra field, the data
    // starts at 49.
    const std::size_t data = head + 30 + le16(bytes_, head + 26) + le16(bytes_, head + 28);
    // Written as a subtraction after the first test, so `bytes_.size() - data` cannot go below
    // zero.
    if (data > bytes_.size() || e.packed > bytes_.size() - data) return damaged();
    const auto packed = bytes_.substr(data, e.packed);
    std::string out;
    if (e.method == 0) {
      if (e.packed != e.size) return damaged();
      out.assign(packed);
    } else if (e.method == 8) {
      auto inflated = inflate_raw(packed, e.size);
      if (!inflated) return damaged();
      out = std::move(*inflated);
    } else {
      return damaged();
    }
    unpacked_ += out.size();
    return std::optional<std::string>(std::move(out));
  }

 private:
  // A raw deflate stream that must unpack to exactly `size` bytes, as the directory says.
  static std::optional<std::string> inflate_raw(std::string_view packed, std::size_t size) {
    if (size == 0) return std::string{};
    z_stream z{};
    // Negative window bits tell zlib to expect raw deflate data, without the zlib header and
    // checksum, which is how zip stores it.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return std::nullopt;
    std::string out(size, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    // Z_FINISH asks for the whole stream in one call, which works because the output buffer
    // already has the full announced size. A stream that ends early gives Z_STREAM_END with a
    // smaller total_out and is refused too.
    const int rc = inflate(&z, Z_FINISH);
    // A stream that would unpack to more than announced stops with no room left: refused.
    const bool whole = rc == Z_STREAM_END && z.total_out == size;
    inflateEnd(&z);
    if (!whole) return std::nullopt;
    return out;
  }

  std::string_view bytes_;
  std::map<std::string, ZipEntry> entries_;
  std::size_t unpacked_ = 0;
};

// ---- just enough XML for the parts of a workbook -------------------------------------------------

// The text with its entities and character references replaced.
std::string xml_text(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '&') {
      out += raw[i];
      continue;
    }
    const auto semi = raw.find(';', i);
    // An ampersand with no semicolon within 12 characters is ordinary text and is copied as it
    // stands.
    if (semi == std::string_view::npos || semi - i > 12) {
      out += raw[i];
      continue;
    }
    const auto name = raw.substr(i + 1, semi - i - 1);
    std::uint32_t cp = 0;
    if (name == "amp")
      cp = '&';
    else if (name == "lt")
      cp = '<';
    else if (name == "gt")
      cp = '>';
    else if (name == "quot")
      cp = '"';
    else if (name == "apos")
      cp = '\'';
    else if (name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      for (char c : name.substr(hex ? 2 : 1)) {
        int d = c >= '0' && c <= '9'          ? c - '0'
                : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                              : -1;
        // Testing `cp` before the multiplication keeps it within 32 bits, however many digits
        // follow. A value that passes the limit on the last digit is caught by the range test
        // after the loop.
        if (d < 0 || cp > 0x10FFFF) {
          cp = 0;
          break;
        }
        cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
      }
    }
    // Zero also stands for an unknown name or a bad digit. Only the ampersand is copied here, and
    // the loop then copies the rest, so an unknown reference stays visible in the text.
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out += raw[i];
      continue;
    }
    // Encodes the code point as UTF-8: `&#233;` gives 0xE9, written as the two bytes C3 A9.
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    // Resumes after the semicolon, so replaced text is not scanned again: `&amp;lt;` becomes
    // `&lt;` and not `<`.
    i = semi;
  }
  return out;
}

// One element found in a text: its opening tag's attributes and its content (empty when the
// element closes itself).
struct Element {
  std::string_view attributes, content;
  std::size_t start = 0;  // where its opening tag begins
  std::size_t end = 0;    // just after the element
};

// The next element `name` at or after `from`. Names are matched without a namespace prefix, as the
// spreadsheet programs write the parts of a workbook.
std::optional<Element> next_element(std::string_view xml, std::string_view name, std::size_t from) {
  const std::string open = "<" + std::string(name);
  for (auto at = xml.find(open, from); at != std::string_view::npos; at = xml.find(open, at + 1)) {
    const auto after = at + open.size();
    if (after >= xml.size()) return std::nullopt;
    const char c = xml[after];
    // The name must end here, otherwise a search for "c" would stop at `<col>` and one for "sheet"
    // at `<sheetData>`.
    if (c != '>' && c != '/' && c != ' ' && c != '\t' && c != '\r' && c != '\n') continue;
    const auto close = xml.find('>', after);
    if (close == std::string_view::npos) return std::nullopt;
    Element e;
    e.start = at;
    if (xml[close - 1] == '/') {
      e.attributes = xml.substr(after, close - 1 - after);
      e.end = close + 1;
      return e;
    }
    e.attributes = xml.substr(after, close - after);
    const std::string end_tag = "</" + std::string(name) + ">";
    // The first closing tag of that name ends the element, so this suits only elements that do not
    // contain another of the same name.
    const auto end = xml.find(end_tag, close + 1);
    if (end == std::string_view::npos) return std::nullopt;
    e.content = xml.substr(close + 1, end - close - 1);
    e.end = end + end_tag.size();
    return e;
  }
  return std::nullopt;
}

// The value of an attribute of a tag, matched on its local name ("id" finds "r:id").
std::optional<std::string> attribute(std::string_view attributes, std::string_view name) {
  for (std::size_t at = 0; (at = attributes.find(name, at)) != std::string_view::npos; at += name.size()) {
    // The name must begin an attribute or follow a prefix, so that "r" is not found at the end of
    // a longer name.
    const bool starts = at == 0 || attributes[at - 1] == ' ' || attributes[at - 1] == ':' ||
                        attributes[at - 1] == '\t' || attributes[at - 1] == '\n' || attributes[at - 1] == '\r';
    auto eq = at + name.size();
    while (eq < attributes.size() && attributes[eq] == ' ') ++eq;
    if (!starts || eq >= attributes.size() || attributes[eq] != '=') continue;
    auto quote = eq + 1;
    while (quote < attributes.size() && attributes[quote] == ' ') ++quote;
    if (quote >= attributes.size() || (attributes[quote] != '"' && attributes[quote] != '\'')) continue;
    const auto last = attributes.find(attributes[quote], quote + 1);
    if (last == std::string_view::npos) return std::nullopt;
    return xml_text(attributes.substr(quote + 1, last - quote - 1));
  }
  return std::nullopt;
}

// The text of every <t> of a shared or inline string, leaving out the phonetic runs (<rPh>), which
// are a reading aid and not the cell's text.
std::string string_item(std::string_view xml) {
  std::string out;
  std::size_t at = 0;
  while (auto t = next_element(xml, "t", at)) {
    // A phonetic run that starts before the text found may contain it, so the search restarts
    // after the run. In `<t>A</t><rPh><t>B</t></rPh><t>C</t>` the result is "AC".
    if (auto phonetic = next_element(xml, "rPh", at); phonetic && phonetic->start < t->start) {
      at = phonetic->end;
      continue;
    }
    out += xml_text(t->content);
    at = t->end;
  }
  return out;
}

// Accepts digits only; the limit of nine keeps the value below one billion, so it cannot overflow.
std::optional<std::size_t> index_of(std::string_view text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::size_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  return n;
}

// "C12" → 2 (column C, counted from 0); nullopt when the reference has no column letters.
std::optional<std::size_t> column_of(std::string_view reference) {
  std::size_t col = 0, letters = 0;
  for (char c : reference) {
    // Letters are base-26 digits running from 1 to 26, without a zero: "AA1" gives 1, then 1 * 26
    // + 1 = 27, and the final subtraction makes it column 26.
    if (c >= 'A' && c <= 'Z')
      col = col * 26 + static_cast<std::size_t>(c - 'A' + 1);
    else if (c >= 'a' && c <= 'z')
      col = col * 26 + static_cast<std::size_t>(c - 'a' + 1);
    else
      break;
    if (++letters > 3) return std::nullopt;
  }
  if (letters == 0) return std::nullopt;
  return col - 1;
}

// Seven digits always fit an int, and zero is refused because rows count from 1.
std::optional<int> row_number(std::string_view text) {
  if (text.empty() || text.size() > 7) return std::nullopt;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n > 0 ? std::optional<int>(n) : std::nullopt;
}

// A number as Excel writes it: "2012" stays, "2012.0" becomes "2012".
std::string number_text(std::string text) {
  const auto dot = text.find('.');
  if (dot != std::string::npos && text.find_first_not_of('0', dot + 1) == std::string::npos &&
      text.find_first_of("eE") == std::string::npos)
    text.resize(dot);
  return text;
}

// The target of the workbook's first sheet, "xl/worksheets/sheet1.xml" when the workbook does not say.
Result<std::string> first_sheet(Zip& zip) {
  std::string fallback = "xl/worksheets/sheet1.xml";
  auto workbook = zip.read("xl/workbook.xml");
  if (!workbook) return workbook.error();
  auto rels = zip.read("xl/_rels/workbook.xml.rels");
  if (!rels) return rels.error();
  // Only absent parts lead to the default name; a part that is present but cannot be unpacked has
  // already returned its error.
  if (!workbook.value() || !rels.value()) return fallback;
  const std::string_view wb = *workbook.value();
  auto sheets = next_element(wb, "sheets", 0);
  auto sheet = sheets ? next_element(sheets->content, "sheet", 0) : std::nullopt;
  auto id = sheet ? attribute(sheet->attributes, "id") : std::nullopt;
  if (!id) return fallback;
  const std::string_view rs = *rels.value();
  for (std::size_t at = 0;;) {
    const auto rel = next_element(rs, "Relationship", at);
    if (!rel) break;
    at = rel->end;
    if (attribute(rel->attributes, "Id") != id) continue;
    auto target = attribute(rel->attributes, "Target");
    if (!target || target->empty()) return fallback;
    // Zip names have no leading slash, so an absolute target loses its own. Others are relative to
    // the workbook's folder: "worksheets/sheet2.xml" becomes "xl/worksheets/sheet2.xml".
    if ((*target)[0] == '/') return target->substr(1);
    return "xl/" + *target;
  }
  return fallback;
}

// Rows that the sheet leaves out are not filled in, so callers must rely on each row's number and
// not on its position in the vector.
Result<std::vector<SheetRow>> read_xlsx(std::string_view bytes) {
  Zip zip;
  if (!zip.open(bytes)) return damaged();
  std::vector<std::string> shared;
  {
    auto strings = zip.read("xl/sharedStrings.xml");
    if (!strings) return strings.error();
    // A workbook may have no shared strings; it is then refused only if a kept cell refers to one.
    if (strings.value()) {
      const std::string_view xml = *strings.value();
      for (std::size_t at = 0;;) {
        const auto si = next_element(xml, "si", at);
        if (!si) break;
        at = si->end;
        // Empty items are pushed as well, because cells refer to these strings by position.
        shared.push_back(string_item(si->content));
      }
    }
  }
  auto name = first_sheet(zip);
  if (!name) return name.error();
  auto sheet = zip.read(name.value());
  if (!sheet) return sheet.error();
  if (!sheet.value()) return damaged();
  const std::string_view xml = *sheet.value();
  auto data = next_element(xml, "sheetData", 0);
  if (!data) return damaged();

  std::vector<SheetRow> rows;
  int previous = 0;
  for (std::size_t at = 0;;) {
    const auto row = next_element(data->content, "row", at);
    if (!row) break;
    at = row->end;
    SheetRow r;
    const auto r_attr = attribute(row->attributes, "r");
    const auto number = r_attr ? row_number(*r_attr) : std::optional<int>(previous + 1);
    // Numbers must strictly increase, which rules out duplicates. A row without a number follows
    // the previous one: after row 4 it is row 5, and an explicit 4 at that point is refused.
    if (!number || *number <= previous) return damaged();
    r.number = previous = *number;
    std::size_t next_column = 0;
    for (std::size_t c_at = 0;;) {
      const auto cell = next_element(row->content, "c", c_at);
      if (!cell) break;
      c_at = cell->end;
      const auto ref = attribute(cell->attributes, "r");
      const auto col = ref ? column_of(*ref) : std::optional<std::size_t>(next_column);
      if (!col) return damaged();
      next_column = *col + 1;
      // Skips the cell before its value is resolved, so a far column can neither enlarge the row
      // nor cause an error through its content. `next_column` is already updated for a following
      // cell without a reference.
      if (*col >= kMaxSheetColumns) continue;
      const auto type = attribute(cell->attributes, "t").value_or("n");
      std::string value;
      if (type == "inlineStr") {
        if (auto is = next_element(cell->content, "is", 0)) value = string_item(is->content);
      } else if (auto v = next_element(cell->content, "v", 0)) {
        value = xml_text(v->content);
        if (type == "s") {
          const auto i = index_of(value);
          if (!i || *i >= shared.size()) return damaged();
          // Copied and not moved, since several cells may point to the same string.
          value = shared[*i];
        } else if (type == "n") {
          value = number_text(std::move(value));
        }
      }
      // Gaps become empty cells: a row holding only A and C gets three cells. The test keeps a
      // cell that arrives out of order from shortening the row.
      if (r.cells.size() <= *col) r.cells.resize(*col + 1);
      r.cells[*col] = std::move(value);
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

// ---- CSV ---------------------------------------------------------------------------------------------

// Windows-1252 to UTF-8: the bytes 0x80 to 0x9F are its own letters and signs, the rest is Latin-1.
std::string from_windows_1252(std::string_view text) {
  static const std::uint16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                          0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                          0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                          0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    std::uint32_t cp = c;
    // A zero in the table marks a byte with no character assigned, which becomes the replacement
    // character U+FFFD. Byte 0x80 maps to U+20AC and is written as E2 82 AC.
    if (c >= 0x80 && c < 0xA0) cp = kHigh[c - 0x80] ? kHigh[c - 0x80] : 0xFFFD;
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// Judges by the first line alone, ignoring anything in quotes. A tab must outnumber both others,
// and a tie between comma and semicolon goes to the semicolon, as does a line with no separator at
// all.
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

// A row's number is the line on which it starts, so a quoted cell spanning lines leaves a gap: if
// row 1 contains one quoted newline, the next row is number 3.
std::vector<SheetRow> read_csv(std::string_view text) {
  const char sep = separator_of(text);
  std::vector<SheetRow> rows;
  SheetRow row;
  std::string cell;
  int line = 1;
  row.number = 1;
  bool quoted = false, any = false;
  auto end_cell = [&] {
    // Cells beyond the limit are dropped, but parsing goes on so that quotes and line ends are
    // still followed.
    if (row.cells.size() < kMaxSheetColumns) row.cells.push_back(std::move(cell));
    cell.clear();
  };
  auto end_row = [&] {
    end_cell();
    rows.push_back(std::move(row));
    // The moved-from row is replaced before reuse; its number is then set by the line-break
    // branch.
    row = SheetRow{};
    any = false;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // A doubled quote inside quotes stands for one: `""""` opens, adds a quote and closes.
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
    // A quote opens a quoted section only while the cell is empty; elsewhere it is an ordinary
    // character, so `5"` keeps its quote.
    if (c == '"' && cell.empty()) {
      quoted = any = true;
    } else if (c == sep) {
      end_cell();
      any = true;
    } else if (c == '\r' || c == '\n') {
      // CRLF counts as one line break; otherwise each would add a blank row and shift the
      // numbering.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      end_row();
      row.number = ++line;
    } else {
      cell += c;
      any = true;
    }
  }
  // Emits a last row that has no line break. `any` covers one whose final cell is empty, such as
  // `a;` or `""`, while text ending in a line break adds no extra row.
  if (any || !cell.empty()) end_row();
  return rows;
}

}  // namespace

Result<std::vector<SheetRow>> read_sheet(std::string_view bytes) {
  if (bytes.starts_with("PK\x03\x04")) return read_xlsx(bytes);
  if (bytes.starts_with("\xD0\xCF\x11\xE0"))
    return Error::bad_input(
        "Les classeurs .xls (Excel 97-2003) ne sont pas pris en charge : enregistrez le fichier en .xlsx ou en .csv.");
  // Tested after the workbook signatures, since binary containers normally hold zero bytes,
  // whereas text in the encodings accepted here does not.
  if (bytes.find('\0') != std::string_view::npos)
    return Error::bad_input("Le fichier n'est ni un classeur .xlsx ni un fichier .csv.");
  // The byte order mark would otherwise become part of the first cell and hide an opening quote
  // there.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  // UTF-8 is tried first because the Windows-1252 conversion accepts any byte and could not reveal
  // a wrong guess.
  if (is_utf8(bytes)) return read_csv(bytes);
  const auto text = from_windows_1252(bytes);
  return read_csv(text);
}

}  // namespace zelko::http
