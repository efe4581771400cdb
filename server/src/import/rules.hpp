#pragma once

// The pure rules of the imports: the vehicle fitment import's columns and rows, and the layouts
// and cells of the data import.

#include "core/money.hpp"
#include "core/result.hpp"
#include "import/sheet.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelko::imports {

// Why a file was not read, in the words of the fitment import.
std::string fitment_sheet_message(SheetProblem problem);

// Its columns, as announced to the user, in their order; a header matches one whatever its case,
// accents, spaces, stars and punctuation.
const std::vector<std::string>& fitment_column_names();
struct FitmentColumns {
  std::optional<std::size_t> code, make, model, year_from, year_to, trim;
};
FitmentColumns fitment_columns(const std::vector<std::string>& header);
// The names of the required columns the header lacks.
std::vector<std::string> missing_fitment_columns(const FitmentColumns& columns);

// One row of the import: the variant's SKU or barcode, and the vehicle it fits. "Finition/Note" is
// the vehicle's trim: it tells apart the vehicles of one model.
struct FitmentRow {
  std::string code, make, model;
  std::optional<std::int64_t> year_from, year_to;
  std::optional<std::string> trim;
};
// The row's cells checked, trimmed; the first French reason when it is refused.
Result<FitmentRow> read_fitment_row(const std::vector<std::string>& cells, const FitmentColumns& columns);

}  // namespace zelko::imports

namespace zelko::imports {

// ---- the spreadsheets of the data import: customers, products, suppliers, the catalogue ----------

enum class Domain { Clients, Products, Suppliers, Catalogue };
std::optional<Domain> domain_of(std::string_view key);

struct Column {
  const char* header;  // as the template writes it
  bool required;
  const char* help;     // the "Lisez-moi" sheet's line: what it holds, its allowed values
  const char* example;  // the template's example row
};
struct Layout {
  const char* sheet;  // the data sheet's name
  std::vector<Column> columns;
};
const Layout& layout(Domain domain);

// For each column of the layout, where the header has it; unknown columns are ignored.
using ColumnMatch = std::vector<std::optional<std::size_t>>;
ColumnMatch match_columns(const Layout& layout, const std::vector<std::string>& header);
// The file is refused whole when a required column is missing: the French 422 names them.
std::optional<std::string> missing_columns(const Layout& layout, const ColumnMatch& match);

// Why a file was not read, in the words of the data import.
std::string import_sheet_message(SheetProblem problem);

// A cell as the import reads it: trimmed; empty when the column is absent.
std::string cell_of(const std::vector<std::string>& cells, const ColumnMatch& match, std::size_t column);

// An amount as a spreadsheet or a French CSV writes it ("12500", "12 500,50", "1.25E4"), to the
// hundredth, half up; nullopt for an empty cell; a French refusal naming the column otherwise.
Result<std::optional<Money>> money_cell(const std::string& text, const char* column);
// "oui"/"non", "vrai"/"faux", "1"/"0", "x"; nullopt for an empty cell.
Result<std::optional<bool>> yes_no_cell(const std::string& text, const char* column);
// A whole number of days, 0 to 365.
Result<std::optional<std::int64_t>> days_cell(const std::string& text, const char* column);
// A phone as people write it: digits with spaces, dots, dashes, brackets and a leading "+", 6 to 15 digits.
Status phone_cell(const std::string& text);
// The digits of a phone, for telling two spellings of one number apart.
std::string phone_digits(std::string_view text);

// "particulier" → "retail", "professionnel" → "b2b" (case and accents aside).
std::optional<std::string> customer_type_of(const std::string& label);
// The product types by their French labels ("produit fini", "matière première"...).
std::optional<std::string> product_type_of(const std::string& label);

}  // namespace zelko::imports

namespace zelko::imports {
// A SKU or a barcode as two spellings of it are compared: trimmed, lower case.
std::string lower_code(std::string_view code);
}  // namespace zelko::imports
