#pragma once

#include "core/settings.hpp"
#include "http/router.hpp"

#include <vector>

namespace zelko::local::update {

// Where newer builds are announced: ZELKO_UPDATE_MANIFEST, a file path or an http:// address.
void configure(const Settings& settings);

// /local/update: is a newer build announced, and its installer fetched into the user's temporary folder.
std::vector<http::Route> routes();

}  // namespace zelko::local::update
