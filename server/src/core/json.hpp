#pragma once

#include "core/money.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace zelko {

// JSON values of optional columns: null when absent. Ids travel as strings.
inline nlohmann::json text_or_null(const std::optional<std::string>& v) {
  return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}
inline nlohmann::json id_or_null(const std::optional<std::int64_t>& v) {
  return v ? nlohmann::json(std::to_string(*v)) : nlohmann::json(nullptr);
}
inline nlohmann::json money_or_null(const std::optional<Money>& v) {
  return v ? nlohmann::json(v->to_string()) : nlohmann::json(nullptr);
}
// Money on the wire: a decimal text with two decimals.
inline nlohmann::json money_json(Money m) { return m.to_string(); }
// A quantity as a JSON number: 2, 1.5 (whole units as integers).
inline nlohmann::json quantity_json(Quantity q) {
  if (q.milli() % 1000 == 0) return q.milli() / 1000;
  return static_cast<double>(q.milli()) / 1000.0;
}

}  // namespace zelko
