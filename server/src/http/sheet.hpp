#pragma once

// The rows of an uploaded spreadsheet: the first sheet of an .xlsx workbook, or a CSV text.

#include "core/result.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zelko::http {

struct SheetRow {
  int number = 0;                  // as the spreadsheet shows it: 1 is the first line
  std::vector<std::string> cells;  // UTF-8, from column A on; a row may be shorter than others
};

// Cells beyond this column are left out: an import reads a handful of columns.
inline constexpr std::size_t kMaxSheetColumns = 64;
// What an .xlsx may unpack to: a workbook of a few thousand rows is far below.
inline constexpr std::size_t kMaxSheetUnpacked = 32u * 1024 * 1024;

// Told apart by their bytes, not by the file's name. A French error when the file is neither, is
// damaged, or unpacks to more than kMaxSheetUnpacked. A CSV is UTF-8 (with or without its mark) or
// else Windows-1252, as Excel saves it; its separator is the one of ";", "," or tab that its first
// line holds most.
Result<std::vector<SheetRow>> read_sheet(std::string_view bytes);

}  // namespace zelko::http
