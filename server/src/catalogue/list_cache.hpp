#pragma once

// The product list as last sent, kept compressed per filter: at 50,000 variants it takes a fifth of
// a second to build and the register asks for it at every start. An entry is good while the
// catalogue revision it was built at is the current one; triggers bump it in the transaction of
// every write to the rows the list reads, whatever family writes them.

#include "catalogue/records.hpp"
#include "db/database.hpp"
#include "http/router.hpp"

#include <cstdint>
#include <string>

namespace zelko::catalogue {

// The list's reply for this filter: the kept one when it is of the current revision and the client
// takes it, otherwise built (and kept for the next caller).
http::Reply products_list_reply(db::Connection& db, const ProductFilter& filter, const std::string& accept_encoding);

}  // namespace zelko::catalogue
