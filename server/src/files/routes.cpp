/*
 * Serves one stored image by its id to a signed-in user, with headers that forbid caching and
 * guessing at the content type.
 */
#include "files/routes.hpp"

#include "files/records.hpp"
#include "http/body.hpp"

namespace zelko::files {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

Result<Reply> get(Request& req) {
  const auto id = http::parse_id(req.param("id"));
  // An id that does not parse and an id with no row both end in the same 404.
  auto file = id ? load_file(req.db(), *id) : std::nullopt;
  if (!file) return Error::not_found("Fichier introuvable.");
  auto reply = Reply::file(std::move(file->bytes), file->content_type);
  reply.headers.emplace_back("Cache-Control", "private, no-store");
  reply.headers.emplace_back("X-Content-Type-Options", "nosniff");
  return reply;
}

}  // namespace

std::vector<http::Route> routes() {
  return {{Method::Get, "/api/v1/files/{id}", get, Access::signed_in(), Mode::Read}};
}

}  // namespace zelko::files
