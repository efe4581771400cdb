/*
 * Computes the figures and texts of purchasing from its arguments alone, with no database and no
 * shared state: status codes, rates, dates, order lines, reception limits and reorder figures.
 * Money is counted in cents, quantities in thousandths and rates in millionths. Money products are
 * formed in WideInt, rounded once by `divide_half_up` and narrowed by `from_wide`, where a value
 * that does not fit becomes an overflow error. `merged_lines` takes lines of the kind
 * `stored_line` makes and relies on their positive quantities.
 */
#include "suppliers/rules.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

namespace zelko::suppliers {

namespace {

// The sign is moved to `a` first, then halves round away from zero: 5 ÷ 2 gives 3 and -5 ÷ 2 gives
// -3. Doubling both sides keeps the half exact when `b` is odd. `b` must not be zero.
WideInt divide_half_up(WideInt a, WideInt b) {
  if (b < 0) a = -a, b = -b;
  return a >= 0 ? (a * 2 + b) / (b * 2) : -((-a * 2 + b) / (b * 2));
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// `m` must be 1 to 12, as it indexes the table; `is_date` tests the month before calling.
int month_days(int y, int m) {
  static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[static_cast<std::size_t>(m - 1)];
}

// Days since 1970-01-01 and back (the civil calendar's algorithm).
std::int64_t days_from_civil(int y, int m, int d) {
  // January and February count as the end of the previous year, which puts the leap day last and
  // keeps the month lengths regular.
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  // Days before the month, counted from March: 0 for March, 31 for April, 61 for May.
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years hold 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01, which
  // therefore gives 0.
  return static_cast<std::int64_t>(era) * 146097 + doe - 719468;
}

std::string civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<int>(z - era * 146097);
  // Takes out the leap days passed so far, so that dividing by 365 gives the year within the 400.
  const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int y = static_cast<int>(yoe + era * 400);
  const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int mp = (5 * doy + 2) / 153;
  const int d = doy - (153 * mp + 2) / 5 + 1;
  const int m = mp + (mp < 10 ? 3 : -9);
  y += m <= 2;
  char out[48];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", y, m, d);
  return out;
}

}  // namespace

std::string_view code(OrderStatus s) {
  switch (s) {
    case OrderStatus::Draft:
      return "draft";
    case OrderStatus::Sent:
      return "sent";
    case OrderStatus::PartiallyReceived:
      return "partially_received";
    case OrderStatus::Received:
      return "received";
    case OrderStatus::Cancelled:
      return "cancelled";
  }
  return {};
}

// Tries each status through `code`, so the texts are spelled in one place. A new status must join
// this list as well, or its text will not be read back.
std::optional<OrderStatus> order_status_of(std::string_view text) {
  for (auto s : {OrderStatus::Draft, OrderStatus::Sent, OrderStatus::PartiallyReceived, OrderStatus::Received,
                 OrderStatus::Cancelled})
    if (code(s) == text) return s;
  return std::nullopt;
}

std::string_view code(InvoiceStatus s) {
  switch (s) {
    case InvoiceStatus::Open:
      return "open";
    case InvoiceStatus::PartiallyPaid:
      return "partially_paid";
    case InvoiceStatus::Paid:
      return "paid";
    case InvoiceStatus::Cancelled:
      return "cancelled";
  }
  return {};
}

// "cancelled" is an order status too, so the caller must know which kind of text it holds.
std::optional<InvoiceStatus> invoice_status_of(std::string_view text) {
  for (auto s : {InvoiceStatus::Open, InvoiceStatus::PartiallyPaid, InvoiceStatus::Paid, InvoiceStatus::Cancelled})
    if (code(s) == text) return s;
  return std::nullopt;
}

std::string_view code(EntryType t) {
  switch (t) {
    case EntryType::Invoice:
      return "invoice";
    case EntryType::Payment:
      return "payment";
    case EntryType::Adjustment:
      return "adjustment";
  }
  return {};
}

std::optional<EntryType> entry_type_of(std::string_view text) {
  for (auto t : {EntryType::Invoice, EntryType::Payment, EntryType::Adjustment})
    if (code(t) == text) return t;
  return std::nullopt;
}

// Takes digits with at most one dot and six decimals; signs, spaces and commas are refused.
// "9250.5" gives whole 9250 and fraction 5, padded to 500000, so 9250500000 millionths.
std::optional<Rate> parse_rate(std::string_view text) {
  if (text.empty() || text.size() > 24) return std::nullopt;
  std::int64_t whole = 0, frac = 0;
  int decimals = 0;
  bool dot = false, digits = false;
  for (char c : text) {
    if (c == '.' && !dot) {
      dot = true;
      continue;
    }
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    digits = true;
    if (dot) {
      if (++decimals > 6) return std::nullopt;
      frac = frac * 10 + (c - '0');
    } else {
      whole = whole * 10 + (c - '0');
      // Checked at each digit, so that neither `whole` nor its product with a million can
      // overflow.
      if (whole > 1'000'000'000) return std::nullopt;
    }
  }
  if (!digits) return std::nullopt;
  while (decimals++ < 6) frac *= 10;
  const auto micro = whole * 1'000'000 + frac;
  if (micro <= 0) return std::nullopt;
  return Rate{micro};
}

std::string rate_text(Rate r) {
  std::string out = std::to_string(r.micro / 1'000'000);
  auto frac = std::to_string(r.micro % 1'000'000);
  // Restores the leading zeros lost as a number: 50000 millionths is "050000", then ".05" and not
  // ".5".
  frac = std::string(6 - frac.size(), '0') + frac;
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  return frac.empty() ? out : out + "." + frac;
}

// 10.00 at a rate of 9250.5 is 1000 cents × 9250500000 ÷ 1000000 = 9250500 cents, or 92505.00 GNF.
Result<Money> to_gnf(Money amount, Rate rate) {
  const auto m = Money::from_wide(divide_half_up(static_cast<WideInt>(amount.cents()) * rate.micro, 1'000'000));
  if (!m) return money_overflow();
  return *m;
}

bool is_currency_code(std::string_view c) {
  if (c.size() != 3) return false;
  for (char ch : c)
    if (ch < 'A' || ch > 'Z') return false;
  return true;
}

bool is_date(std::string_view t) {
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
  // Only digits may reach `stoi`, which would throw on letters.
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
  const int y = std::stoi(std::string(t.substr(0, 4))), m = std::stoi(std::string(t.substr(5, 2))),
            d = std::stoi(std::string(t.substr(8, 2)));
  return y >= 1900 && m >= 1 && m <= 12 && d >= 1 && d <= month_days(y, m);
}

// `date` must already have passed `is_date`. 2024-01-31 plus 30 days gives 2024-03-01.
std::string add_days(std::string_view date, int days) {
  const int y = std::stoi(std::string(date.substr(0, 4))), m = std::stoi(std::string(date.substr(5, 2))),
            d = std::stoi(std::string(date.substr(8, 2)));
  return civil_from_days(days_from_civil(y, m, d) + days);
}

// Exactly three times or a third of the usual price still passes. Without a positive usual price
// there is nothing to compare with.
bool far_from_usual(Money unit_cost, Money cost_price) {
  if (cost_price.cents() <= 0) return false;
  const WideInt cost = unit_cost.cents(), usual = cost_price.cents();
  return cost > usual * 3 || cost * 3 < usual;
}

// "-1234567.50" becomes "-1 234 567,50" and "1200.00" becomes "1 200". The sign is set aside so
// that only digits are grouped.
std::string amount_text(Money amount) {
  std::string text = amount.to_string();
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.erase(0, 1);
  const auto dot = text.find('.');
  const std::string whole = text.substr(0, dot), cents = dot == std::string::npos ? "00" : text.substr(dot + 1);
  std::string grouped;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ' ';
    grouped += whole[i];
  }
  if (cents != "00") grouped += "," + cents;
  return (negative ? "-" : "") + grouped;
}

// Converts a line to base units. 2 cartons of 12 at 100.00 become 24 at 8.33, total 200.00: the
// total comes from the typed price, as 24 × 8.33 would give 199.92.
Result<StoredLine> stored_line(const TypedLine& t) {
  const WideInt base = static_cast<WideInt>(t.quantity.milli()) * t.factor.milli();
  const auto quantity = Quantity::from_wide((base + 500) / 1000);
  // Also stops a zero factor before the division by it below.
  if (!quantity || quantity->milli() <= 0) return quantity_overflow();
  const WideInt total = static_cast<WideInt>(t.unit_cost.cents()) * t.quantity.milli();
  const auto line_total = Money::from_wide(divide_half_up(total, 1000));
  if (!line_total) return money_overflow();
  const auto per_base =
      Money::from_wide(divide_half_up(static_cast<WideInt>(t.unit_cost.cents()) * 1000, t.factor.milli()));
  if (!per_base) return money_overflow();
  return StoredLine{t.variant_id, t.label, *quantity, *per_base, *line_total, t.note};
}

// Lines of one variant fold into the first, which keeps its place and label; lines without a
// variant stay apart. 10 at 1.00 and 5 at 4.00 become 15 at 2.00.
Result<std::vector<StoredLine>> merged_lines(std::vector<StoredLine> lines) {
  std::vector<StoredLine> out;
  for (auto& l : lines) {
    StoredLine* same = nullptr;
    if (l.variant_id)
      for (auto& o : out)
        if (o.variant_id == l.variant_id) same = &o;
    if (!same) {
      out.push_back(std::move(l));
      continue;
    }
    auto q = same->quantity.plus(l.quantity);
    if (!q) return q.error();
    auto total = same->line_total.plus(l.line_total);
    if (!total) return total.error();
    same->quantity = q.value();
    same->line_total = total.value();
    const auto cost = Money::from_wide(divide_half_up(static_cast<WideInt>(total->cents()) * 1000, q->milli()));
    if (!cost) return money_overflow();
    same->unit_cost = *cost;
    if (l.note) same->note = same->note ? *same->note + " ; " + *l.note : *l.note;
  }
  return out;
}

// Each share is rounded by itself: a third of 100.00 is 33.33, so three of them do not add up to
// the total.
Result<Money> share(Money total, Quantity part, Quantity whole) {
  if (whole.milli() <= 0 || part == whole) return total;
  const auto m = Money::from_wide(divide_half_up(static_cast<WideInt>(total.cents()) * part.milli(), whole.milli()));
  if (!m) return money_overflow();
  return *m;
}

// `before` and `after` are running totals, not single deliveries; with 10 ordered and 4 received,
// 4 to 10 pass.
Status check_received(const std::string& label, Quantity ordered, Quantity before, Quantity after) {
  if (after < before)
    return Error::invalid(label + " : la quantité reçue ne peut pas descendre sous ce qui est déjà reçu (" +
                          before.to_string() + ").");
  if (after > ordered)
    return Error::invalid(label + " : la quantité reçue dépasse la quantité commandée (" + ordered.to_string() + ").");
  return ok_status();
}

std::string supplier_code(std::int64_t n) {
  char out[24];
  std::snprintf(out, sizeof out, "FRS-%04lld", static_cast<long long>(n));
  return out;
}

}  // namespace zelko::suppliers

namespace zelko::suppliers {

namespace {

// a ÷ b to the thousandth, half up, as a decimal text; a >= 0, b > 0.
std::string ratio_text(WideInt a, WideInt b) {
  const WideInt milli = (a * 2000 + b) / (b * 2);
  const auto whole = static_cast<long long>(milli / 1000), frac = static_cast<long long>(milli % 1000);
  char out[48];
  std::snprintf(out, sizeof out, "%lld.%03lld", whole, frac);
  std::string text = out;
  while (text.back() == '0') text.pop_back();
  // The point halts the loop above, so "10.000" ends as "10" and not "1".
  if (text.back() == '.') text.pop_back();
  return text;
}

}  // namespace

// Net returns and negative stock count as zero. Sold 10, threshold 5, on hand 3.5 and pending 2
// leave 9.5, rounded up to 10 whole units.
Quantity recommended_quantity(Quantity sold, Quantity threshold, Quantity on_hand, Quantity pending) {
  const WideInt need = static_cast<WideInt>(std::max<std::int64_t>(sold.milli(), 0)) + threshold.milli() -
                       std::max<std::int64_t>(on_hand.milli(), 0) - pending.milli();
  if (need <= 0) return Quantity();
  const WideInt units = (need + 999) / 1000;
  return Quantity::from_wide(units * 1000).value_or(Quantity());
}

// `sold` must cover 30 days: 45 sold is 45000 ÷ 30000 = "1.5" a day.
std::string daily_sales_text(Quantity sold) {
  if (sold.milli() <= 0) return "0";
  return ratio_text(sold.milli(), 30'000);
}

// Empty when nothing was sold, as the stock would then never run out. 20 on hand with 45 sold
// gives "13.333".
std::optional<std::string> days_remaining_text(Quantity on_hand, Quantity sold) {
  if (sold.milli() <= 0) return std::nullopt;
  // on hand ÷ (sold ÷ 30) = on hand × 30 ÷ sold.
  return ratio_text(static_cast<WideInt>(std::max<std::int64_t>(on_hand.milli(), 0)) * 30, sold.milli());
}

}  // namespace zelko::suppliers
