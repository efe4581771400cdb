#pragma once

#include "db/migrations.hpp"

#include <vector>

namespace zelko::catalogue {

// Products and variants, with the search index the product search reads.
std::vector<db::Migration> migrations();

}  // namespace zelko::catalogue
