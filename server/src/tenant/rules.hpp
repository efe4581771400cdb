#pragma once

#include "core/result.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelko::tenant {

struct KeyLabel {
  std::string_view key;
  std::string_view label;
};
const std::vector<KeyLabel>& business_types();
// The modules, in display order.
const std::vector<KeyLabel>& capability_catalog();
struct DocumentType {
  std::string_view key;
  std::string_view label;
  std::string_view default_format;
};
const std::vector<DocumentType>& document_types();

// The module states: the business type's defaults, then the company's overrides.
std::map<std::string, bool> capabilities(std::string_view business_type, const std::map<std::string, bool>& overrides);

// An http(s) address with a host; the site is shown as a link.
bool valid_website(std::string_view text);
// Three upper-case letters.
bool valid_currency(std::string_view text);
// The VAT rate as a decimal text from 0 to 100 with two decimals at most, normalised ("18.50" → "18.5").
std::optional<std::string> vat_rate(std::string_view text);
// 1 to 10 by steps of 0.5, in halves ("2.5" → 5).
std::optional<int> multiplier_halves(std::string_view text);
std::string multiplier_text(int halves);

}  // namespace zelko::tenant
