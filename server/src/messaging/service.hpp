#pragma once

// What is sent by WhatsApp, and whether it can go: the document exists and names someone to send it to.

#include "core/result.hpp"
#include "db/database.hpp"

#include <cstdint>
#include <string_view>

namespace zelko::messaging {

enum class SendStatus { Simulated };
std::string_view code(SendStatus status);

// An issued invoice of a sale, sent to its customer: 404 for an unknown sale, 422 for a sale that
// is not an issued invoice or has no customer to send it to.
Result<SendStatus> send_sale_invoice(db::Connection& db, std::int64_t sale_id);

}  // namespace zelko::messaging
