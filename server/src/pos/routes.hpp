#pragma once

#include "db/migrations.hpp"
#include "http/router.hpp"

#include <vector>

namespace zelko::pos {

// /pos: sales, lines, payments, checkout, hand-over, receipts, invoices and cash sessions.
std::vector<http::Route> routes();
std::vector<db::Migration> migrations();

// The payment and checkout calls on the sale named by the request's "id", for the offline upload that
// replays them on its draft inside its own transaction.
Result<http::Reply> record_payment(http::Request& req);
Result<http::Reply> check_out(http::Request& req);

}  // namespace zelko::pos
