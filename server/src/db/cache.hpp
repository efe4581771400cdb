#pragma once

#include "db/database.hpp"

#include <vector>

namespace zelko::db {

// Hands back the page caches of these connections: each frees the pages no statement holds, and
// fills its cache again on use. Connections are opened serialized: one in use by another thread
// only waits for that thread's call to end.
void release_page_caches(const std::vector<Connection*>& connections);

}  // namespace zelko::db
