#pragma once

#include "customers/records.hpp"
#include "db/database.hpp"

#include <string>

namespace zelko::customers {

// The customer's statement as PDF bytes (A4, French): every entry oldest first with the balance after
// it, the closing balance and the documents still due.
std::string statement_pdf(db::Connection& db, const CustomerRow& customer, const std::string& now);

}  // namespace zelko::customers
