#pragma once

#include "http/router.hpp"

#include <vector>

namespace zelko::local {

// /local/sync: the terminal's state, its activation and the synchronisation status.
std::vector<http::Route> sync_routes();

}  // namespace zelko::local
