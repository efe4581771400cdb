#include "files/records.hpp"

#include "core/clock.hpp"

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

}  // namespace zelko::files
