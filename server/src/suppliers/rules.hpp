#pragma once

// The purchasing's rules, without a database: statuses, exchange rates, order lines, receptions,
// due dates, the usual price.

#include "core/money.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelko::suppliers {

enum class OrderStatus { Draft, Sent, PartiallyReceived, Received, Cancelled };
std::string_view code(OrderStatus status);
std::optional<OrderStatus> order_status_of(std::string_view code);

enum class InvoiceStatus { Open, PartiallyPaid, Paid, Cancelled };
std::string_view code(InvoiceStatus status);
std::optional<InvoiceStatus> invoice_status_of(std::string_view code);

enum class EntryType { Invoice, Payment, Adjustment };
std::string_view code(EntryType type);
std::optional<EntryType> entry_type_of(std::string_view code);

// GNF for one unit of a currency, to the millionth; always above 0.
struct Rate {
  std::int64_t micro = 0;
  auto operator<=>(const Rate&) const = default;
};
// A rate of a body: a decimal text or number above 0 with 6 decimals at most.
std::optional<Rate> parse_rate(std::string_view text);
std::string rate_text(Rate rate);
// amount × rate, to the hundredth, half up; checked.
Result<Money> to_gnf(Money amount, Rate rate);

// Three upper-case letters.
bool is_currency_code(std::string_view code);

// A calendar date "YYYY-MM-DD" that exists.
bool is_date(std::string_view text);
// The date `days` later.
std::string add_days(std::string_view date, int days);

// Whether a cost per base unit is over 3× or under a third of the variant's cost price (when above 0).
bool far_from_usual(Money unit_cost, Money cost_price);
// "1 500", "12 345,50": thousands apart, a comma before hundredths that are not zero.
std::string amount_text(Money amount);

// A line as typed, in the order's currency, per packaging of `factor` base units when there is one.
struct TypedLine {
  std::optional<std::int64_t> variant_id;
  std::string label;
  Quantity quantity;  // counted units
  Money unit_cost;    // per counted unit, in the order's currency
  Quantity factor = Quantity::from_units(1);
  std::optional<std::string> note;
};
// A line as stored: per base unit, its total kept from what was typed.
struct StoredLine {
  std::optional<std::int64_t> variant_id;
  std::string label;
  Quantity quantity;  // base units
  Money unit_cost;    // per base unit in the order's currency
  Money line_total;   // in the order's currency
  std::optional<std::string> note;
};
// Converts a typed line to base units (a packaging's count × its factor, the cost ÷ the factor).
Result<StoredLine> stored_line(const TypedLine& line);
// Lines of one variant made one: quantities and totals added, the cost their quotient.
Result<std::vector<StoredLine>> merged_lines(std::vector<StoredLine> lines);
// total × part ÷ whole, to the hundredth, half up (the value of a part of a line).
Result<Money> share(Money total, Quantity part, Quantity whole);

// A reception's new cumulative quantity of a line: between what was received and what was ordered.
Status check_received(const std::string& label, Quantity ordered, Quantity before, Quantity after);

// "FRS-0001".
std::string supplier_code(std::int64_t n);

}  // namespace zelko::suppliers

namespace zelko::suppliers {

// A reorder suggestion from 30 days of sales net of returns: what those days sold, plus the alert
// threshold, less what is on hand (none when below 0) and what open orders still bring, rounded up to
// whole units; never below 0.
Quantity recommended_quantity(Quantity sold_in_30_days, Quantity threshold, Quantity on_hand, Quantity pending);
// Units sold per day and days of stock left (none without sales), as decimal texts.
std::string daily_sales_text(Quantity sold_in_30_days);
std::optional<std::string> days_remaining_text(Quantity on_hand, Quantity sold_in_30_days);

}  // namespace zelko::suppliers
