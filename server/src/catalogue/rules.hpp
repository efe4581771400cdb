#pragma once

// The catalogue's pure rules: the price of one sale line, promotions, packs and variant-grid SKUs.
// No database here; pricing.cpp loads the facts and calls these.

#include "core/money.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelko::catalogue {

// "12 500 GNF", "12,5 GNF": the client's formatGnf, for texts the server writes itself.
std::string format_gnf(Money m);

struct PriceTierFact {
  Quantity min_quantity;  // in stock units
  Money unit_price;       // per stock unit
};

struct PackagingFact {
  std::int64_t id = 0;
  Quantity factor;                     // stock units in one packaging
  std::optional<Money> display_price;  // for one whole packaging
  std::optional<Money> floor_price;
};

struct PromotionFact {
  std::int64_t id = 0;
  std::string name;
  bool percentage = true;  // else a fixed amount in GNF off each unit sold
  std::int64_t value = 0;  // hundredths of a per cent, or hundredths of GNF
  std::string scope;       // all, category, family, brand
  std::string scope_value;
  std::optional<std::string> valid_from;  // "YYYY-MM-DDTHH:MM[:SS]"
  std::optional<std::string> valid_until;
  bool is_active = true;
};

// What pricing knows of the variant and its product.
struct VariantFacts {
  std::int64_t id = 0;
  std::string product_type = "finished_good";
  int quantity_precision = 0;
  std::string category, family, brand;
  Money display_price;
  Money floor_price;
  std::optional<Money> wholesale_price;
  bool negotiable = true;
  bool is_active = true;
  std::vector<PriceTierFact> tiers;
};

// One line as the till or an invoice asks for it.
struct LineAsk {
  Quantity quantity;  // in packagings when a packaging is named, else in stock units
  const PackagingFact* packaging = nullptr;
  bool wholesale = false;                 // the customer buys at wholesale prices
  std::optional<Money> negotiated_price;  // per line unit (one packaging or one stock unit)
  bool may_negotiate = false;             // the caller holds "pos.discount"
  bool floor_approved = false;            // a manager or an administrator approves a price under the floor
  std::string now;                        // "YYYY-MM-DDTHH:MM:SS", UTC (Guinea's time)
};

struct LinePrice {
  Money list_price;    // per line unit, before promotion
  Money unit_price;    // per line unit, what the customer pays
  Money floor_price;   // per line unit; 0 = none
  Money line_total;    // unit_price × quantity, to the hundredth
  std::string source;  // display, packaging, tier, wholesale, negotiated
  std::optional<std::int64_t> promotion_id;
  std::string promotion_name;
};

bool is_stock_only_type(std::string_view product_type);

// The unit price and total of one line. Refusals: a stock-only or inactive article, no price, a quantity
// of 0 or with more decimals than the product allows, a negotiated price without the right or on a
// non-negotiable article (400/403), a price under the floor without approval (403).
Result<LinePrice> price_line(const VariantFacts& variant, const std::vector<PromotionFact>& promotions,
                             const LineAsk& ask);

// The wholesale unit price per stock unit for `quantity` stock units: the tier with the greatest
// minimum reached, else the fixed wholesale price, else the display price.
Money wholesale_unit_price(const VariantFacts& variant, Quantity quantity);

// Whether a promotion covers the product at `now` (active, started, not ended, scope matches).
bool promotion_applies(const PromotionFact& promotion, const VariantFacts& variant, const std::string& now);
// The unit price after a promotion, never below 0; a percentage rounds to the hundredth.
Money apply_discount(Money price, bool percentage, std::int64_t value);

// A date-time as the clients send it ("2026-12-15T08:30", "2026-12-15 08:30:00", "2026-12-15"),
// normalised to "YYYY-MM-DDTHH:MM:SS"; nullopt when it is not one.
std::optional<std::string> normalise_date_time(std::string_view text);

// True when linking `component` into `bundle` would make a pack contain itself: `component` is the
// bundle, or the bundle is reachable from `component` through `contains` (pack → its components).
template <class Contains>
bool makes_cycle(std::int64_t bundle, std::int64_t component, Contains&& contains) {
  std::vector<std::int64_t> todo{component};
  std::vector<std::int64_t> seen;
  while (!todo.empty()) {
    const auto v = todo.back();
    todo.pop_back();
    if (v == bundle) return true;
    bool known = false;
    for (auto s : seen) known = known || s == v;
    if (known) continue;
    seen.push_back(v);
    for (auto next : contains(v)) todo.push_back(next);
  }
  return false;
}

// What two names of the same list are compared by: trimmed, case aside (Latin letters, accented
// ones too: "Étui" and "étui" are one name).
std::string name_key(std::string_view name);

// SKU of a variant-grid combination: the prefix then each value, upper case, accents dropped, spaces
// and punctuation squeezed to nothing, joined by "-": ("TS-COT", "M", "Noir") → "TS-COT-M-NOIR".
std::string grid_sku(std::string_view prefix, const std::vector<std::string>& values);

// The letters and digits of a text in upper case, accents dropped: "Année début" → "ANNEEDEBUT".
std::string plain_letters(std::string_view text);

}  // namespace zelko::catalogue
