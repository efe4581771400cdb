/*
 * Holds the SQL for the vehicles and fitments tables and turns their rows into JSON. The label
 * shown for a vehicle comes from one place: queries select the columns of kVehicleLabel, label_of
 * reads them back and vehicle_label formats them. The inserts and deletes check nothing
 * themselves; the service calls the exists functions first, so that a refusal has its own message.
 */
#include "catalogue/vehicles/records.hpp"

#include "catalogue/records.hpp"
#include "core/json.hpp"

namespace zelko::catalogue::vehicles {

namespace {

// The columns label_of reads by name, so a query that uses it must select them all. They stay
// unqualified in the join of fitments_json because fitments has no column of these names.
constexpr const char* kVehicleLabel = "make, model, year_from, year_to, trim";

std::string label_of(const db::Statement& q) {
  return vehicle_label(q.get_text("make"), q.get_text("model"), q.get_optional_int("year_from"),
                       q.get_optional_int("year_to"), q.get_optional_text("trim"));
}

}  // namespace

// is_active is left to the column's default of 1, so a new vehicle is active at once.
std::int64_t insert_vehicle(db::Connection& db, const VehicleFields& v) {
  db::Statement(db, "INSERT INTO vehicles (make, model, year_from, year_to, trim) VALUES (?, ?, ?, ?, ?)")
      .bind_all(v.make, v.model, v.year_from, v.year_to, v.trim)
      .run();
  return db.last_insert_id();
}

std::vector<VehicleRow> active_vehicles(db::Connection& db) {
  // The order by id matters to VehicleIndex, which keeps the first id it meets for an identity.
  db::Statement q(db, "SELECT id, make, model, year_from, year_to, trim FROM vehicles WHERE is_active = 1 ORDER BY id");
  std::vector<VehicleRow> out;
  while (q.step())
    out.push_back({q.get_int("id"),
                   {q.get_text("make"), q.get_text("model"), q.get_optional_int("year_from"),
                    q.get_optional_int("year_to"), q.get_optional_text("trim")}});
  return out;
}

// Years 2015 and 2020 give " (2015-2020)", 2015 alone " (2015+)", 2020 alone " (-2020)", and no
// years no brackets at all. An empty trim adds nothing, not even the space.
std::string vehicle_label(const std::string& make, const std::string& model, std::optional<std::int64_t> from,
                          std::optional<std::int64_t> to, const std::optional<std::string>& trim) {
  std::string label = make + " " + model;
  if (from && to)
    label += " (" + std::to_string(*from) + "-" + std::to_string(*to) + ")";
  else if (from)
    label += " (" + std::to_string(*from) + "+)";
  else if (to)
    label += " (-" + std::to_string(*to) + ")";
  if (trim && !trim->empty()) label += " " + *trim;
  return label;
}

bool fitment_exists(db::Connection& db, std::int64_t variant_id, std::int64_t vehicle_id) {
  db::Statement q(db, "SELECT 1 FROM fitments WHERE variant_id = ? AND vehicle_id = ?");
  q.bind_all(variant_id, vehicle_id);
  return q.step();
}

// The table's UNIQUE (variant_id, vehicle_id) rejects a pair already there, so callers ask
// fitment_exists first.
std::int64_t insert_fitment(db::Connection& db, std::int64_t variant_id, std::int64_t vehicle_id,
                            const std::optional<std::string>& note) {
  db::Statement(db, "INSERT INTO fitments (variant_id, vehicle_id, note) VALUES (?, ?, ?)")
      .bind_all(variant_id, vehicle_id, note)
      .run();
  return db.last_insert_id();
}

// Counts inactive vehicles too, unlike active_vehicle_exists.
bool vehicle_exists(db::Connection& db, std::int64_t vehicle_id) {
  db::Statement q(db, "SELECT 1 FROM vehicles WHERE id = ?");
  q.bind(1, vehicle_id);
  return q.step();
}

bool active_vehicle_exists(db::Connection& db, std::int64_t vehicle_id) {
  db::Statement q(db, "SELECT 1 FROM vehicles WHERE id = ? AND is_active = 1");
  q.bind(1, vehicle_id);
  return q.step();
}

// The fitments go first: their vehicle_id references vehicles without ON DELETE CASCADE, so with
// foreign keys enforced the vehicle could not be deleted while one remains.
void delete_vehicle_row(db::Connection& db, std::int64_t vehicle_id) {
  db::Statement(db, "DELETE FROM fitments WHERE vehicle_id = ?").bind(1, vehicle_id).run();
  db::Statement(db, "DELETE FROM vehicles WHERE id = ?").bind(1, vehicle_id).run();
}

// NULL sorts first in SQLite, so among vehicles of one make and model those without a start year
// lead; id settles ties and keeps the order stable.
nlohmann::json vehicles_json(db::Connection& db) {
  db::Statement q(
      db, std::string("SELECT id, ") + kVehicleLabel +
              " FROM vehicles WHERE is_active = 1 ORDER BY make COLLATE NOCASE, model COLLATE NOCASE, year_from, id");
  nlohmann::json out = nlohmann::json::array();
  while (q.step()) out.push_back({{"id", id_text(q.get_int("id"))}, {"label", label_of(q)}});
  return out;
}

// An unknown vehicle and one without active parts both give an empty array, so the caller has to
// tell them apart beforehand.
nlohmann::json vehicle_parts_json(db::Connection& db, std::int64_t vehicle_id) {
  db::Statement q(
      db,
      "SELECT v.id AS variant_id, p.name AS product_name, v.name AS name, v.sku AS sku,"
      " v.display_price AS display_price FROM fitments f JOIN variants v ON v.id = f.variant_id"
      " JOIN products p ON p.id = v.product_id WHERE f.vehicle_id = ? AND v.is_active = 1 AND p.is_active = 1"
      " ORDER BY p.name COLLATE NOCASE, v.id");
  q.bind(1, vehicle_id);
  nlohmann::json out = nlohmann::json::array();
  while (q.step())
    out.push_back({{"variant_id", id_text(q.get_int("variant_id"))},
                   {"product_name", q.get_text("product_name")},
                   {"name", q.get_text("name")},
                   {"sku", text_or_null(q.get_optional_text("sku"))},
                   {"display_price", q.get_money("display_price").to_string()}});
  return out;
}

// There is no filter on is_active here: a fitment to an inactive vehicle is still listed, with its
// label.
nlohmann::json fitments_json(db::Connection& db, std::int64_t variant_id) {
  db::Statement q(
      db, std::string("SELECT f.id AS id, f.vehicle_id AS vehicle_id, f.note AS note, ") + kVehicleLabel +
              " FROM fitments f JOIN vehicles ON vehicles.id = f.vehicle_id WHERE f.variant_id = ? ORDER BY f.id");
  q.bind(1, variant_id);
  nlohmann::json out = nlohmann::json::array();
  while (q.step())
    out.push_back({{"id", id_text(q.get_int("id"))},
                   {"vehicle_id", id_text(q.get_int("vehicle_id"))},
                   {"note", text_or_null(q.get_optional_text("note"))},
                   {"vehicle_label", label_of(q)}});
  return out;
}

// Matching both ids keeps a fitment from being reached through a variant it does not belong to.
bool is_fitment_of(db::Connection& db, std::int64_t fitment_id, std::int64_t variant_id) {
  db::Statement q(db, "SELECT 1 FROM fitments WHERE id = ? AND variant_id = ?");
  q.bind_all(fitment_id, variant_id);
  return q.step();
}

// Deletes by fitment id alone; remove_fitment checks the owning variant with is_fitment_of before
// calling it.
void delete_fitment_row(db::Connection& db, std::int64_t fitment_id) {
  db::Statement(db, "DELETE FROM fitments WHERE id = ?").bind(1, fitment_id).run();
}

}  // namespace zelko::catalogue::vehicles
