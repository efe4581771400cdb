#pragma once

#include "http/router.hpp"

#include <vector>

namespace zelko::notifications {

// /notifications: the alerts computed from the data that exist. Each family that brings a source
// of alerts (stock levels, order credit...) adds its kind to the list built here.
std::vector<http::Route> routes();

}  // namespace zelko::notifications
