#include "catalogue/vehicles/rules.hpp"

#include "catalogue/rules.hpp"

namespace zelko::catalogue::vehicles {

namespace {

std::string year_key(std::optional<std::int64_t> year) { return year ? std::to_string(*year) : "-"; }

}  // namespace

std::string vehicle_identity(std::string_view make, std::string_view model, std::optional<std::int64_t> year_from,
                             std::optional<std::int64_t> year_to, std::optional<std::string_view> trim) {
  // A unit separator cannot be typed into any of the fields, so no two identities run together.
  const char sep = '\x1f';
  return name_key(make) + sep + name_key(model) + sep + year_key(year_from) + sep + year_key(year_to) + sep +
         name_key(trim.value_or(""));
}

}  // namespace zelko::catalogue::vehicles
