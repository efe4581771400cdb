#pragma once

// The customers list, the debtors and a customer's ledger as last sent, kept compressed: 10,000
// customers or entries take tens of milliseconds to read, write and pack, and their pages read them
// whole at every visit. An entry is good while the customers revision it was built at is the
// current one; triggers bump it in the transaction of every write to the customers and to their
// ledger, whatever family writes them.

#include "customers/records.hpp"
#include "db/database.hpp"
#include "http/router.hpp"

#include <cstdint>
#include <string>

namespace zelko::customers {

// The list's reply in that order: the kept one when it is of the current revision and the client
// takes brotli, otherwise built (and kept for the next caller when it is compressed).
// `short_form`: the list screen's short form (customers_list_text), kept apart from the records.
http::Reply customers_list_reply(db::Connection& db, ListOrder order, bool short_form,
                                 const std::string& accept_encoding);

// The customer's ledger, newest first, likewise.
http::Reply entries_reply(db::Connection& db, std::int64_t customer_id, const std::string& accept_encoding);

}  // namespace zelko::customers
