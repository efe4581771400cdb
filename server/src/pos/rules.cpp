/*
 * Turns amounts handed in by the caller into results, and keeps no state between calls. Money and
 * quantities are held as whole hundredths and thousandths, and products are formed in WideInt
 * before being narrowed back. The functions that return a Result report a sum that does not fit or
 * a refused request as an error. z_figures has no error path, because its sums stay in the wider
 * MoneyTotal.
 */
#include "pos/rules.hpp"

#include <algorithm>
#include <cstdio>

namespace zelko::pos {

// A payment method added to the enum counts as non-treasury until it is listed here.
bool is_treasury_method(PaymentMethod method) {
  return method == PaymentMethod::Cash || method == PaymentMethod::OrangeMoney || method == PaymentMethod::MtnMomo ||
         method == PaymentMethod::Card || method == PaymentMethod::WebShop;
}

// A rate or an amount of 0 or less gives no discount rather than an error.
Result<Money> rate_discount(Money amount, std::int64_t rate) {
  if (rate <= 0 || amount.cents() <= 0) return Money();
  const WideInt product = static_cast<WideInt>(amount.cents()) * rate;
  // Adding half the divisor before dividing rounds half up: 12345 cents at rate 250 (2.5 %) gives
  // 3086250, plus 5000, over 10000 = 309 cents.
  auto m = Money::from_wide((product + 5000) / 10000);
  if (!m) return money_overflow();
  return *m;
}

Result<Totals> compute_totals(const std::vector<Money>& line_totals, std::optional<Money> manual_discount,
                              std::int64_t customer_rate, const std::vector<Money>& payments) {
  // Both sums are gathered in the wide type and checked once, when money() narrows them.
  MoneyTotal subtotal, paid;
  for (auto m : line_totals) subtotal.add(m);
  for (auto m : payments) paid.add(m);
  Totals t;
  auto sub = subtotal.money();
  if (!sub) return sub.error();
  t.subtotal = sub.value();
  // A manual discount replaces the customer's rate, never adds to it. One of 0 is still set, so it
  // cancels the rate.
  if (manual_discount) {
    t.discount = *manual_discount;
  } else {
    auto d = rate_discount(t.subtotal, customer_rate);
    if (!d) return d.error();
    t.discount = d.value();
  }
  auto total = t.subtotal.minus(t.discount);
  if (!total) return total.error();
  if (total->is_negative())
    return Error::invalid("La remise dépasse le montant des articles : le total de la vente serait négatif.");
  t.total = total.value();
  auto p = paid.money();
  if (!p) return p.error();
  t.paid = p.value();
  // Payments above the total leave 0 due, not a negative balance. With a subtotal of 10000, a
  // discount of 1000 and 4000 paid, the total is 9000 and 5000 is due.
  t.balance_due = t.total.less_floor_zero(t.paid);
  return t;
}

Result<PaymentOutcome> accept_payment(const PaymentAsk& ask) {
  if (ask.amount <= Money()) return Error::invalid("Le montant du paiement doit être supérieur à 0.");
  if (ask.balance_due <= Money()) return Error::invalid("Cette vente n'a plus rien à payer.");
  // Cash is settled before the check against the balance, since it alone may exceed it. 10000
  // tendered for 7500 due gives 2500 change and 7500 collected.
  if (ask.method == PaymentMethod::Cash) {
    const Money change = ask.amount.less_floor_zero(ask.balance_due);
    return PaymentOutcome{change, std::min(ask.amount, ask.balance_due)};
  }
  if (ask.amount > ask.balance_due)
    return Error::invalid("Le montant dépasse le reste à payer : seules les espèces permettent de rendre la monnaie.");
  if (ask.method == PaymentMethod::Credit && !ask.has_customer)
    return Error::invalid("Attachez un client à la vente pour la porter à son compte crédit.");
  if (ask.method == PaymentMethod::CreditNote) {
    // The balance must be tested for presence here, because the next check dereferences it. An
    // absent balance is refused with the same message as another customer's note.
    if (!ask.credit_note_balance || !ask.credit_note_matches)
      return Error::invalid("Cet avoir n'appartient pas au client de la vente.");
    if (ask.amount > *ask.credit_note_balance) return Error::invalid("Le montant dépasse le solde de l'avoir.");
  }
  return PaymentOutcome{Money(), ask.amount};
}

std::int64_t loyalty_points(Money total, Money gnf_per_point) {
  // This guard also keeps the division below from dividing by 0. The division drops the remainder:
  // 25000 at 10000 a point earns 2.
  if (gnf_per_point <= Money() || total <= Money()) return 0;
  return total.cents() / gnf_per_point.cents();
}

std::string receipt_number(std::int64_t store_id, std::int64_t sequence) {
  char out[48];
  // The padding is a minimum width, so a sequence above 999999 prints in full. Two 64-bit numbers
  // and the dash fit the 48 bytes.
  std::snprintf(out, sizeof out, "%lld-%06lld", static_cast<long long>(store_id), static_cast<long long>(sequence));
  return out;
}

ZFigures z_figures(const std::vector<ZSale>& sales, const QuantityTotal& items_sold,
                   const std::vector<ZPayment>& payments, Money opening_float, const MoneyTotal& cash_paid_out,
                   std::optional<Money> counted_cash, const std::vector<ZOut>& paid_back,
                   const std::vector<ZPayment>& open_payments) {
  ZFigures z;
  z.opening_float = opening_float;
  z.items_sold = items_sold;
  for (const auto& s : sales) {
    ++z.sales_count;
    z.total_sales.add(s.total);
    z.total_discount.add(s.discount);
    z.by_channel[s.channel].add(s.total);
  }
  // Only cash is summed apart, for the drawer; by_method keeps every method, each net of its
  // change.
  MoneyTotal cash;
  for (const auto& p : payments) {
    MoneyTotal collected(p.amount);
    collected.subtract(p.change);
    z.by_method[std::string(code(p.method))].add(collected);
    if (p.method == PaymentMethod::Cash) cash.add(collected);
  }
  // Open sales go into their own figures, so they do not swell by_method or cash_sales, yet their
  // cash is already in the drawer and counts in expected_cash.
  for (const auto& p : open_payments) {
    MoneyTotal collected(p.amount);
    collected.subtract(p.change);
    z.open_sales_by_method[std::string(code(p.method))].add(collected);
    if (p.method == PaymentMethod::Cash) z.open_sales_cash.add(collected);
  }
  // Refunds and returns are totalled whatever the account, with the cash part kept apart. An
  // outflow of the other kind is counted only when it is cash.
  for (const auto& out : paid_back) {
    if (out.kind == ZOut::Kind::Refund) {
      z.refunds.add(out.amount);
      if (out.cash) z.cash_refunds.add(out.amount);
    } else if (out.kind == ZOut::Kind::Return) {
      z.returns.add(out.amount);
      if (out.cash) z.cash_returns.add(out.amount);
    } else if (out.cash) {
      z.cash_other_out.add(out.amount);
    }
  }
  // Adds to the other cash found in paid_back, so an outflow must come through one of the two
  // arguments, not both.
  z.cash_other_out.add(cash_paid_out);
  z.cash_sales = cash;
  if (z.sales_count > 0) z.average_basket = z.total_sales.divided_by(z.sales_count);
  // Example: float 50000, cash 120000, open sales 10000, less 5000 refunds, 3000 returns and 2000
  // other, expects 170000. A count of 169000 then gives a variance of -1000, a shortage.
  z.expected_cash = MoneyTotal(opening_float)
                        .add(cash)
                        .add(z.open_sales_cash)
                        .subtract(z.cash_refunds)
                        .subtract(z.cash_returns)
                        .subtract(z.cash_other_out);
  z.counted_cash = counted_cash;
  if (counted_cash) z.cash_variance = MoneyTotal(*counted_cash).subtract(z.expected_cash);
  return z;
}

PaidStatus paid_status(Money total, Money outstanding) {
  // Tested first so that a sale with a total of 0 and nothing outstanding reads as paid, not
  // unpaid.
  if (outstanding <= Money()) return {"Payée", "success"};
  if (outstanding >= total) return {"Non payée", "danger"};
  return {"Partiellement payée", "warning"};
}

Result<Quantity> stock_units(Quantity quantity, Quantity factor) {
  const WideInt product = static_cast<WideInt>(quantity.milli()) * factor.milli();
  // Two thousandths multiplied give millionths, so one division by 1000 returns to thousandths,
  // with 500 added to round. 2.5 packs of 12 is 2500 × 12000, which gives 30000, or 30 units.
  auto q = Quantity::from_wide((product + 500) / 1000);
  if (!q) return quantity_overflow();
  return *q;
}

}  // namespace zelko::pos
