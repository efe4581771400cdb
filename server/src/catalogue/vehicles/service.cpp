#include "catalogue/vehicles/service.hpp"

#include "catalogue/records.hpp"

namespace zelko::catalogue::vehicles {

Status remove_vehicle(db::Connection& db, std::int64_t vehicle_id) {
  if (!active_vehicle_exists(db, vehicle_id)) return Error::not_found("Véhicule introuvable.");
  delete_vehicle_row(db, vehicle_id);
  return ok_status();
}

Result<std::int64_t> add_fitment(db::Connection& db, std::int64_t variant_id, const FitmentTarget& target,
                                 const std::optional<std::string>& note) {
  if (!variant_exists(db, variant_id)) return Error::not_found("Variante introuvable.");
  std::int64_t vehicle = 0;
  if (target.vehicle_id) {
    if (!active_vehicle_exists(db, *target.vehicle_id)) return Error::not_found("Véhicule introuvable.");
    vehicle = *target.vehicle_id;
  } else {
    vehicle = insert_vehicle(db, target.new_vehicle);
  }
  if (fitment_exists(db, variant_id, vehicle))
    return Error::conflict("Cet article est déjà déclaré compatible avec ce véhicule.");
  return insert_fitment(db, variant_id, vehicle, note);
}

Status remove_fitment(db::Connection& db, std::int64_t variant_id, std::int64_t fitment_id) {
  if (!is_fitment_of(db, fitment_id, variant_id)) return Error::not_found("Compatibilité introuvable.");
  delete_fitment_row(db, fitment_id);
  return ok_status();
}

}  // namespace zelko::catalogue::vehicles
