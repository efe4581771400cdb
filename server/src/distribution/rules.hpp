#pragma once

#include "core/money.hpp"

#include <string_view>

namespace zelko::distribution {

// How much of an order invoice is settled: "credit_note" for a credit note, else "paid" when
// nothing is due, "partially_paid" when part of it is, "unpaid" when all of it is.
std::string_view payment_status(std::string_view kind, Money total, Money outstanding);

}  // namespace zelko::distribution
