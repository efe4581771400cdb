#pragma once

// The variants' rules on what a body asks, given the variant and its product as they stand.

#include "core/money.hpp"

#include <cstdint>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelko::catalogue::variants {

// Field and French reason of each refusal, in the order the form shows them.
using Refusals = std::vector<std::pair<std::string, std::string>>;

// Stock-only products are never sold: their display and floor prices stay 0. The floor price of
// any other is at most its display price.
Refusals price_refusals(std::string_view product_type, Money display, Money floor);

struct VariantState {
  std::string product_type;
  bool product_active = true;
  Money display_price, floor_price;
  std::int64_t product_id = 0;
  std::string name;
  bool active = true;
};
// A change of prices or of activity: the prices it leaves (a price it does not give stays) must
// suit the product, and a variant is reactivated only on an active product.
Refusals change_refusals(const VariantState& state, std::optional<Money> display, std::optional<Money> floor,
                         std::optional<bool> is_active);

// A variant's name, size and colour: a grid skips a combination whose name, or whose size and
// colour, a variant of the product already has, trimmed and case aside.
struct Naming {
  std::string name;
  std::optional<std::string> size, color;
};
bool same_name(std::string_view a, std::string_view b);

// The active variants of a product, by id and name.
using ActiveNames = std::vector<std::pair<std::int64_t, std::string>>;
// The name of another active variant (not `self`) that `name` repeats, trimmed and case aside.
std::optional<std::string> name_taken(const ActiveNames& active, std::string_view name,
                                      std::optional<std::int64_t> self);
// The refusal of a second active variant of one name.
std::string name_taken_text(const std::string& existing);

}  // namespace zelko::catalogue::variants
