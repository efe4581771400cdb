#pragma once

// The vehicle fitment import: the rows of a spreadsheet tied to variants through the catalogue.

#include "core/result.hpp"
#include "db/database.hpp"
#include "import/rules.hpp"
#include "import/sheet.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace zelko::imports {

// A file of more rows is refused whole: it would hold the writer too long in one transaction.
inline constexpr std::size_t kMaxFitmentRows = 5000;

struct RowRefusal {
  int row = 0;  // the line number as the spreadsheet shows it
  std::string message;
  std::optional<std::string> sheet = std::nullopt;  // named when the workbook has several sheets
};
struct FitmentReport {
  int created = 0;
  std::size_t total_rows = 0;
  std::vector<RowRefusal> errors;
};

// Each row ties one variant to one vehicle, made when the register does not hold it yet. A row that
// is refused is reported with its line number and leaves the others; a sheet that lacks a required
// column or holds no row is refused whole (a field error on "file") and changes nothing.
Result<FitmentReport> import_fitments(db::Connection& db, const std::vector<SheetRow>& rows);

// ---- the data import -----------------------------------------------------------------------------

struct ImportReport {
  int created = 0;
  std::optional<int> updated;  // only the catalogue's import updates rows
  std::size_t total_rows = 0;
  std::vector<RowRefusal> errors;
};

// The data rows of a sheet: each goes through the checks and the creation function of the family
// it belongs to (customers, catalogue, suppliers), in the caller's transaction. A refused row is
// reported and leaves nothing; a row that repeats an existing record is refused ("Déjà présent").
// The catalogue updates the variant a row names and creates the rows without one. A sheet without
// a required column, or without any row, is refused whole.
Result<ImportReport> import_rows(db::Connection& db, Domain domain, const Sheet& sheet);

// The template of a domain to fill in: its header, an example row and a "Lisez-moi" sheet.
Result<std::string> template_workbook(Domain domain);
// The catalogue, one row per variant, to correct and import again.
Result<std::string> catalogue_workbook(db::Connection& db);

}  // namespace zelko::imports
