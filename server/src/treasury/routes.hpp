#pragma once

#include "db/migrations.hpp"
#include "http/router.hpp"

#include <vector>

namespace zelko::treasury {

// The right every finance write and read asks for (the accounts' list stays open to staff).
inline constexpr const char* kManageRight = "treasury.manage";

// /treasury: the money accounts, their ledger, movements and transfers, and the third parties.
std::vector<http::Route> routes();
std::vector<db::Migration> migrations();

}  // namespace zelko::treasury
