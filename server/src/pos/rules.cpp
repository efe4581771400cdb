#include "pos/rules.hpp"

#include <algorithm>
#include <cstdio>

namespace zelko::pos {

bool is_sale_channel(std::string_view code) {
  return code == "pos_agent" || code == "pos_cashier" || code == "self_scan" || code == "online";
}

bool is_payment_method(std::string_view code) {
  return code == "cash" || code == "orange_money" || code == "mtn_momo" || code == "credit" || code == "card" ||
         code == "credit_note";
}

bool is_treasury_method(std::string_view method) {
  return method == "cash" || method == "orange_money" || method == "mtn_momo" || method == "card";
}

Money rate_discount(Money amount, std::int64_t rate) {
  if (rate <= 0 || amount.cents() <= 0) return Money();
  __extension__ typedef __int128 wide;
  const wide product = static_cast<wide>(amount.cents()) * rate;
  return Money::from_cents(static_cast<std::int64_t>((product + 5000) / 10000));
}

Totals compute_totals(const std::vector<Money>& line_totals, std::optional<Money> manual_discount,
                      std::int64_t customer_rate, const std::vector<Money>& payments) {
  Totals t;
  for (auto m : line_totals) t.subtotal += m;
  t.discount = manual_discount ? *manual_discount : rate_discount(t.subtotal, customer_rate);
  t.total = std::max(Money(), t.subtotal - t.discount);
  for (auto m : payments) t.paid += m;
  t.balance_due = std::max(Money(), t.total - t.paid);
  return t;
}

Result<PaymentOutcome> accept_payment(const PaymentAsk& ask) {
  if (!is_payment_method(ask.method)) return Error::bad_input("Moyen de paiement inconnu.");
  if (ask.amount <= Money()) return Error::invalid("Le montant du paiement doit être supérieur à 0.");
  if (ask.balance_due <= Money()) return Error::invalid("Cette vente n'a plus rien à payer.");
  if (ask.method == "cash") {
    const Money change = std::max(Money(), ask.amount - ask.balance_due);
    return PaymentOutcome{change, ask.amount - change};
  }
  if (ask.amount > ask.balance_due)
    return Error::invalid("Le montant dépasse le reste à payer : seules les espèces permettent de rendre la monnaie.");
  if (ask.method == "credit" && !ask.has_customer)
    return Error::invalid("Attachez un client à la vente pour la porter à son compte crédit.");
  if (ask.method == "credit_note") {
    if (!ask.credit_note_balance || !ask.credit_note_matches)
      return Error::invalid("Cet avoir n'appartient pas au client de la vente.");
    if (ask.amount > *ask.credit_note_balance) return Error::invalid("Le montant dépasse le solde de l'avoir.");
  }
  return PaymentOutcome{Money(), ask.amount};
}

std::int64_t loyalty_points(Money total, Money gnf_per_point) {
  if (gnf_per_point <= Money() || total <= Money()) return 0;
  return total.cents() / gnf_per_point.cents();
}

std::string receipt_number(std::int64_t store_id, std::int64_t sequence) {
  char out[48];
  std::snprintf(out, sizeof out, "%lld-%06lld", static_cast<long long>(store_id), static_cast<long long>(sequence));
  return out;
}

ZFigures z_figures(const std::vector<ZSale>& sales, const std::vector<ZPayment>& payments, Money opening_float,
                   Money cash_paid_out, std::optional<Money> counted_cash) {
  ZFigures z;
  z.opening_float = opening_float;
  for (const auto& s : sales) {
    ++z.sales_count;
    z.items_sold = z.items_sold + s.items;
    z.total_sales += s.total;
    z.total_discount += s.discount;
    z.by_channel[s.channel] += s.total;
  }
  Money cash;
  for (const auto& p : payments) {
    const Money collected = p.amount - p.change;
    z.by_method[p.method] += collected;
    if (p.method == "cash") cash += collected;
  }
  if (z.sales_count > 0) {
    const auto n = z.sales_count;
    const auto c = z.total_sales.cents();
    z.average_basket = Money::from_cents((c + (c >= 0 ? n / 2 : -n / 2)) / n);
  }
  z.expected_cash = opening_float + cash - cash_paid_out;
  z.counted_cash = counted_cash;
  if (counted_cash) z.cash_variance = *counted_cash - z.expected_cash;
  return z;
}

Quantity stock_units(Quantity quantity, Quantity factor) {
  __extension__ typedef __int128 wide;
  const wide product = static_cast<wide>(quantity.milli()) * factor.milli();
  return Quantity::from_milli(static_cast<std::int64_t>((product + 500) / 1000));
}

}  // namespace zelko::pos
