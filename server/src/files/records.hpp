#pragma once

#include "db/database.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace zelko::files {

struct StoredFile {
  std::string content_type;
  std::string bytes;
};

// Keeps an uploaded image (logo, photo) in the database; its address is "/api/v1/files/" + id.
std::int64_t store_file(db::Connection& db, const std::string& bytes, const std::string& content_type);
std::optional<StoredFile> load_file(db::Connection& db, std::int64_t id);

}  // namespace zelko::files
