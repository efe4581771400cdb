#include "customers/rules.hpp"

#include <array>
#include <cstdio>

namespace zelko::customers {

std::string contains_pattern(std::string_view text) {
  std::string out = "%";
  for (char c : text) {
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
  return Money::from_wide(left).value_or(limit);
}

std::string customer_code(std::int64_t number) {
  char text[32];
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
  return false;
}

Money stated_amount(EntryType type, Money change) {
  if (type == EntryType::Adjustment || !change.is_negative()) return change;
  // Never INT64_MIN: every change comes through the bounded readers or a checked sum.
  auto positive = change.negated();
  return positive ? positive.value() : change;
}

}  // namespace zelko::customers
