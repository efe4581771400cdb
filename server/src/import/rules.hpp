#pragma once

// The pure rules of the vehicle fitment import: its columns and the check of one row.

#include "core/result.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelko::imports {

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
