#include "files/routes.hpp"

#include "core/clock.hpp"
#include "http/body.hpp"

namespace zelko::files {

namespace {

using http::Access;
using http::Method;
using http::Reply;
using http::Request;

Result<Reply> get(Request& req) {
  const auto id = http::parse_id(req.param("id"));
  db::Statement q(req.db, "SELECT content_type, bytes FROM files WHERE id = ?");
  q.bind(1, id.value_or(0));
  if (!id || !q.step()) return Error::not_found("Fichier introuvable.");
  const auto blob = q.get_blob(1);
  auto reply = Reply::file(std::string(blob.begin(), blob.end()), q.get_text(0));
  reply.headers.emplace_back("Cache-Control", "private, no-store");
  reply.headers.emplace_back("X-Content-Type-Options", "nosniff");
  return reply;
}

}  // namespace

std::int64_t store_file(db::Connection& db, const std::string& bytes, const std::string& content_type) {
  db::Statement(db, "INSERT INTO files (content_type, bytes, created_at) VALUES (?, ?, ?)")
      .bind(1, content_type)
      .bind_blob(2, bytes.data(), bytes.size())
      .bind(3, iso_utc(now_seconds()))
      .run();
  return db.last_insert_id();
}

std::vector<http::Route> routes() {
  return {{Method::Get, "/api/v1/files/{id}", get, Access::signed_in()}};
}

}  // namespace zelko::files
