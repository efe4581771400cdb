/*
 * Swaps the stored image behind a product or variant row, and deletes stored files by id.
 */
#include "catalogue/photos.hpp"

#include "files/records.hpp"

namespace zelko::catalogue {

Result<std::string> replace_photo(db::Connection& db, PhotoOwner owner, std::int64_t id, std::string_view content_type,
                                  std::string_view upload, const char* missing) {
  const auto previous = photo_file(db, owner, id);
  if (!previous) return Error::not_found(missing);
  auto image = files::uploaded_image(content_type, upload);
  if (!image) return image.error();
  const auto file = files::store_file(db, image->bytes, image->content_type);
  const auto url = "/api/v1/files/" + std::to_string(file);
  // The row is moved to the new file first: image_file_id references files(id), so the old file is
  // deleted only once this row no longer names it.
  set_photo(db, owner, id, file, url);
  if (*previous) files::delete_file(db, **previous);
  return url;
}

void delete_photo_files(db::Connection& db, const std::vector<std::int64_t>& file_ids) {
  for (auto id : file_ids) files::delete_file(db, id);
}

}  // namespace zelko::catalogue
