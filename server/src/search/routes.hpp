#pragma once

#include "http/router.hpp"

#include <string>
#include <vector>

namespace zelko::search {

// The text typed in a search box as an FTS5 query: each word a quoted prefix, all required.
// Empty when nothing searchable remains.
std::string fts_prefix_query(std::string_view text);

// /search/products: the top bar's product search.
std::vector<http::Route> routes();

}  // namespace zelko::search
