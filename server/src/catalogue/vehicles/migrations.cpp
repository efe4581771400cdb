#include "catalogue/vehicles/routes.hpp"

namespace zelko::catalogue::vehicles {

// Append only: a migration that has run is never edited. Versions are shared by every family and
// applied in order (see db/migrations.hpp). Versions 4 and 8 were written for the whole catalogue
// before it was split: each family holds its part of them, under the same number.
std::vector<db::Migration> migrations() {
  return {
      {8, "vehicles and fitments", R"sql(
      CREATE TABLE vehicles (
        id         INTEGER PRIMARY KEY,
        make       TEXT NOT NULL CHECK (make <> ''),
        model      TEXT NOT NULL CHECK (model <> ''),
        year_from  INTEGER,
        year_to    INTEGER,
        trim       TEXT,
        is_active  INTEGER NOT NULL DEFAULT 1
      ) STRICT;
      CREATE TABLE fitments (
        id          INTEGER PRIMARY KEY,
        variant_id  INTEGER NOT NULL REFERENCES variants(id) ON DELETE CASCADE,
        vehicle_id  INTEGER NOT NULL REFERENCES vehicles(id),
        note        TEXT,
        UNIQUE (variant_id, vehicle_id)
      ) STRICT;
      CREATE INDEX fitments_vehicle ON fitments(vehicle_id);
    )sql"},
  };
}

}  // namespace zelko::catalogue::vehicles
