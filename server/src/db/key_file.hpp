#pragma once

#include "core/result.hpp"

#include <filesystem>
#include <string>

namespace zelko::db {

// The database key lives in its own file, mode 0600, in the configuration folder: a copy of the
// data folder alone reads as noise.
std::filesystem::path key_file_path(const std::filesystem::path& config_dir);

// Reads the key, or makes a random one when neither key nor database exists yet. A database with
// no key is refused: a new key would never open it, and it must not be overwritten.
Result<std::string> load_or_create_key(const std::filesystem::path& config_dir,
                                       const std::filesystem::path& database_file);

}  // namespace zelko::db
