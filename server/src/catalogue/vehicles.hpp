#pragma once

// The vehicle register's rows, written by the fitment card and the fitment import (records.cpp).

#include "db/database.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace zelko::catalogue {

struct VehicleFields {
  std::string make, model;
  std::optional<std::int64_t> year_from, year_to;
  std::optional<std::string> trim;
};
std::int64_t insert_vehicle(db::Connection& db, const VehicleFields& v);
// The active vehicle of that make, model, years and trim (case aside), when there is one.
std::optional<std::int64_t> find_vehicle(db::Connection& db, const VehicleFields& v);

}  // namespace zelko::catalogue
