/*
 * Applies the register's rules before anything is written: one active vehicle per identity, and
 * one fitment per variant and vehicle. VehicleIndex loads the active vehicles into a map keyed by
 * identity, and both create_vehicle and add_fitment look a typed vehicle up there.
 */
#include "catalogue/vehicles/service.hpp"

#include "catalogue/records.hpp"
#include "catalogue/vehicles/rules.hpp"

namespace zelko::catalogue::vehicles {

namespace {

std::string identity(const VehicleFields& v) {
  return vehicle_identity(v.make, v.model, v.year_from, v.year_to,
                          v.trim ? std::optional<std::string_view>(*v.trim) : std::nullopt);
}

}  // namespace

VehicleIndex::VehicleIndex(db::Connection& db) {
  // emplace leaves an existing key alone and the rows come by ascending id, so of vehicles 3 and 7
  // with one identity, 3 is kept.
  for (const auto& row : active_vehicles(db)) ids_.emplace(identity(row.fields), row.id);
}

std::optional<std::int64_t> VehicleIndex::find(const VehicleFields& v) const {
  const auto it = ids_.find(identity(v));
  if (it == ids_.end()) return std::nullopt;
  return it->second;
}

std::int64_t VehicleIndex::find_or_add(db::Connection& db, const VehicleFields& v) {
  if (auto id = find(v)) return *id;
  const auto id = insert_vehicle(db, v);
  // Keeps the map in step with the table: a later call on this index with the same vehicle finds
  // it instead of inserting it twice.
  ids_.emplace(identity(v), id);
  return id;
}

Result<std::int64_t> create_vehicle(db::Connection& db, const VehicleFields& v) {
  // Only active vehicles are indexed, so an inactive one of the same identity does not block the
  // creation.
  if (VehicleIndex(db).find(v)) return Error::conflict("Ce véhicule existe déjà.");
  return insert_vehicle(db, v);
}

Status remove_vehicle(db::Connection& db, std::int64_t vehicle_id) {
  if (!active_vehicle_exists(db, vehicle_id)) return Error::not_found("Véhicule introuvable.");
  delete_vehicle_row(db, vehicle_id);
  return ok_status();
}

Result<std::int64_t> add_fitment(db::Connection& db, std::int64_t variant_id, const FitmentTarget& target,
                                 const std::optional<std::string>& note) {
  // Checked before find_or_add can insert a vehicle, so an unknown variant adds nothing to the
  // register.
  if (!variant_exists(db, variant_id)) return Error::not_found("Variante introuvable.");
  std::int64_t vehicle = 0;
  if (target.vehicle_id) {
    if (!active_vehicle_exists(db, *target.vehicle_id)) return Error::not_found("Véhicule introuvable.");
    vehicle = *target.vehicle_id;
  } else {
    vehicle = VehicleIndex(db).find_or_add(db, target.new_vehicle);
  }
  // A vehicle inserted just above has no fitments yet, so this conflict only concerns one already
  // registered.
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
