/*
 * Builds a multipart body by hand, posts it with the given token and returns the server's reply as
 * an Answer, like the JSON helpers.
 */
#pragma once

// Uploads as the client sends them: a multipart form with one file part.

#include "support/api.hpp"

#include <string>

namespace zelko::test {

inline Answer upload(Provisioned& p, const std::string& path, const std::string& filename, const std::string& bytes,
                     const std::string& token) {
  const std::string boundary = "----zelko-test";
  const std::string body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
                           filename + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n--" +
                           boundary + "--\r\n";
  auto res = p.server().client()->Post(path, httplib::Headers{{"Authorization", "Bearer " + token}}, body,
                                       "multipart/form-data; boundary=" + boundary);
  // Without a reply there is no status to compare, so this throws.
  if (!res) throw std::runtime_error("pas de réponse du serveur pour " + path);
  Answer a;
  a.status = res->status;
  // A reply that is not JSON gives a discarded value instead of an exception; the status stays
  // usable.
  if (!res->body.empty()) a.body = nlohmann::json::parse(res->body, nullptr, false);
  return a;
}

}  // namespace zelko::test
