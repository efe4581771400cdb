/*
 * Holds the fixed lists of business types, modules and document types, and checks or normalises a
 * company's settings. The lists are static tables of views over string literals, built on first
 * call and returned by reference. The module catalog decides which keys a company's module map
 * contains. The remaining functions depend only on their arguments and answer a bad text with
 * false or nullopt.
 */
#include "tenant/rules.hpp"

#include "core/money.hpp"

#include <algorithm>
#include <set>

namespace zelko::tenant {

const std::vector<KeyLabel>& business_types() {
  static const std::vector<KeyLabel> types = {
      {"retail", "Commerce de détail"},
      {"wholesale", "Distribution / grossiste"},
      {"production", "Production alimentaire"},
      {"spare_parts", "Pièces détachées"},
  };
  return types;
}

const std::vector<KeyLabel>& capability_catalog() {
  static const std::vector<KeyLabel> catalog = {
      {"distribution", "Distribution B2B"}, {"home_delivery", "Livraison à domicile"},
      {"production", "Production"},         {"vehicles", "Véhicules & compatibilité"},
      {"loyalty", "Programme de fidélité"}, {"payroll", "Paie"},
  };
  return catalog;
}

const std::vector<DocumentType>& document_types() {
  static const std::vector<DocumentType> types = {
      {"invoice", "Facture", "A4"}, {"delivery_note", "Bon de livraison", "A4"},   {"credit_note", "Avoir", "A4"},
      {"quote", "Devis", "A4"},     {"payment_voucher", "Reçu de paiement", "A5"},
  };
  return types;
}

std::map<std::string, bool> capabilities(std::string_view business_type, const std::map<std::string, bool>& overrides) {
  // The names in these sets must be spelled as in capability_catalog(): the loop below asks only
  // for catalog keys, so another name has no effect.
  static const std::map<std::string_view, std::set<std::string_view>> on_by_type = {
      {"retail", {"home_delivery", "loyalty", "payroll"}},
      {"wholesale", {"distribution", "home_delivery", "payroll"}},
      {"production", {"production", "distribution", "payroll"}},
      {"spare_parts", {"vehicles", "loyalty", "payroll"}},
  };
  const auto type = on_by_type.find(business_type);
  std::map<std::string, bool> out;
  for (const auto& c : capability_catalog()) {
    const std::string key(c.key);
    // An unknown business type starts with every module off. An override wins either way:
    // "spare_parts" with loyalty set to false keeps vehicles and payroll on and turns loyalty off.
    // Overrides for keys outside the catalog are dropped.
    bool on = type != on_by_type.end() && type->second.contains(c.key);
    if (auto o = overrides.find(key); o != overrides.end()) on = o->second;
    out[key] = on;
  }
  return out;
}

bool valid_website(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  std::size_t host_at = 0;
  if (lower.starts_with("https://"))
    host_at = 8;
  else if (lower.starts_with("http://"))
    host_at = 7;
  else
    return false;
  if (text.size() > 300) return false;
  // The unsigned type matters: as negative chars, the bytes of accented letters would fall under
  // the c <= ' ' test and be refused.
  for (unsigned char c : text)
    if (c <= ' ' || c == '"' || c == '<' || c == '>' || c == '\\' || c == 0x7F) return false;
  const auto host = text.substr(host_at, text.find_first_of("/?#", host_at) - host_at);
  return !host.empty() && host.find('@') == std::string_view::npos;
}

bool valid_currency(std::string_view text) {
  return text.size() == 3 && std::all_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

std::optional<std::string> vat_rate(std::string_view text) {
  const auto hundredths = parse_fixed_point(text, 2);
  if (!hundredths || *hundredths < 0 || *hundredths > 10000) return std::nullopt;
  std::string out = std::to_string(*hundredths / 100);
  // 1850 gives "18" and 50, written ".5"; 505 gives "5" and 5, written ".05".
  if (const auto cents = *hundredths % 100; cents != 0) {
    out += '.';
    out += static_cast<char>('0' + cents / 10);
    if (cents % 10) out += static_cast<char>('0' + cents % 10);
  }
  return out;
}

std::optional<int> multiplier_halves(std::string_view text) {
  const auto tenths = parse_fixed_point(text, 1);
  // In tenths, steps of 0.5 are multiples of 5: "2.5" is 25 and passes, "2.3" is 23 and is
  // refused.
  if (!tenths || *tenths % 5 != 0 || *tenths < 10 || *tenths > 100) return std::nullopt;
  return static_cast<int>(*tenths / 5);
}

std::string multiplier_text(int halves) { return std::to_string(halves / 2) + (halves % 2 ? ".5" : ""); }

}  // namespace zelko::tenant
