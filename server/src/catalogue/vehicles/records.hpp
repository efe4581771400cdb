#pragma once

// The vehicle register and the fitments that tie variants to vehicles: rows, statements, JSON.

#include "db/database.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelko::catalogue::vehicles {

struct VehicleFields {
  std::string make, model;
  std::optional<std::int64_t> year_from, year_to;
  std::optional<std::string> trim;
};
std::int64_t insert_vehicle(db::Connection& db, const VehicleFields& v);
struct VehicleRow {
  std::int64_t id = 0;
  VehicleFields fields;
};
// The active vehicles, oldest first.
std::vector<VehicleRow> active_vehicles(db::Connection& db);
bool vehicle_exists(db::Connection& db, std::int64_t vehicle_id);
bool active_vehicle_exists(db::Connection& db, std::int64_t vehicle_id);
// The vehicle and its fitments: a vehicle is only a label for them.
void delete_vehicle_row(db::Connection& db, std::int64_t vehicle_id);
// Active vehicles by make, model and years.
nlohmann::json vehicles_json(db::Connection& db);
// The active variants of active products fitted to the vehicle, by product name.
nlohmann::json vehicle_parts_json(db::Connection& db, std::int64_t vehicle_id);

bool fitment_exists(db::Connection& db, std::int64_t variant_id, std::int64_t vehicle_id);
std::int64_t insert_fitment(db::Connection& db, std::int64_t variant_id, std::int64_t vehicle_id,
                            const std::optional<std::string>& note);
nlohmann::json fitments_json(db::Connection& db, std::int64_t variant_id);
bool is_fitment_of(db::Connection& db, std::int64_t fitment_id, std::int64_t variant_id);
void delete_fitment_row(db::Connection& db, std::int64_t fitment_id);

// Make, model, years and trim: "Marque Modèle (2015-2020) 1.6 essence".
std::string vehicle_label(const std::string& make, const std::string& model, std::optional<std::int64_t> from,
                          std::optional<std::int64_t> to, const std::optional<std::string>& trim);

}  // namespace zelko::catalogue::vehicles
