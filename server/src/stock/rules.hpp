#pragma once

// The stock's arithmetic, without a database: costs, conversions, reasons.

#include "core/money.hpp"
#include "core/result.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace zelko::stock {

// The weighted average cost of what is on hand (a negative level counts as none) and what comes in,
// to the hundredth, half up. Nothing on hand: the incoming cost.
Result<Money> weighted_cost(Quantity on_hand, Money cost, Quantity incoming, Money incoming_cost);

// `count` units of a packaging of `factor` stock units (thousandths), in stock units; checked.
Result<Quantity> in_stock_units(Quantity count, Quantity factor);
// A cost per packaging of `factor` stock units, per stock unit, to the hundredth, half up.
Result<Money> cost_per_stock_unit(Money per_packaging, Quantity factor);

// A loss's reason, byte for byte one of the fixed codes.
bool is_loss_reason(std::string_view reason);

enum class ChargeKind { Transport, HandlingSource, HandlingDestination, Other };
std::optional<ChargeKind> charge_kind_of(std::string_view code);
std::string_view code(ChargeKind kind);
// What the charge is, as its expense reads it.
std::string_view charge_label(ChargeKind kind);
// The expense category a charge goes to when none is named.
std::string_view default_category(ChargeKind kind);

}  // namespace zelko::stock
