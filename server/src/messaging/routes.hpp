#pragma once

#include "http/router.hpp"

#include <vector>

namespace zelko::messaging {

// /messaging/whatsapp: documents sent to the person they concern.
std::vector<http::Route> routes();

}  // namespace zelko::messaging
