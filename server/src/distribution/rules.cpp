/*
 * Computes the amounts, percentages and texts of orders from plain values, without database access
 * or stored state. Products are formed in WideInt before any division, so that large amounts do
 * not overflow on the way. Line amounts and unit prices round half away from zero, whereas
 * discount shares and percentages round down. The service chains these functions: a line total is
 * priced, has its discount share removed, and is then cut into delivery amounts that add up to it
 * again.
 */
#include "distribution/rules.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>

namespace zelko::distribution {

namespace {

// n ÷ d rounded half away from zero, d above 0.
WideInt divide_half_up(WideInt n, WideInt d) {
  // Negative values are mirrored, so −5 ÷ 2 gives −3 just as 5 ÷ 2 gives 3.
  if (n < 0) return -divide_half_up(-n, d);
  return (n + d / 2) / d;
}

// A value outside the range of Money becomes zero here; packaging_line_total makes its own check
// in order to report an error.
Money money_of(WideInt cents) {
  const auto m = Money::from_wide(cents);
  return m ? *m : Money();
}

}  // namespace

// The kind is tested first because a credit note owes nothing and would otherwise read as paid.
std::string_view payment_status(std::string_view kind, Money total, Money outstanding) {
  if (kind == "credit_note") return "credit_note";
  if (outstanding.cents() <= 0) return "paid";
  if (outstanding < total) return "partially_paid";
  return "unpaid";
}

// Quantity and factor are both in thousandths, so the scale cancels out: 2.5 units of a carton of
// 10 priced 120.00 give 2500 × 12000 ÷ 10000 = 3000 hundredths, or 30.00.
Result<Money> packaging_line_total(Quantity quantity, Quantity factor, Money price) {
  if (factor.milli() <= 0) return Error::invalid("Conditionnement invalide.");
  const WideInt cents = divide_half_up(static_cast<WideInt>(quantity.milli()) * price.cents(), factor.milli());
  const auto m = Money::from_wide(cents);
  if (!m) return Error::invalid("Montant de ligne trop élevé : 10 000 000 000 000 GNF au plus.");
  return *m;
}

Money per_base_unit(Money price, Quantity factor) {
  if (factor.milli() <= 0) return price;
  return money_of(divide_half_up(static_cast<WideInt>(price.cents()) * 1000, factor.milli()));
}

// Three lines of 10.00 with a discount of 1.00 each lose 0.33; the missing 0.01 comes off the
// first of the equal largest lines, leaving 9.66, 9.67 and 9.67.
std::vector<Money> spread_discount(const std::vector<Money>& lines, Money discount) {
  std::vector<Money> out = lines;
  WideInt sum = 0;
  for (const auto& l : lines) sum += l.cents();
  if (lines.empty() || discount.cents() <= 0 || sum <= 0) return out;
  const WideInt d = std::min<WideInt>(discount.cents(), sum);
  WideInt taken = 0;
  std::size_t largest = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const WideInt share = static_cast<WideInt>(lines[i].cents()) * d / sum;
    taken += share;
    out[i] = money_of(lines[i].cents() - share);
    if (lines[i] > lines[largest]) largest = i;
  }
  // Shares rounded down leave less than one hundredth per line: the largest line takes it.
  out[largest] = money_of(out[largest].cents() - (d - taken));
  return out;
}

// A line of 100.00 for 3 units delivered one at a time gives 33.33, 33.34 and 33.33.
Money cumulative_share(Money amount, Quantity before, Quantity after, Quantity whole) {
  if (whole.milli() <= 0) return Money();
  auto part = [&](Quantity q) {
    return divide_half_up(static_cast<WideInt>(amount.cents()) * q.milli(), whole.milli());
  };
  return money_of(part(after) - part(before));
}

int availability_pct(const std::vector<AvailabilityLine>& lines) {
  WideInt wanted = 0, available = 0;
  for (const auto& l : lines) {
    if (l.remaining.milli() <= 0 || l.quantity.milli() <= 0) continue;
    // Stock below zero counts as none, and a surplus on one line cannot make up for a shortage on
    // another.
    const WideInt level = std::clamp<WideInt>(l.level.milli(), 0, l.remaining.milli());
    // The value of a quantity is its share of the line's amount, in millionths of a hundredth.
    const WideInt per_unit = static_cast<WideInt>(l.line_total.cents()) * 1'000'000 / l.quantity.milli();
    wanted += per_unit * l.remaining.milli();
    available += per_unit * level;
  }
  if (wanted <= 0) {
    // Nothing of value remains: free goods count by quantity.
    WideInt q = 0, a = 0;
    for (const auto& l : lines) {
      if (l.remaining.milli() <= 0) continue;
      q += l.remaining.milli();
      a += std::clamp<WideInt>(l.level.milli(), 0, l.remaining.milli());
    }
    if (q <= 0) return 100;
    return static_cast<int>(a * 100 / q);
  }
  return static_cast<int>(available * 100 / wanted);
}

int delivered_pct(Quantity delivered, Quantity ordered) {
  if (ordered.milli() <= 0) return 100;
  const WideInt d = std::clamp<WideInt>(delivered.milli(), 0, ordered.milli());
  return static_cast<int>(d * 100 / ordered.milli());
}

// An order worth nothing counts as paid even without a payment. At most one of the two amounts is
// above zero.
Figures figures(Money value, Money paid) {
  Figures f;
  f.to_pay = value.less_floor_zero(paid);
  f.refund_due = paid.less_floor_zero(value);
  if (paid >= value) {
    f.pay_state = PayState::Paid;
    f.status = SettlementStatus::Paid;
  } else if (paid.cents() > 0) {
    f.pay_state = PayState::Partial;
    f.status = SettlementStatus::PartiallyPaid;
  }
  return f;
}

// `amounts` must come oldest first: 50 and 30 with 60 paid leave 0 and 20.
std::vector<Money> settle_oldest_first(const std::vector<Money>& amounts, Money paid) {
  std::vector<Money> out;
  WideInt left = std::max<std::int64_t>(paid.cents(), 0);
  for (const auto& a : amounts) {
    const WideInt take = std::clamp<WideInt>(left, 0, std::max<std::int64_t>(a.cents(), 0));
    left -= take;
    out.push_back(money_of(a.cents() - take));
  }
  return out;
}

std::string quantity_text(Quantity q) {
  std::string t = q.to_string();
  // Without a decimal point nothing is trimmed, so "10" keeps its zero.
  if (t.find('.') != std::string::npos) {
    while (t.back() == '0') t.pop_back();
    if (t.back() == '.') t.pop_back();
  }
  if (const auto dot = t.find('.'); dot != std::string::npos) t[dot] = ',';
  return t;
}

int days_between(std::string_view from, std::string_view to) {
  auto day = [](std::string_view t) -> std::optional<std::chrono::sys_days> {
    if (t.size() < 10) return std::nullopt;
    int y = 0;
    unsigned m = 0, d = 0;
    if (std::from_chars(t.data(), t.data() + 4, y).ec != std::errc() ||
        std::from_chars(t.data() + 5, t.data() + 7, m).ec != std::errc() ||
        std::from_chars(t.data() + 8, t.data() + 10, d).ec != std::errc())
      return std::nullopt;
    const std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
    // Rejects days that the calendar does not have, such as a 30 February.
    if (!ymd.ok()) return std::nullopt;
    return std::chrono::sys_days{ymd};
  };
  const auto a = day(from), b = day(to);
  if (!a || !b || *b < *a) return 0;
  return static_cast<int>((*b - *a).count());
}

}  // namespace zelko::distribution
