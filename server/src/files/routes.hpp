#pragma once

#include "db/database.hpp"
#include "http/router.hpp"

#include <string>
#include <vector>

namespace zelko::files {

// Keeps an uploaded image (logo, photo) in the database; its address is "/api/v1/files/" + id.
std::int64_t store_file(db::Connection& db, const std::string& bytes, const std::string& content_type);

// /files/{id}: stored images, behind the session's bearer token.
std::vector<http::Route> routes();

}  // namespace zelko::files
