#pragma once

#include "http/router.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace zelko::notifications {

// 1500000 → "1 500 000": French digit groups for the alert texts (whole GNF).
std::string group_digits(std::int64_t units);

// /notifications: the alerts computed from the data that exist. Each family that brings a source
// of alerts (stock levels, order credit...) adds its kind to the list built here.
std::vector<http::Route> routes();

}  // namespace zelko::notifications
