#pragma once

// The vehicle fitment import: the rows of a spreadsheet tied to variants through the catalogue.

#include "core/result.hpp"
#include "db/database.hpp"
#include "http/sheet.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace zelko::imports {

// A file of more rows is refused whole: it would hold the writer too long in one transaction.
inline constexpr std::size_t kMaxFitmentRows = 5000;

struct RowRefusal {
  int row = 0;  // the line number as the spreadsheet shows it
  std::string message;
};
struct FitmentReport {
  int created = 0;
  std::size_t total_rows = 0;
  std::vector<RowRefusal> errors;
};

// Each row ties one variant to one vehicle, made when the register does not hold it yet. A row that
// is refused is reported with its line number and leaves the others; a sheet that lacks a required
// column or holds no row is refused whole (a field error on "file") and changes nothing.
Result<FitmentReport> import_fitments(db::Connection& db, const std::vector<http::SheetRow>& rows);

}  // namespace zelko::imports
