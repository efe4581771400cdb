#pragma once

#include "http/router.hpp"

#include <vector>

// The catalogue's families, each in its folder with its own table: products/, variants/,
// packagings/ (with the wholesale tiers), vehicles/ and lists/ (the reference lists). This folder
// holds what they share: the schema, the pure rules, the price of a sale line and the product list.
namespace zelko::catalogue {

// Controls only tests call (the server started with --test-controls): the price of one line.
std::vector<http::Route> test_routes();

}  // namespace zelko::catalogue
