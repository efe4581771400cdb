#pragma once

// The pure rules of customer orders: line amounts with packagings, the discount spread into the lines,
// what a delivery is worth, the availability of what remains, and the order's money figures.

#include "core/money.hpp"
#include "core/result.hpp"
#include "distribution/kinds.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelko::distribution {

// How much of an order invoice is settled: "credit_note" for a credit note, else "paid" when
// nothing is due, "partially_paid" when part of it is, "unpaid" when all of it is.
std::string_view payment_status(std::string_view kind, Money total, Money outstanding);

// A line counted in base units and priced per packaging of `factor` base units:
// quantity ÷ factor × price, half up to the hundredth. Without a packaging the factor is 1.
Result<Money> packaging_line_total(Quantity quantity, Quantity factor, Money price);
// The price of one base unit when a packaging of `factor` base units costs `price`, half up.
Money per_base_unit(Money price, Quantity factor);

// The discount taken out of every line in proportion to its amount, each share rounded down to the
// hundredth and what rounding leaves taken from the largest line: the lines then sum exactly to
// Σ lines − discount. `discount` is at most Σ lines.
std::vector<Money> spread_discount(const std::vector<Money>& lines, Money discount);

// What `after` base units of a line worth `amount` for `whole` units are worth, less what `before`
// were: each figure half up, so that the parts of a line delivered in several notes add up to it.
Money cumulative_share(Money amount, Quantity before, Quantity after, Quantity whole);

// One line still to deliver, with the level of its variant in the order's store.
struct AvailabilityLine {
  Quantity quantity;   // ordered
  Quantity remaining;  // ordered − delivered
  Quantity level;      // on hand in the store (may be below 0)
  Money line_total;
};
// Σ value of min(level, remaining) ÷ Σ value of remaining, in whole per cent rounded down; 100 when
// nothing remains.
int availability_pct(const std::vector<AvailabilityLine>& lines);

// Share delivered, in whole per cent rounded down (100 for an order of nothing).
int delivered_pct(Quantity delivered, Quantity ordered);

// The money of an order: its value V (with VAT; 0 once cancelled) against what was paid P
// (payments and repayments allocated, less refunds).
struct Figures {
  Money to_pay;      // max(0, V − P)
  Money refund_due;  // max(0, P − V)
  PayState pay_state = PayState::Unpaid;
  SettlementStatus status = SettlementStatus::Unpaid;
};
Figures figures(Money value, Money paid);

// Money paid spread over invoices oldest first: what each of `amounts` still owes.
std::vector<Money> settle_oldest_first(const std::vector<Money>& amounts, Money paid);

// A quantity as people read it: no trailing zeros, a comma before decimals ("12", "2,5").
std::string quantity_text(Quantity q);

// The days between two "YYYY-MM-DD..." dates (0 when either is malformed or the second is earlier).
int days_between(std::string_view from, std::string_view to);

}  // namespace zelko::distribution
