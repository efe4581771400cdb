#pragma once

#include "core/result.hpp"
#include "db/database.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelko::files {

struct StoredFile {
  std::string content_type;
  std::string bytes;
};

// Keeps an uploaded image (logo, photo) in the database; its address is "/api/v1/files/" + id.
std::int64_t store_file(db::Connection& db, const std::string& bytes, const std::string& content_type);
std::optional<StoredFile> load_file(db::Connection& db, std::int64_t id);
void delete_file(db::Connection& db, std::int64_t id);

// The image kinds an upload may be, told by their first bytes: PNG, JPEG, WebP. Never SVG, which
// can carry script.
std::optional<std::string> image_type(std::string_view bytes);
inline constexpr std::size_t kMaxImageBytes = 1024 * 1024;

// The picture sent as the part "file" of a multipart form, checked; a French error on the field
// "file" when it is missing, too big or not an image of those kinds.
Result<StoredFile> uploaded_image(std::string_view content_type, std::string_view body);

}  // namespace zelko::files
