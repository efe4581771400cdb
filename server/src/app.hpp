#pragma once

#include "core/settings.hpp"
#include "db/database.hpp"

#include <memory>

namespace zelko {

// Opens the data folder's encrypted database with its key and brings its schema up to date.
// Throws db::DatabaseError, with a message for the user, when it cannot.
std::unique_ptr<db::Connection> open_connection(const Settings& settings);
std::unique_ptr<db::Database> open_database(const Settings& settings);

// Serves until SIGINT or SIGTERM; returns the process exit code.
int serve(const Settings& settings);

}  // namespace zelko
