#pragma once

// Workbooks written for the user to fill in or correct: templates and exports, through libxlsxwriter.

#include "core/result.hpp"

#include <optional>
#include <string>
#include <vector>

namespace zelko::imports {

// A cell: a text is always a string cell, never a formula, whatever it starts with ("=", "+",
// "-", "@"); a number is a number cell; nothing is an empty cell.
struct OutCell {
  std::optional<std::string> text;
  std::optional<double> number;
  static OutCell of(std::string t) { return {std::move(t), std::nullopt}; }
  static OutCell of_number(double n) { return {std::nullopt, n}; }
  static OutCell empty() { return {}; }
};

struct OutSheet {
  std::string name;
  std::vector<std::string> header;  // bold, the first row
  std::vector<std::vector<OutCell>> rows;
  std::vector<double> widths;  // of the columns, in characters; a default when absent
};

// The .xlsx bytes; an internal error when the library cannot write its temporary file.
Result<std::string> write_workbook(const std::vector<OutSheet>& sheets);

inline constexpr const char* kWorkbookType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

}  // namespace zelko::imports
