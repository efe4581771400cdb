/*
 * Does the arithmetic of foreign exchange without touching the database: deal values, the moving
 * average cost of a currency, the margin on sales, and the gain or loss on party balances. Amounts
 * are in hundredths and rates in millionths of GNF, so products are formed in WideInt and divided
 * back with rounding. Each step takes the earlier state and returns a new one or an error, so a
 * refused operation leaves nothing half changed. The text codes defined here are also what the
 * tables store.
 */
#include "fx/rules.hpp"

#include "http/body.hpp"

#include <array>

namespace zelko::fx {

namespace {

constexpr WideInt kMicro = 1'000'000;

// Rounds to the nearest, halves away from zero: 5 / 2 gives 3 and -5 / 2 gives -3. The sign is
// moved to the numerator first, since adding half only works on a positive value. The denominator
// must not be 0.
WideInt divide_rounded(WideInt numerator, WideInt denominator) {
  if (denominator < 0) {
    numerator = -numerator;
    denominator = -denominator;
  }
  const WideInt half = denominator / 2;
  return numerator >= 0 ? (numerator + half) / denominator : -((-numerator + half) / denominator);
}

// A money result of the checked arithmetic, refused beyond the amount cap as the body readers refuse it.
Result<Money> bounded(WideInt cents) {
  auto m = Money::from_wide(cents);
  if (!m) return money_overflow();
  if (auto s = http::check_amount(*m); !s) return s.error();
  return *m;
}

Result<Money> sum(Money a, Money b) {
  auto s = a.plus(b);
  if (!s) return s.error();
  return s.value();
}

// Parses by comparing with code(), so both directions share one spelling; a new enum value must be
// added to its array or it will not be read back.
template <typename E, std::size_t N>
std::optional<E> of(const std::array<E, N>& all, std::string_view text) {
  for (const auto e : all)
    if (code(e) == text) return e;
  return std::nullopt;
}

}  // namespace

std::string_view code(Direction d) { return d == Direction::Buy ? "buy" : "sell"; }
std::optional<Direction> direction_of(std::string_view t) { return of(std::array{Direction::Buy, Direction::Sell}, t); }

std::string_view code(Side s) { return s == Side::Payable ? "payable" : "receivable"; }
std::optional<Side> side_of(std::string_view t) { return of(std::array{Side::Payable, Side::Receivable}, t); }

std::string_view code(PartyType p) {
  switch (p) {
    case PartyType::Supplier:
      return "supplier";
    case PartyType::Customer:
      return "customer";
    case PartyType::ThirdParty:
      return "third_party";
  }
  return {};
}
std::optional<PartyType> party_type_of(std::string_view t) {
  return of(std::array{PartyType::Supplier, PartyType::Customer, PartyType::ThirdParty}, t);
}

std::string_view code(EntryKind k) { return k == EntryKind::Charge ? "charge" : "settlement"; }
std::optional<EntryKind> entry_kind_of(std::string_view t) {
  return of(std::array{EntryKind::Charge, EntryKind::Settlement}, t);
}

// Both amounts are in hundredths, so only the millionths divide out: 10000 * 9000000000 / 1000000
// = 90000000, or 900000.00 GNF for 100.00.
Result<Money> gnf_value(Money amount, Rate rate) {
  return bounded(divide_rounded(static_cast<WideInt>(amount.cents()) * rate.micro, kMicro));
}

Result<Position> after_buy(const Position& before, Money amount, Rate rate, Money gnf) {
  Position p = before;
  auto held = sum(before.position, amount);
  if (!held) return held.error();
  // The new average weighs both lots by amount: 100.00 held at 9000 and 50.00 bought at 9300 give
  // 9100. The amount must be above 0, or an empty position would divide by 0.
  const WideInt cost = static_cast<WideInt>(before.position.cents()) * before.avg_buy_rate.micro +
                       static_cast<WideInt>(amount.cents()) * rate.micro;
  p.position = held.value();
  p.avg_buy_rate = Rate{static_cast<std::int64_t>(divide_rounded(cost, held->cents()))};
  auto fx = sum(before.bought_fx, amount), paid = sum(before.bought_gnf, gnf);
  if (!fx || !paid) return money_overflow();
  p.bought_fx = fx.value();
  p.bought_gnf = paid.value();
  return p;
}

Result<Position> after_sell(const Position& before, Money amount, Rate rate, Money gnf) {
  Position p = before;
  // Only the part covered by the position has a cost, so only it earns margin: with 100.00 held at
  // 9000, selling 150.00 at 9200 realizes 100 * 200 = 20000 GNF, while sold_fx grows by the full
  // 150.00.
  const Money costed = std::min(amount, before.position < Money() ? Money() : before.position);
  p.position = before.position.less_floor_zero(amount);
  const auto margin = Money::from_wide(
      divide_rounded(static_cast<WideInt>(costed.cents()) * (rate.micro - before.avg_buy_rate.micro), kMicro));
  if (!margin) return money_overflow();
  auto realized = sum(before.realized_margin, *margin), fx = sum(before.sold_fx, amount),
       got = sum(before.sold_gnf, gnf);
  if (!realized || !fx || !got) return money_overflow();
  p.realized_margin = realized.value();
  p.sold_fx = fx.value();
  p.sold_gnf = got.value();
  // Nothing left at an average: the next purchase starts it again.
  if (p.position.is_zero()) p.avg_buy_rate = Rate{0};
  return p;
}

Rate average_rate(Money gnf, Money fx) {
  if (fx.cents() <= 0) return Rate{0};
  return Rate{static_cast<std::int64_t>(divide_rounded(static_cast<WideInt>(gnf.cents()) * kMicro, fx.cents()))};
}

Money round_to_franc(Money amount) {
  const WideInt shifted = static_cast<WideInt>(amount.cents()) + 50;
  // Floor division: towards −∞ for the negatives.
  const WideInt francs = shifted >= 0 ? shifted / 100 : -((-shifted + 99) / 100);
  return Money::from_wide(francs * 100).value_or(amount);
}

Result<Settlement> settle(Side side, Money amount, Money balance, Money book, Rate rate) {
  if (amount.cents() <= 0) return Error::invalid("Le montant du règlement doit être supérieur à 0.");
  if (rate.micro <= 0) return Error::invalid("Le taux du règlement doit être supérieur à 0.");
  if (balance.cents() <= 0) return Error::invalid("Aucun solde ouvert à régler.");
  if (amount > balance) return Error::invalid("Le montant dépasse le solde ouvert.");
  Settlement s;
  // The last settlement releases the whole book value as it stands, so the rounding of earlier
  // partial ones leaves no remainder on a closed balance.
  if (amount == balance) {
    s.released = book;
  } else {
    auto released =
        Money::from_wide(divide_rounded(static_cast<WideInt>(amount.cents()) * book.cents(), balance.cents()));
    if (!released) return money_overflow();
    s.released = *released;
  }
  auto value = gnf_value(amount, rate);
  if (!value) return value.error();
  s.value = value.value();
  // Above 0 is a gain on either side. Settling 40.00 of 100.00 booked at 900000.00 GNF releases
  // 360000.00; at a rate of 9200 it is worth 368000.00, a loss of 8000.00 on a payable and a gain
  // of the same on a receivable.
  auto difference = side == Side::Payable ? s.released.minus(s.value) : s.value.minus(s.released);
  if (!difference) return difference.error();
  s.gain_loss = round_to_franc(difference.value());
  return s;
}

// Values the open balance as if settled today, with the same signs as settle, but keeps the
// hundredths.
Result<Money> unrealized(Side side, Money balance, Money book, Rate market) {
  auto at_market = gnf_value(balance, market);
  if (!at_market) return at_market.error();
  auto d = side == Side::Payable ? book.minus(at_market.value()) : at_market->minus(book);
  if (!d) return d.error();
  return d.value();
}

}  // namespace zelko::fx
