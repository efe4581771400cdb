/*
 * Turns typed text into search patterns and comparison keys, tells which balance changes a ledger
 * entry may carry, and shares a repayment over open documents. The functions keep no state and
 * reach no database. Differences of amounts are taken in WideInt before they are narrowed back to
 * Money. For a repayment, spread_oldest_first picks the documents that the amount reaches in the
 * order of issued_before, then spread cuts the shares. Due dates go through a count of days, so
 * month ends and leap years need no case of their own.
 */
#include "customers/rules.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

namespace zelko::customers {

std::string contains_pattern(std::string_view text) {
  std::string out = "%";
  for (char c : text) {
    // The backslash is escaped as well, or a typed one would act as the escape of the character
    // after it. An empty text gives "%%", which matches any text.
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out + "%";
}

std::string digits_of(std::string_view text) {
  std::string digits;
  for (char c : text)
    if (c >= '0' && c <= '9') digits += c;
  return digits;
}

std::string rate_text(std::int64_t hundredths) { return format_fixed_point(hundredths, 2, 0); }

Money credit_available(Money limit, Money balance) {
  if (limit.cents() <= 0) return Money();
  // Both bounded by the body readers' limits, far from 64 bits: a plain difference.
  const auto left = static_cast<WideInt>(limit.cents()) - balance.cents();
  if (left <= 0) return Money();
  // A balance below 0 adds to the room: a ceiling of 1000 and a balance of -200 leave 1200.
  return Money::from_wide(left).value_or(limit);
}

std::string customer_code(std::int64_t number) {
  char text[32];
  // The 5 digits are a minimum: 42 gives "CL-00042" and 123456 gives "CL-123456".
  std::snprintf(text, sizeof text, "CL-%05lld", static_cast<long long>(number));
  return text;
}

bool looks_like_email(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c == ' ' || c == '\t') return false;
  const auto at = text.find('@');
  if (at == 0 || at == std::string_view::npos || text.find('@', at + 1) != std::string_view::npos) return false;
  const auto domain = text.substr(at + 1);
  const auto dot = domain.rfind('.');
  return dot != std::string_view::npos && dot > 0 && dot + 1 < domain.size();
}

std::string name_key(std::string_view name) {
  while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if (c == 0xC3 && i + 1 < name.size()) {
      // U+00C0..U+00DE (À..Þ, but ×) are the capitals of U+00E0..U+00FE.
      auto next = static_cast<unsigned char>(name[i + 1]);
      // "É" is C3 89, and 0x89 + 0x20 gives 0xA9, the second byte of "é". Letters already in lower
      // case are out of the range and stay as they are.
      if (next >= 0x80 && next <= 0x9E && next != 0x97) next = static_cast<unsigned char>(next + 0x20);
      out += static_cast<char>(c);
      out += static_cast<char>(next);
      ++i;
    } else if (c == 0xC5 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) == 0x92) {
      out += "\xC5\x93";  // Œ → œ
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

namespace {

constexpr std::array<std::pair<EntryType, std::string_view>, 6> kEntryTypes = {{
    {EntryType::Charge, "charge"},
    {EntryType::Repayment, "repayment"},
    {EntryType::Adjustment, "adjustment"},
    {EntryType::Deposit, "deposit"},
    {EntryType::Withdrawal, "withdrawal"},
    {EntryType::Refund, "refund"},
}};

}  // namespace

std::string_view code(EntryType type) {
  for (const auto& [t, text] : kEntryTypes)
    if (t == type) return text;
  return {};
}

std::optional<EntryType> entry_type_of(std::string_view text) {
  for (const auto& [t, name] : kEntryTypes)
    if (name == text) return t;
  return std::nullopt;
}

bool change_fits(EntryType type, Money change) {
  switch (type) {
    case EntryType::Charge:
    case EntryType::Withdrawal:
      return change.cents() > 0;
    case EntryType::Repayment:
    case EntryType::Deposit:
    case EntryType::Refund:
      return change.cents() < 0;
    case EntryType::Adjustment:
      return !change.is_zero();
  }
  // Reached only by a value that is none of the enumerators, since each of them returns above.
  return false;
}

Money stated_amount(EntryType type, Money change) {
  if (type == EntryType::Adjustment || !change.is_negative()) return change;
  // Never INT64_MIN: every change comes through the bounded readers or a checked sum.
  auto positive = change.negated();
  return positive ? positive.value() : change;
}

namespace {

constexpr std::array<std::pair<DocumentKind, std::string_view>, 4> kDocumentKinds = {{
    {DocumentKind::Sale, "sale"},
    {DocumentKind::Order, "order"},
    {DocumentKind::OrderInvoice, "oinv"},
    {DocumentKind::Other, "other"},
}};

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so January and February belong to the year before and a leap
  // day comes last.
  y -= m <= 2;
  // Rounds towards minus infinity, where a plain division would round a negative year towards 0.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 1970-01-01 checks the constant: year 1969 from March, era 4, yoe 369, doy 306, doe 135080, and
  // 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::string civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // January and February get back the year that the count from March took from them.
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
  char out[48];
  std::snprintf(out, sizeof out, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
  return out;
}

}  // namespace

std::string_view code(DocumentKind kind) {
  for (const auto& [k, text] : kDocumentKinds)
    if (k == kind) return text;
  return {};
}

std::optional<DocumentKind> document_kind_of(std::string_view text) {
  for (const auto& [k, name] : kDocumentKinds)
    if (name == text) return k;
  return std::nullopt;
}

Money outstanding_of(Money charged, Money allocated, Money credited) {
  const WideInt left = static_cast<WideInt>(charged.cents()) - allocated.cents() - credited.cents();
  if (left <= 0) return Money();
  return Money::from_wide(left).value_or(charged);
}

std::string issue_time(const std::string& stored) {
  // The character between date and time is replaced whatever it is, and what follows the seconds
  // is dropped. With one width and one separator, comparing the texts compares the times.
  if (stored.size() >= 19) return stored.substr(0, 10) + "T" + stored.substr(11, 8) + "Z";
  if (stored.size() == 10) return stored + "T00:00:00Z";
  return stored;
}

bool issued_before(const OpenDocument& a, const OpenDocument& b) {
  if (a.issued_at != b.issued_at) return a.issued_at < b.issued_at;
  if (a.number.has_value() != b.number.has_value()) return a.number.has_value();
  // Numbers compare as text, so "A-10" comes before "A-9".
  if (a.number && *a.number != *b.number) return *a.number < *b.number;
  return a.id < b.id;
}

std::vector<Allocation> spread(const std::vector<OpenDocument>& oldest_first, Money amount) {
  std::vector<Allocation> out;
  Money left = amount;
  for (const auto& d : oldest_first) {
    if (left.cents() <= 0) break;
    if (d.kind == DocumentKind::Other || d.outstanding.cents() <= 0) continue;
    // An amount of 600 over 300, 500 and 200 gives 300, then 300, and the third document gets no
    // row.
    const Money part = d.outstanding < left ? d.outstanding : left;
    out.push_back({d.kind, d.id, part});
    left = left.less_floor_zero(part);
  }
  return out;
}

std::vector<Allocation> spread_oldest_first(std::vector<OpenDocument> docs, Money amount) {
  // Off a heap only until the amount runs out: a small repayment over many documents orders just
  // the few it reaches.
  std::erase_if(docs,
                [](const OpenDocument& d) { return d.kind == DocumentKind::Other || d.outstanding.cents() <= 0; });
  // Same order as the settlement's; kinds break the last tie (an order and a sale of one id, time and number).
  const auto later = [](const OpenDocument& a, const OpenDocument& b) {
    // The standard heap keeps its greatest element in front, so ordering by "later" brings the
    // oldest document there.
    if (issued_before(b, a)) return true;
    return !issued_before(a, b) && std::string_view(code(b.kind)) < std::string_view(code(a.kind));
  };
  std::make_heap(docs.begin(), docs.end(), later);
  std::vector<OpenDocument> reached;
  WideInt left = amount.cents();
  // Stops once the documents taken cover the amount. The last one may take `left` below 0; spread
  // then gives it just the remainder.
  while (left > 0 && !docs.empty()) {
    std::pop_heap(docs.begin(), docs.end(), later);
    left -= docs.back().outstanding.cents();
    reached.push_back(std::move(docs.back()));
    docs.pop_back();
  }
  return spread(reached, amount);
}

std::string add_days(std::string_view date, int days) {
  if (date.size() < 10 || date[4] != '-' || date[7] != '-') return "";
  const auto y = parse_fixed_point(date.substr(0, 4), 0), m = parse_fixed_point(date.substr(5, 2), 0),
             d = parse_fixed_point(date.substr(8, 2), 0);
  if (!y || !m || !d || *m < 1 || *m > 12 || *d < 1 || *d > 31) return "";
  // "2026-01-31" and 30 days give "2026-03-02": the sum is made on the day count, not on the
  // month.
  return civil_from_days(days_from_civil(*y, static_cast<unsigned>(*m), static_cast<unsigned>(*d)) + days);
}

}  // namespace zelko::customers
