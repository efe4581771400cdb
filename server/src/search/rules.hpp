#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelko::search {

// The text typed in a search box as an FTS5 query: each word a quoted prefix, all required.
// Empty when nothing searchable remains.
std::string fts_prefix_query(std::string_view text);

// The page size asked for: 6 when absent or unreadable, at most 50.
int page_limit(const std::optional<std::string>& text);

}  // namespace zelko::search
