#pragma once

#include "catalogue/records.hpp"
#include "catalogue/vehicles/records.hpp"

#include <optional>

namespace zelko::catalogue::vehicles {

// A vehicle as a body gives it (the register's form and the fitment card's); nullopt when refused.
std::optional<VehicleFields> read_vehicle(BodyReader& in);

}  // namespace zelko::catalogue::vehicles
