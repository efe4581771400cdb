#pragma once

// The foreign-exchange rules, without a database: the codes of deals and parties, the position and
// margin a deal leaves, and what settling a foreign balance releases and gains. Foreign amounts are
// Money in the currency's hundredths; a rate is GNF for one unit, in millionths (purchasing's Rate).

#include "core/money.hpp"
#include "core/result.hpp"
#include "suppliers/rules.hpp"

#include <optional>
#include <string_view>

namespace zelko::fx {

using Rate = suppliers::Rate;

enum class Direction { Buy, Sell };
std::string_view code(Direction direction);
std::optional<Direction> direction_of(std::string_view text);

enum class Side { Payable, Receivable };
std::string_view code(Side side);
std::optional<Side> side_of(std::string_view text);

enum class PartyType { Supplier, Customer, ThirdParty };
std::string_view code(PartyType type);
std::optional<PartyType> party_type_of(std::string_view text);

enum class EntryKind { Charge, Settlement };
std::string_view code(EntryKind kind);
std::optional<EntryKind> entry_kind_of(std::string_view text);

// amount × rate in GNF hundredths, half away from zero; a French 400 above the amount cap.
Result<Money> gnf_value(Money amount, Rate rate);

// One currency's holding from the deals: what is held at which average purchase rate, the margin
// realised on sales, and the totals the averages of the margin are made of.
struct Position {
  Money position;  // foreign units held
  Rate avg_buy_rate;
  Money realized_margin;  // GNF
  Money bought_fx, bought_gnf, sold_fx, sold_gnf;
};
// A purchase moves the average to (position × average + amount × rate) ÷ (position + amount).
Result<Position> after_buy(const Position& before, Money amount, Rate rate, Money gnf);
// A sale lowers the position at an unchanged average and realises (rate − average) × amount; units
// sold beyond the position (held from elsewhere than a deal) have no known cost and realise nothing.
Result<Position> after_sell(const Position& before, Money amount, Rate rate, Money gnf);
// Σ GNF ÷ Σ units as a rate (0 when nothing was dealt).
Rate average_rate(Money gnf, Money fx);

// To the whole franc, halves towards +∞.
Money round_to_franc(Money amount);

struct Settlement {
  Money released;   // book value that leaves the balance
  Money value;      // the settlement at its rate
  Money gain_loss;  // whole francs, above 0 a gain for the company
};
// Settling `amount` of an open `balance` whose book value is `book`, at `rate`: the book released is
// the whole book for the whole balance, else amount × book ÷ balance (to the hundredth, half away
// from zero); the difference is released − value for a payable, value − released for a receivable.
// Refused: amount ≤ 0, rate ≤ 0, no open balance, amount above the balance.
Result<Settlement> settle(Side side, Money amount, Money balance, Money book, Rate rate);

// The latent difference of an open balance at today's rate: book − balance × rate for a payable,
// balance × rate − book for a receivable.
Result<Money> unrealized(Side side, Money balance, Money book, Rate market);

}  // namespace zelko::fx
