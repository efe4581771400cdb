#include "distribution/rules.hpp"

namespace zelko::distribution {

std::string_view payment_status(std::string_view kind, Money total, Money outstanding) {
  if (kind == "credit_note") return "credit_note";
  if (outstanding.cents() <= 0) return "paid";
  if (outstanding < total) return "partially_paid";
  return "unpaid";
}

}  // namespace zelko::distribution
