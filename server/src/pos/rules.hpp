#pragma once

// The sale's pure rules: totals, what a payment may be, the change, loyalty points, receipt numbers and
// the Z report's figures. No database here; records load the facts and the domain functions
// (the service files) call these.

#include "core/money.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelko::pos {

bool is_sale_channel(std::string_view code);
bool is_payment_method(std::string_view code);
// The methods that bring money into a treasury account (credit and credit notes do not).
bool is_treasury_method(std::string_view method);

struct Totals {
  Money subtotal;
  Money discount;
  Money total;        // max(0, subtotal − discount)
  Money paid;
  Money balance_due;  // max(0, total − paid)
};

// `manual_discount` set: the cashier's discount; otherwise the customer's rate (hundredths of a per cent)
// applied to the subtotal, rounded half up to the franc's hundredth.
Totals compute_totals(const std::vector<Money>& line_totals, std::optional<Money> manual_discount,
                      std::int64_t customer_rate, const std::vector<Money>& payments);

// The discount of a rate (hundredths of a per cent) on an amount.
Money rate_discount(Money amount, std::int64_t rate);

// A payment as the register sends it, with what the server knows of the sale.
struct PaymentAsk {
  std::string method;
  Money amount;
  Money balance_due;
  bool has_customer = false;
  // For "credit_note": the note's balance and whether it belongs to the sale's customer.
  std::optional<Money> credit_note_balance;
  bool credit_note_matches = false;
};

struct PaymentOutcome {
  Money change;     // cash given back: the part of a cash payment above the balance due
  Money collected;  // amount − change: what stays with the shop
};

// Refusals: an amount of 0 or less, nothing left to pay, a non-cash amount above the balance due,
// credit without a customer, a credit note of another customer or above its balance.
Result<PaymentOutcome> accept_payment(const PaymentAsk& ask);

// Points earned by a sale of `total`: one per whole `gnf_per_point` spent; none when the rate is 0.
std::int64_t loyalty_points(Money total, Money gnf_per_point);

// "1-000042": the store, then its own sequence.
std::string receipt_number(std::int64_t store_id, std::int64_t sequence);

// One checked-out sale, as the Z report counts it.
struct ZSale {
  std::string channel;
  Money total;
  Money discount;
  Quantity items;
};
struct ZPayment {
  std::string method;
  Money amount;
  Money change;
};
struct ZFigures {
  std::int64_t sales_count = 0;
  Quantity items_sold;
  Money average_basket;
  std::map<std::string, Money> by_method;   // collected, net of change
  std::map<std::string, Money> by_channel;
  Money total_sales;
  Money total_discount;
  Money opening_float;
  Money expected_cash;  // float + cash collected (tendered − change) − cash paid out
  std::optional<Money> counted_cash;
  std::optional<Money> cash_variance;  // counted − expected
};
ZFigures z_figures(const std::vector<ZSale>& sales, const std::vector<ZPayment>& payments, Money opening_float,
                   Money cash_paid_out, std::optional<Money> counted_cash);

// The stock units a line moves: its quantity times its packaging's factor (thousandths each).
Quantity stock_units(Quantity quantity, Quantity factor);

}  // namespace zelko::pos
