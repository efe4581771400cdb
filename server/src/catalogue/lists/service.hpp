#pragma once

// The reference lists' operations: an entry's name is unique in its list, and a renamed entry
// renames the products that name it.

#include "catalogue/lists/records.hpp"
#include "core/result.hpp"

namespace zelko::catalogue::lists {

// A new entry (no id) or a change of one; 409 when the name is another entry's.
Result<std::int64_t> save_entry(db::Connection& db, const RefList& l, std::optional<std::int64_t> id,
                                const std::string& name, const std::optional<std::string>& description);

}  // namespace zelko::catalogue::lists
