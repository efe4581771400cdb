#pragma once

// The vehicle register's operations and the fitment card's: a variant declared to fit a vehicle.

#include "catalogue/vehicles/records.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace zelko::catalogue::vehicles {

// The register by identity (make, model and trim trimmed and case aside, the years): where two
// vehicles were registered as one before, the oldest stands for both.
class VehicleIndex {
 public:
  explicit VehicleIndex(db::Connection& db);
  std::optional<std::int64_t> find(const VehicleFields& v) const;
  // The vehicle of that identity, added to the register when it has none.
  std::int64_t find_or_add(db::Connection& db, const VehicleFields& v);

 private:
  std::map<std::string, std::int64_t> ids_;
};

// A new vehicle of the register: 409 when one of the same identity is there.
Result<std::int64_t> create_vehicle(db::Connection& db, const VehicleFields& v);

// 404 when there is no active vehicle of that id; its fitments go with it.
Status remove_vehicle(db::Connection& db, std::int64_t vehicle_id);

// The vehicle a fitment names: one of the register, or a new one to add to it.
struct FitmentTarget {
  std::optional<std::int64_t> vehicle_id;
  VehicleFields new_vehicle;  // when no vehicle_id
};
// 404 for an unknown variant or an unknown or inactive vehicle, 409 when the variant fits it already.
// A new vehicle typed for the fitment is the register's vehicle of that identity when it has one.
Result<std::int64_t> add_fitment(db::Connection& db, std::int64_t variant_id, const FitmentTarget& target,
                                 const std::optional<std::string>& note);
Status remove_fitment(db::Connection& db, std::int64_t variant_id, std::int64_t fitment_id);

}  // namespace zelko::catalogue::vehicles
