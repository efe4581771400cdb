#pragma once

#include "db/migrations.hpp"
#include "http/router.hpp"

#include <vector>

namespace zelko::messaging {

// /messaging: the WhatsApp settings, the send log, a text to a customer, and the documents sent
// to the person they concern (/messaging/whatsapp/...).
std::vector<http::Route> routes();
std::vector<db::Migration> migrations();

}  // namespace zelko::messaging
