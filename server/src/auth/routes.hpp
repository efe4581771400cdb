#pragma once

#include "db/migrations.hpp"
#include "http/router.hpp"

#include <vector>

namespace zelko::auth {

// /auth: sign-in, tokens, the current user, password change, and the accounts of the company.
std::vector<http::Route> routes();
// Test control: turns an account into a client one, which the API never makes.
std::vector<http::Route> test_routes();
// Accounts, their permission overrides and their sessions.
std::vector<db::Migration> migrations();

}  // namespace zelko::auth
