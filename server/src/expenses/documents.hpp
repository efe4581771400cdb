#pragma once

// The receipt of an expense, as a PDF.

#include "db/database.hpp"
#include "expenses/records.hpp"

#include <string>

namespace zelko::expenses {

std::string expense_receipt_pdf(db::Connection& db, const ExpenseRow& expense);

}  // namespace zelko::expenses
