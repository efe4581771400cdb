#pragma once

// Who a document may be sent to.

#include "db/database.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace zelko::messaging {

// The phone of the customer, third party or supplier a ledger entry names, in that order.
std::optional<std::string> ledger_entry_phone(db::Connection& db, std::int64_t entry_id);

}  // namespace zelko::messaging
