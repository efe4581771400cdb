#pragma once

// The sale's pure rules: totals, what a payment may be, the change, loyalty points, receipt numbers and
// the Z report's figures. No database here; records load the facts and the domain functions
// (the service files) call these.

#include "core/money.hpp"
#include "core/result.hpp"
#include "pos/kinds.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelko::pos {

// The methods that bring money into a treasury account (credit and credit notes do not).
bool is_treasury_method(PaymentMethod method);

struct Totals {
  Money subtotal;
  Money discount;
  Money total;  // subtotal − discount, never below 0
  Money paid;
  Money balance_due;  // max(0, total − paid)
};

// `manual_discount` set: the cashier's discount; otherwise the customer's rate (hundredths of a per cent)
// applied to the subtotal, rounded half up to the franc's hundredth. Refused when a sum does not fit, and
// when the discount exceeds the subtotal (a total below 0 is never made 0 behind the cashier's back).
Result<Totals> compute_totals(const std::vector<Money>& line_totals, std::optional<Money> manual_discount,
                              std::int64_t customer_rate, const std::vector<Money>& payments);

// The discount of a rate (hundredths of a per cent) on an amount.
Result<Money> rate_discount(Money amount, std::int64_t rate);

// A payment as the register sends it, with what the server knows of the sale.
struct PaymentAsk {
  PaymentMethod method = PaymentMethod::Cash;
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
};
struct ZPayment {
  PaymentMethod method = PaymentMethod::Cash;
  Money amount;
  Money change;
};
// The report's figures are sums on 128 bits: whatever rows a session holds, its report can be made.
struct ZFigures {
  std::int64_t sales_count = 0;
  QuantityTotal items_sold;
  MoneyTotal average_basket;
  std::map<std::string, MoneyTotal> by_method;  // by method code: collected, net of change
  std::map<std::string, MoneyTotal> by_channel;
  MoneyTotal total_sales;
  MoneyTotal total_discount;
  Money opening_float;
  // float + cash collected (tendered − change) + cash of open sales − refunds − returns − other cash out
  MoneyTotal expected_cash;
  std::optional<Money> counted_cash;
  std::optional<MoneyTotal> cash_variance;                 // counted − expected
  MoneyTotal cash_sales;                                   // cash collected on the checked-out sales
  MoneyTotal refunds, returns;                             // paid back by any treasury account
  MoneyTotal cash_refunds, cash_returns;                   // of which out of the drawer
  MoneyTotal cash_other_out;                               // other cash out of the drawer
  std::map<std::string, MoneyTotal> open_sales_by_method;  // payments of sales not checked out yet
  MoneyTotal open_sales_cash;
};
// What left the treasury during the session, by what it paid back.
struct ZOut {
  enum class Kind { Refund, Return, Other };
  Kind kind = Kind::Other;
  Money amount;  // above 0: out
  bool cash = false;
};
// `items_sold`: the articles of the sales' lines; `cash_paid_out`: cash out of the drawer that is neither
// a refund nor a return; `open_payments`: payments taken during the session on sales still open.
ZFigures z_figures(const std::vector<ZSale>& sales, const QuantityTotal& items_sold,
                   const std::vector<ZPayment>& payments, Money opening_float, const MoneyTotal& cash_paid_out,
                   std::optional<Money> counted_cash, const std::vector<ZOut>& paid_back = {},
                   const std::vector<ZPayment>& open_payments = {});

// The stock units a line moves: its quantity times its packaging's factor (thousandths each).
Result<Quantity> stock_units(Quantity quantity, Quantity factor);

// What the verification page says of a paid sale that still owes `outstanding` of its `total` on
// credit: "Payée" (success), "Partiellement payée" (warning) or "Non payée" (danger).
struct PaidStatus {
  std::string status, tone;
};
PaidStatus paid_status(Money total, Money outstanding);

}  // namespace zelko::pos
