#pragma once

#include "db/database.hpp"
#include "db/migrations.hpp"
#include "http/router.hpp"

#include <vector>

namespace zelko::catalogue {

// /catalogue: products, variants and their packagings, packs, fitments, vehicles and reference lists;
// /distribution/variants/{id}/tiers and /stock/merge, which belong to the catalogue.
std::vector<http::Route> routes();
// /promotions: automatic promotions, promo codes and the simulation of a code.
std::vector<http::Route> promotion_routes();
// /currency: the current rate of each foreign currency, their history and conversions.
std::vector<http::Route> currency_routes();
// /import/fitments: vehicle fitments from a spreadsheet.
std::vector<http::Route> import_routes();
// Controls only tests call (the server started with --test-controls): the price of one line.
std::vector<http::Route> test_routes();

std::vector<db::Migration> migrations();

// True when the variant has history (stock movements), stock, or is part of a pack: it is then
// deactivated rather than deleted.
bool variant_in_use(db::Connection& db, std::int64_t variant_id);

}  // namespace zelko::catalogue
