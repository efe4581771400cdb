/*
 * Computes and checks treasury values without touching the database or the clock. Products are
 * worked out in WideInt, rounded there, and only then tested against Money's range, so an amount
 * that does not fit becomes an Error. Unknown codes and malformed rates come back as an empty
 * optional. The code() functions hold the spelling of each enum, and their *_of partners search
 * through them.
 */
#include "treasury/rules.hpp"

#include <array>
#include <cstdio>

namespace zelko::treasury {

namespace {

Error balance_overflow() {
  return Error::bad_input("Solde hors limites : le compte dépasserait ce que la caisse peut enregistrer.");
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

Result<Money> moved_balance(Money balance, Direction direction, Money amount) {
  auto moved = direction == Direction::In ? balance.plus(amount) : balance.minus(amount);
  if (!moved) return balance_overflow();
  return moved.value();
}

// The widths are minimums: sequence 42 of 2026 gives RC-2026-000042, and 1234567 keeps its seven
// digits.
std::string receipt_number(int year, std::int64_t sequence) {
  char out[32];
  std::snprintf(out, sizeof out, "RC-%04d-%06lld", year, static_cast<long long>(sequence));
  return out;
}

// Digits are not checked here; is_iso_date calls this only after its own digit test.
int year_of(std::string_view iso) {
  int y = 0;
  for (std::size_t i = 0; i < 4 && i < iso.size(); ++i) y = y * 10 + (iso[i] - '0');
  return y;
}

// The order matters: length before indexing, digits before arithmetic, month range before days[m -
// 1]. For 2024-02-29, February's 28 gains a day and 29 passes; for 2023-02-29 the limit stays 28
// and the date fails.
bool is_iso_date(std::string_view t) {
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (t[i] < '0' || t[i] > '9') return false;
  const int y = year_of(t), m = (t[5] - '0') * 10 + (t[6] - '0'), d = (t[8] - '0') * 10 + (t[9] - '0');
  static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1 || m < 1 || m > 12 || d < 1) return false;
  return d <= days[m - 1] + (m == 2 && leap(y) ? 1 : 0);
}

std::optional<std::int64_t> parse_rate(std::string_view text) {
  auto r = parse_fixed_point(text, kRateScale);
  if (!r || *r <= 0) return std::nullopt;
  return r;
}

std::string rate_text(std::int64_t millionths) {
  auto s = format_fixed_point(millionths, kRateScale, 0);
  return s;
}

// For 1.05 at a rate of 2.5, 105 × 2 500 000 = 262 500 000; adding 500 000 and dividing gives 263,
// so 2.63. Division truncates, so a negative product is rounded as its opposite, here to -2.63.
Result<Money> gnf_value(Money amount, std::int64_t rate) {
  constexpr WideInt kScale = 1'000'000;
  const WideInt product = static_cast<WideInt>(amount.cents()) * rate;
  const WideInt half = kScale / 2;
  const WideInt rounded = product >= 0 ? (product + half) / kScale : -((-product + half) / kScale);
  auto m = Money::from_wide(rounded);
  if (!m) return money_overflow();
  return *m;
}

std::string_view code(Effect e) {
  switch (e) {
    case Effect::Settlement:
      return "settlement";
    case Effect::Charge:
      return "charge";
    case Effect::Adjustment:
      return "adjustment";
    case Effect::None:
      return "none";
  }
  return {};
}

// A new Effect must join this list as well as code(), or its text is not recognised.
std::optional<Effect> effect_of(std::string_view t) {
  for (auto e : {Effect::Settlement, Effect::Charge, Effect::Adjustment, Effect::None})
    if (code(e) == t) return e;
  return std::nullopt;
}

std::string_view code(EntryType t) {
  switch (t) {
    case EntryType::Charge:
      return "charge";
    case EntryType::Settlement:
      return "settlement";
    case EntryType::Adjustment:
      return "adjustment";
  }
  return {};
}

std::optional<EntryType> entry_type_of(std::string_view t) {
  for (auto e : {EntryType::Charge, EntryType::Settlement, EntryType::Adjustment})
    if (code(e) == t) return e;
  return std::nullopt;
}

// The sign of the change comes from the effect, not from the direction, which is only copied out:
// a settlement of 500 gives -500, a charge or an adjustment +500.
Result<ThirdPartyOutcome> third_party_outcome(Effect chosen, Money value, Direction direction, bool counterpart) {
  const Effect effect = counterpart ? Effect::None : chosen;
  if (effect == Effect::None && !counterpart)
    return Error::invalid("Sans contrepartie, choisissez l'effet sur le solde du tiers.");
  ThirdPartyOutcome out;
  out.effect = effect;
  out.cash_direction = direction;
  switch (effect) {
    case Effect::Settlement: {
      auto minus = value.negated();
      if (!minus) return minus.error();
      out.entry_type = EntryType::Settlement;
      out.balance_change = minus.value();
      break;
    }
    case Effect::Charge:
      out.entry_type = EntryType::Charge;
      out.balance_change = value;
      break;
    case Effect::Adjustment:
      out.entry_type = EntryType::Adjustment;
      out.balance_change = value;
      break;
    case Effect::None:
      out.entry_type = EntryType::Adjustment;
      out.balance_change = Money();
      break;
  }
  return out;
}

// A fixed sum wins over a rate and is returned unrounded; with neither, the commission is zero.
Result<Money> commission_amount(Money base, std::optional<std::int64_t> rate, std::optional<Money> fixed) {
  if (fixed) return *fixed;
  if (!rate) return Money();
  // base (hundredths) × rate / 1 000 000 gives hundredths; round half up to the franc (100 hundredths).
  constexpr WideInt kPerFranc = 100'000'000;  // 1 000 000 × 100
  // 1010.00 at 5 % is 101 000 × 50 000 = 5 050 000 000, or 50.5 francs, which gives 51. The - 1 on
  // the negative side sends -50.5 to -50: halves go up, not away from zero.
  const WideInt product = static_cast<WideInt>(base.cents()) * *rate;
  const WideInt francs =
      product >= 0 ? (product + kPerFranc / 2) / kPerFranc : -((-product + kPerFranc / 2 - 1) / kPerFranc);
  auto m = Money::from_wide(francs * 100);
  if (!m) return money_overflow();
  return *m;
}

}  // namespace zelko::treasury
