#pragma once

// The rows of an uploaded spreadsheet: one sheet of an .xlsx workbook (its zip through libzip, its
// XML parts streamed through expat), or a CSV text. The file is untrusted: what it really inflates
// is counted while reading, a DOCTYPE stops the XML reader, encrypted parts are refused.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zelko::imports {

struct SheetRow {
  int number = 0;                  // as the spreadsheet shows it: 1 is the first line
  std::vector<std::string> cells;  // UTF-8, from column A on; a row may be shorter than others
};

struct Sheet {
  std::string name;  // the sheet's name; empty for a CSV
  std::vector<SheetRow> rows;
};

// Why a file was not read. Each import words it for its own page.
enum class SheetProblem {
  Damaged,      // not a zip, a part missing or unreadable, an XML error or a DOCTYPE
  Encrypted,    // a part protected by a password
  TooBig,       // the parts inflate beyond kMaxSheetUnpacked
  OldXls,       // an Excel 97-2003 file
  NotASheet,    // neither a workbook nor a text (binary bytes, or a text named .xlsx)
  TooManyRows,  // more rows than asked for
};

// Cells beyond this column are left out: an import reads a handful of columns.
inline constexpr std::size_t kMaxSheetColumns = 64;
// What an .xlsx may really inflate to, all parts together.
inline constexpr std::size_t kMaxSheetUnpacked = 32u * 1024 * 1024;

struct SheetOptions {
  // A workbook is required (the bytes decide, not the name); a CSV is refused.
  bool workbook_only = false;
  // The upload's name ends with .xlsx: a text under that name is refused rather than read as a CSV.
  bool named_workbook = false;
  // The sheet to read, by name (case aside); the first sheet when empty or absent.
  std::string sheet;
  // Rows beyond this many (blank ones included) refuse the file.
  std::size_t max_rows = 20'001;
};

// Told apart by their bytes. A cell holds its text: a shared or inline string, a number as its
// stored text written out in full ("1.5E3" is "1500", "2012.0" is "2012"), a boolean as "VRAI" or
// "FAUX", a formula by its cached value (never evaluated). A CSV is UTF-8 (with or without its
// mark) or else Windows-1252; its separator is the one of ";", "," or tab its first line holds most.
std::variant<Sheet, SheetProblem> read_sheet(std::string_view bytes, const SheetOptions& options = {});

// A number's stored text written out in full, without exponent or trailing zeros; nullopt when the
// text is not a number.
std::optional<std::string> plain_number(std::string_view stored);

}  // namespace zelko::imports
