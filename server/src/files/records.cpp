#include "files/records.hpp"

#include "core/clock.hpp"
#include "http/body.hpp"

namespace zelko::files {

std::int64_t store_file(db::Connection& db, const std::string& bytes, const std::string& content_type) {
  db::Statement(db, "INSERT INTO files (content_type, bytes, created_at) VALUES (?, ?, ?)")
      .bind(1, content_type)
      .bind_blob(2, bytes.data(), bytes.size())
      .bind(3, iso_utc(now_seconds()))
      .run();
  return db.last_insert_id();
}

std::optional<StoredFile> load_file(db::Connection& db, std::int64_t id) {
  db::Statement q(db, "SELECT content_type, bytes FROM files WHERE id = ?");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  const auto blob = q.get_blob("bytes");
  return StoredFile{q.get_text("content_type"), std::string(blob.begin(), blob.end())};
}

void delete_file(db::Connection& db, std::int64_t id) {
  db::Statement(db, "DELETE FROM files WHERE id = ?").bind(1, id).run();
}

std::optional<std::string> image_type(std::string_view bytes) {
  if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
  if (bytes.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
  if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP") return "image/webp";
  return std::nullopt;
}

Result<StoredFile> uploaded_image(std::string_view content_type, std::string_view body) {
  auto refuse = [](const std::string& message) { return Error::bad_input(message).field("file", message); };
  auto file = http::multipart_file(content_type, body, "file");
  if (!file || file->bytes.empty()) return refuse("Choisissez une image à envoyer.");
  if (file->bytes.size() > kMaxImageBytes) return refuse("L'image dépasse 1 Mo.");
  // The type is read from the bytes, never from the name or the declared type.
  auto type = image_type(file->bytes);
  if (!type) return refuse("Format d'image non pris en charge : PNG, JPEG ou WebP uniquement.");
  return StoredFile{*type, std::move(file->bytes)};
}

}  // namespace zelko::files
