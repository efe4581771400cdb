#pragma once

// The variants' rules on what a body asks, given the variant and its product as they stand.

#include "core/money.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelko::catalogue::variants {

// Field and French reason of each refusal, in the order the form shows them.
using Refusals = std::vector<std::pair<std::string, std::string>>;

// Stock-only products are never sold: their display and floor prices stay 0.
Refusals stock_only_price_refusals(std::string_view product_type, Money display, Money floor);

struct VariantState {
  std::string product_type;
  bool product_active = true;
  Money display_price, floor_price;
};
// A change of prices or of activity: the prices it leaves (a price it does not give stays) must
// suit the product, and a variant is reactivated only on an active product.
Refusals change_refusals(const VariantState& state, std::optional<Money> display, std::optional<Money> floor,
                         std::optional<bool> is_active);

}  // namespace zelko::catalogue::variants
