/*
 * Has SQLite free spare memory, one connection at a time.
 */
#include "db/cache.hpp"

#include <sqlite3.h>

namespace zelko::db {

void release_page_caches(const std::vector<Connection*>& connections) {
  // Entries must be non-null; an empty list does nothing.
  for (auto* c : connections) sqlite3_db_release_memory(c->handle());
}

}  // namespace zelko::db
