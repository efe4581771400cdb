#include "tenant/records.hpp"

#include "tenant/rules.hpp"

#include <nlohmann/json.hpp>

namespace zelko::tenant {

std::map<std::string, bool> read_overrides(const std::string& stored) {
  std::map<std::string, bool> out;
  auto j = nlohmann::json::parse(stored, nullptr, false);
  if (j.is_object())
    for (const auto& [k, v] : j.items())
      if (v.is_boolean()) out[k] = v.get<bool>();
  return out;
}

std::map<std::string, bool> company_capabilities(db::Connection& db) {
  db::Statement t(db, "SELECT business_type, feature_overrides FROM tenant WHERE id = 1");
  if (!t.step()) return capabilities("", {});
  return capabilities(t.get_text("business_type"), read_overrides(t.get_text("feature_overrides")));
}

LoyaltyRates loyalty_rates(db::Connection& db) {
  db::Statement t(db, "SELECT loyalty_gnf_per_point, loyalty_point_value_gnf FROM tenant WHERE id = 1");
  if (!t.step()) return {};
  return {t.get_money("loyalty_gnf_per_point"), t.get_money("loyalty_point_value_gnf")};
}

}  // namespace zelko::tenant
