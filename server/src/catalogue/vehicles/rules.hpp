#pragma once

// What makes two vehicles one: the same make, model and trim, trimmed and case aside, and the same
// years.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelko::catalogue::vehicles {

std::string vehicle_identity(std::string_view make, std::string_view model, std::optional<std::int64_t> year_from,
                             std::optional<std::int64_t> year_to, std::optional<std::string_view> trim);

}  // namespace zelko::catalogue::vehicles
