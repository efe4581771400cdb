#pragma once

#include "core/settings.hpp"
#include "db/database.hpp"

#include <memory>

namespace zelko {

// Opens the data folder's database and brings its schema up to date.
std::unique_ptr<db::Database> open_database(const Settings& settings);

// Serves until SIGINT or SIGTERM; returns the process exit code.
int serve(const Settings& settings);

}  // namespace zelko
