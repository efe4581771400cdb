/*
 * Checks the money and stock rules of the till by calling them directly with values built in
 * memory. Most tests walk a table of cases and give the row's name or index on failure. Rules that
 * can refuse return a result, which is tested before its value or error is read, while the Z
 * report returns its figures directly in totals wider than 64 bits. Money counts hundredths and
 * quantities thousandths, so the expected values are exact. The tests share no state and can run
 * in any order.
 */
#include "pos/rules.hpp"

#include <gtest/gtest.h>

namespace zelko::pos {
namespace {

// Whole francs only; amounts with hundredths are written with Money::from_cents, where 100 makes
// one franc.
Money gnf(std::int64_t units) { return Money::from_units(units); }

// The subtotal less the discount gives the total, and the total less the payments gives the
// balance. In the second row 3500 − 500 = 3000, and 3000 − 1000 paid leaves 2000.
TEST(PosTotals, DiscountAndBalance) {
  struct Case {
    std::vector<Money> lines;
    // Without a value the customer's rate applies. With one the rate is ignored, even if it would
    // give more: in the last row 10 % of 10000 would be 1000, but the discount is the 100 typed
    // in.
    std::optional<Money> manual;
    // In hundredths of a percent: 1250 is 12.5 %.
    std::int64_t rate;
    std::vector<Money> paid;
    Money subtotal, discount, total, balance;
  };
  const std::vector<Case> cases = {
      {{gnf(1000), gnf(2500)}, std::nullopt, 0, {}, gnf(3500), gnf(0), gnf(3500), gnf(3500)},
      {{gnf(1000), gnf(2500)}, gnf(500), 0, {gnf(1000)}, gnf(3500), gnf(500), gnf(3000), gnf(2000)},
      // Paid above the total (cash with change): nothing due, never negative.
      {{gnf(15000)}, std::nullopt, 0, {gnf(20000)}, gnf(15000), gnf(0), gnf(15000), gnf(0)},
      // A professional customer's 12.5 % on 3333 GNF: 416.625 → 416.63.
      {{gnf(3333)},
       std::nullopt,
       1250,
       {},
       gnf(3333),
       Money::from_cents(41663),
       Money::from_cents(291637),
       Money::from_cents(291637)},
      // The cashier's discount replaces the customer's rate.
      {{gnf(10000)}, gnf(100), 1000, {}, gnf(10000), gnf(100), gnf(9900), gnf(9900)},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    const auto t = compute_totals(c.lines, c.manual, c.rate, c.paid);
    ASSERT_TRUE(t) << i;
    EXPECT_EQ(t->subtotal, c.subtotal) << i;
    EXPECT_EQ(t->discount, c.discount) << i;
    EXPECT_EQ(t->total, c.total) << i;
    EXPECT_EQ(t->balance_due, c.balance) << i;
  }
}

// A total below 0 is refused, never made 0; so is a sum beyond 64 bits, never wrapped.
TEST(PosTotals, RefusedRatherThanClampedOrWrapped) {
  const auto max = Money::from_cents(INT64_MAX);
  struct Case {
    const char* name;
    std::vector<Money> lines;
    std::optional<Money> manual;
    std::vector<Money> paid;
    const char* message;
  };
  // The discount case fails because 300 − 500 is below 0. INT64_MIN has no positive counterpart in
  // 64 bits, so taking it away from the subtotal overflows even though the subtotal is small.
  const std::vector<Case> cases = {
      {"discount above a subtotal that shrank", {gnf(300)}, gnf(500), {}, "La remise dépasse le montant des articles"},
      {"lines beyond 64 bits", {max, Money::from_cents(1)}, std::nullopt, {}, "Montant hors limites"},
      {"payments beyond 64 bits", {gnf(10)}, std::nullopt, {max, max}, "Montant hors limites"},
      {"discount of the smallest amount", {gnf(10)}, Money::from_cents(INT64_MIN), {}, "Montant hors limites"},
  };
  for (const auto& c : cases) {
    const auto t = compute_totals(c.lines, c.manual, 0, c.paid);
    ASSERT_FALSE(t) << c.name;
    // rfind from position 0 tests for a prefix, so the message may go on with details after the
    // expected words.
    EXPECT_EQ(t.error().message.rfind(c.message, 0), 0u) << c.name << ": " << t.error().message;
    EXPECT_EQ(http_status(t.error().kind), 422) << c.name;
  }
  // Lines that sum beyond 64 bits on the way but not at the end are exact.
  const auto t = compute_totals({max, Money::from_cents(1), Money::from_cents(-2)}, std::nullopt, 0, {});
  ASSERT_TRUE(t);
  // The running sum passes INT64_MAX at the second line and comes back under it at the third, so
  // the range has to be checked on the final sum and not at each addition.
  EXPECT_EQ(t->total, Money::from_cents(INT64_MAX - 1));
}

// The defaults suit methods that need no customer. For a credit note, no note_balance stands for a
// note that was not found, and note_matches says whether it belongs to the sale's customer.
PaymentAsk ask(PaymentMethod method, Money amount, Money due, bool has_customer = false,
               std::optional<Money> note_balance = std::nullopt, bool note_matches = false) {
  return {method, amount, due, has_customer, note_balance, note_matches};
}

// Cash may exceed what is due and gives the rest back, while card, credit and credit note are
// refused one franc above their limit. For a credit note that limit is here its own balance: 3001
// is refused on a note of 3000 although 10000 is due.
TEST(PosPayments, AcceptanceAndChange) {
  struct Case {
    const char* name;
    PaymentAsk ask;
    bool accepted;
    // Read only for accepted payments; the zero in refused rows is a filler.
    Money change;
  };
  const std::vector<Case> cases = {
      {"cash exact", ask(PaymentMethod::Cash, gnf(15000), gnf(15000)), true, gnf(0)},
      {"cash above gives change", ask(PaymentMethod::Cash, gnf(20000), gnf(15000)), true, gnf(5000)},
      {"orange money part", ask(PaymentMethod::OrangeMoney, gnf(5000), gnf(15000)), true, gnf(0)},
      {"card above balance", ask(PaymentMethod::Card, gnf(15001), gnf(15000)), false, gnf(0)},
      {"zero", ask(PaymentMethod::Cash, gnf(0), gnf(15000)), false, gnf(0)},
      {"negative", ask(PaymentMethod::Cash, gnf(-5), gnf(15000)), false, gnf(0)},
      {"nothing due", ask(PaymentMethod::Cash, gnf(100), gnf(0)), false, gnf(0)},
      {"credit without customer", ask(PaymentMethod::Credit, gnf(100), gnf(100), false), false, gnf(0)},
      {"credit with customer", ask(PaymentMethod::Credit, gnf(100), gnf(100), true), true, gnf(0)},
      {"credit above balance", ask(PaymentMethod::Credit, gnf(101), gnf(100), true), false, gnf(0)},
      {"credit note within its balance", ask(PaymentMethod::CreditNote, gnf(3000), gnf(10000), true, gnf(3000), true),
       true, gnf(0)},
      {"credit note above its balance", ask(PaymentMethod::CreditNote, gnf(3001), gnf(10000), true, gnf(3000), true),
       false, gnf(0)},
      {"credit note of another customer", ask(PaymentMethod::CreditNote, gnf(100), gnf(10000), true, gnf(3000), false),
       false, gnf(0)},
      {"credit note unknown", ask(PaymentMethod::CreditNote, gnf(100), gnf(10000), true, std::nullopt, false), false,
       gnf(0)},
  };
  for (const auto& c : cases) {
    const auto r = accept_payment(c.ask);
    EXPECT_EQ(r.ok(), c.accepted) << c.name;
    if (r.ok()) {
      EXPECT_EQ(r->change, c.change) << c.name;
      // What is collected and what is given back must make up the amount handed over: 20000 for
      // 15000 due is 15000 collected and 5000 of change.
      EXPECT_EQ(r->collected.plus(c.change).value(), c.ask.amount) << c.name;
    } else {
      EXPECT_FALSE(r.error().message.empty()) << c.name;
      // A refused payment is the caller's error, so its kind must not map to a server failure.
      EXPECT_LT(http_status(r.error().kind), 500) << c.name;
    }
  }
}

TEST(PosLoyalty, OnePointPerWholeStep) {
  EXPECT_EQ(loyalty_points(gnf(15999), gnf(1000)), 15);
  EXPECT_EQ(loyalty_points(gnf(999), gnf(1000)), 0);
  // A step of 0 earns no points instead of dividing by zero.
  EXPECT_EQ(loyalty_points(gnf(5000), gnf(0)), 0);
  // 1000.50 GNF in steps of 500 makes two whole steps; the hundredths left over earn nothing.
  EXPECT_EQ(loyalty_points(Money::from_cents(100050), gnf(500)), 2);
}

TEST(PosReceipt, NumbersPerStore) {
  EXPECT_EQ(receipt_number(1, 42), "1-000042");
  // Six digits is a minimum width: a longer number is printed in full, not cut.
  EXPECT_EQ(receipt_number(12, 1234567), "12-1234567");
}

TEST(PosStock, PackagingFactor) {
  EXPECT_EQ(stock_units(Quantity::from_units(3), Quantity::from_units(12)).value(), Quantity::from_units(36));
  // Both sides are in thousandths, so the product is divided by 1000 once: 1500 × 250 = 375000,
  // which gives 375, or 1.5 × 0.25 = 0.375.
  EXPECT_EQ(stock_units(Quantity::from_milli(1500), Quantity::from_milli(250)).value(), Quantity::from_milli(375));
  EXPECT_FALSE(stock_units(Quantity::from_milli(INT64_MAX), Quantity::from_units(2)));
}

// The sales are already net of their discount: 15000 + 9000 + 1 = 24001, with the 1000 of discount
// reported beside it and not taken off again.
TEST(PosZReport, CashNetOfChangeAndPaidOut) {
  const std::vector<ZSale> sales = {
      {"pos_cashier", gnf(15000), gnf(0)},
      {"pos_cashier", gnf(9000), gnf(1000)},
      {"pos_agent", gnf(1), gnf(0)},
  };
  QuantityTotal items;
  for (auto q : {Quantity::from_units(2), Quantity::from_milli(1500), Quantity::from_units(1)}) items.add(q);
  const std::vector<ZPayment> payments = {
      {PaymentMethod::Cash, gnf(20000), gnf(5000)},
      {PaymentMethod::OrangeMoney, gnf(4000), gnf(0)},
      {PaymentMethod::Cash, gnf(5000), gnf(0)},
      {PaymentMethod::Cash, gnf(1), gnf(0)},
  };
  // The last three amounts are the opening float, the cash paid out and the cash counted at
  // closing.
  const auto z = z_figures(sales, items, payments, gnf(50000), gnf(2000), gnf(67000));
  EXPECT_EQ(z.sales_count, 3);
  EXPECT_EQ(z.items_sold.to_string(), "4.5");
  EXPECT_EQ(z.total_sales.to_string(), "24001.00");
  EXPECT_EQ(z.total_discount.to_string(), "1000.00");
  // 24001 over 3 sales is 8000.333…, rounded to the hundredth.
  EXPECT_EQ(z.average_basket.to_string(), "8000.33");
  // Cash is net of change: 20000 − 5000, then 5000 and 1, make 20001.
  EXPECT_EQ(z.by_method.at("cash").to_string(), "20001.00");
  EXPECT_EQ(z.by_method.at("orange_money").to_string(), "4000.00");
  EXPECT_EQ(z.by_channel.at("pos_cashier").to_string(), "24000.00");
  // 50 000 float + 15 000 + 5 000 + 1 cash kept − 2 000 paid out.
  EXPECT_EQ(z.expected_cash.to_string(), "68001.00");
  ASSERT_TRUE(z.cash_variance);
  // Counted less expected, so a till that is short gives a negative figure: 67000 − 68001 = −1001.
  EXPECT_EQ(z.cash_variance->to_string(), "-1001.00");

  // With no sales the average is 0 instead of a division by zero, and the expected cash is just
  // the float. Without a count there is no variance at all, which differs from a variance of 0.
  const auto empty = z_figures({}, {}, {}, gnf(10000), gnf(0), std::nullopt);
  EXPECT_EQ(empty.sales_count, 0);
  EXPECT_TRUE(empty.by_method.empty());
  EXPECT_EQ(empty.average_basket.to_string(), "0.00");
  EXPECT_EQ(empty.expected_cash.to_string(), "10000.00");
  EXPECT_FALSE(empty.cash_variance.has_value());
}

// Rows that no 64-bit sum could hold still make a report, exact to the hundredth.
TEST(PosZReport, SumsBeyond64Bits) {
  const auto max = Money::from_cents(INT64_MAX);
  const std::vector<ZSale> sales = {{"pos_cashier", max, gnf(0)}, {"pos_cashier", max, gnf(0)}};
  QuantityTotal items;
  items.add(Quantity::from_milli(INT64_MAX)).add(Quantity::from_milli(INT64_MAX));
  const std::vector<ZPayment> payments = {{PaymentMethod::Cash, max, gnf(0)}, {PaymentMethod::Cash, max, gnf(0)}};
  MoneyTotal paid_out;
  paid_out.add(gnf(1));
  const auto z = z_figures(sales, items, payments, max, paid_out, gnf(0));
  EXPECT_EQ(z.total_sales.to_string(), "184467440737095516.14");
  // The average is taken from the wide total, so twice the largest amount over two sales gives
  // that amount back exactly.
  EXPECT_EQ(z.average_basket.to_string(), "92233720368547758.07");
  EXPECT_EQ(z.items_sold.to_string(), "18446744073709551.614");
  // money() yields nothing when the total does not fit in 64 bits, so a caller cannot get a
  // wrapped amount from it.
  EXPECT_FALSE(z.total_sales.money());
  // Three times the largest amount, less 1 GNF paid out; counted 0, the variance is its opposite.
  EXPECT_EQ(z.expected_cash.to_string(), "276701161105643273.21");
  EXPECT_EQ(z.cash_variance->to_string(), "-276701161105643273.21");
}

}  // namespace
}  // namespace zelko::pos
