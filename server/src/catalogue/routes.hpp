#pragma once

#include "db/migrations.hpp"
#include "http/router.hpp"

#include <vector>

// The catalogue's families, each in its folder with its own table: products/, variants/,
// packagings/ (with the wholesale tiers), vehicles/ and lists/ (the reference lists). This folder
// holds what they share: the pure rules, the price of a sale line and the product list.
namespace zelko::catalogue {

// Controls only tests call (the server started with --test-controls): the price of one line.
std::vector<http::Route> test_routes();
// The schema of every catalogue family, and the revision the product list is kept by.
std::vector<db::Migration> migrations();

}  // namespace zelko::catalogue
