/*
 * Does the sums in WideInt and narrows to Money or Quantity at the end, where a result that does
 * not fit becomes an error. The rest maps loss reasons and charge kinds to and from fixed texts.
 * Nothing here keeps state.
 */
#include "stock/rules.hpp"

#include <algorithm>
#include <array>

namespace zelko::stock {

namespace {

// a / b rounded half up, for b > 0 and a >= 0.
WideInt divide_half_up(WideInt a, WideInt b) { return (a * 2 + b) / (b * 2); }

}  // namespace

Result<Money> weighted_cost(Quantity on_hand, Money cost, Quantity incoming, Money incoming_cost) {
  const WideInt held = std::max<std::int64_t>(on_hand.milli(), 0);
  const WideInt in = incoming.milli();
  if (held + in <= 0) return incoming_cost;
  const WideInt value = held * cost.cents() + in * incoming_cost.cents();
  // `divide_half_up` rounds properly from 0 up only, so a negative value never reaches it.
  if (value < 0) return incoming_cost;
  const auto average = Money::from_wide(divide_half_up(value, held + in));
  if (!average) return money_overflow();
  return *average;
}

Result<Quantity> in_stock_units(Quantity count, Quantity factor) {
  const WideInt product = static_cast<WideInt>(count.milli()) * factor.milli();
  // Division truncates toward 0, so the half added takes the product's sign: -1,500 becomes -2, as
  // 1,500 becomes 2.
  const auto q = Quantity::from_wide((product + (product >= 0 ? 500 : -500)) / 1000);
  if (!q) return quantity_overflow();
  return *q;
}

// With no usable factor, or a negative cost, the cost comes back unchanged. 10.00 for a packaging
// of 3 units gives 3.33.
Result<Money> cost_per_stock_unit(Money per_packaging, Quantity factor) {
  if (factor.milli() <= 0 || per_packaging.is_negative()) return per_packaging;
  const auto m = Money::from_wide(divide_half_up(static_cast<WideInt>(per_packaging.cents()) * 1000, factor.milli()));
  if (!m) return money_overflow();
  return *m;
}

bool is_loss_reason(std::string_view reason) {
  static constexpr std::array<std::string_view, 6> kReasons{"casse", "perte", "démarque", "péremption", "vol", "autre"};
  return std::find(kReasons.begin(), kReasons.end(), reason) != kReasons.end();
}

std::string_view code(ChargeKind kind) {
  switch (kind) {
    case ChargeKind::Transport:
      return "transport";
    case ChargeKind::HandlingSource:
      return "handling_source";
    case ChargeKind::HandlingDestination:
      return "handling_destination";
    case ChargeKind::Other:
      return "other";
  }
  return {};
}

// Compares with `code`, so each spelling is written once; a new kind must also join this list to
// be recognised.
std::optional<ChargeKind> charge_kind_of(std::string_view text) {
  for (const auto kind :
       {ChargeKind::Transport, ChargeKind::HandlingSource, ChargeKind::HandlingDestination, ChargeKind::Other})
    if (code(kind) == text) return kind;
  return std::nullopt;
}

std::string_view charge_label(ChargeKind kind) {
  switch (kind) {
    case ChargeKind::Transport:
      return "Transport";
    case ChargeKind::HandlingSource:
      return "Manutention (départ)";
    case ChargeKind::HandlingDestination:
      return "Manutention (destination)";
    case ChargeKind::Other:
      return "Autres frais";
  }
  return {};
}

// `book_charges` looks the category up by this text, so rewording it changes which category is
// found.
std::string_view default_category(ChargeKind kind) {
  switch (kind) {
    case ChargeKind::Transport:
      return "Transport & carburant";
    case ChargeKind::HandlingSource:
    case ChargeKind::HandlingDestination:
      return "Manutention";
    case ChargeKind::Other:
      return "Divers";
  }
  return {};
}

}  // namespace zelko::stock
