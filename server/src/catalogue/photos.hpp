#pragma once

// The photo of a product or a variant: a stored file that goes with its row.

#include "catalogue/records.hpp"
#include "core/result.hpp"
#include "db/database.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelko::catalogue {

// A new photo replaces the old one, whose file goes with it. Gives the photo's address; 404 with
// `missing` when there is no such row, the files' refusal of an upload that is not an image.
Result<std::string> replace_photo(db::Connection& db, PhotoOwner owner, std::int64_t id, std::string_view content_type,
                                  std::string_view upload, const char* missing);

void delete_photo_files(db::Connection& db, const std::vector<std::int64_t>& file_ids);

}  // namespace zelko::catalogue
