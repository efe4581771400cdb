#pragma once

// The vehicle register's operations and the fitment card's: a variant declared to fit a vehicle.

#include "catalogue/vehicles/records.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace zelko::catalogue::vehicles {

// 404 when there is no active vehicle of that id; its fitments go with it.
Status remove_vehicle(db::Connection& db, std::int64_t vehicle_id);

// The vehicle a fitment names: one of the register, or a new one to add to it.
struct FitmentTarget {
  std::optional<std::int64_t> vehicle_id;
  VehicleFields new_vehicle;  // when no vehicle_id
};
// 404 for an unknown variant or an unknown or inactive vehicle, 409 when the variant fits it already.
Result<std::int64_t> add_fitment(db::Connection& db, std::int64_t variant_id, const FitmentTarget& target,
                                 const std::optional<std::string>& note);
Status remove_fitment(db::Connection& db, std::int64_t variant_id, std::int64_t fitment_id);

}  // namespace zelko::catalogue::vehicles
