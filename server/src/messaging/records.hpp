#pragma once

// Who a document may be sent to.

#include "db/database.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace zelko::messaging {

// The phone of the customer or third party a ledger entry names, the customer's first.
std::optional<std::string> ledger_entry_phone(db::Connection& db, std::int64_t entry_id);

}  // namespace zelko::messaging
