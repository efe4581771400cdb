#pragma once

// What the handlers of the sale calls and of the after-sale calls share: the caller, the instant,
// field errors, and a catalogue line as the register adds it.

#include "catalogue/pricing.hpp"
#include "core/result.hpp"
#include "db/database.hpp"
#include "http/router.hpp"
#include "pos/records.hpp"

#include <optional>
#include <string>

namespace zelko::pos {

std::string now_text();
// The signed-in caller, none on a public call.
std::optional<std::int64_t> caller(const http::Request& req);
Error field_error(const std::string& field, const std::string& message);
Status require_object(const http::Request& req);

// "Product — variant", the variant left out when it is the only "Standard" one, then " (packaging)".
std::string line_label(db::Connection& db, std::int64_t variant_id, std::optional<std::int64_t> packaging_id);
// The pricing request for a line of the sale, at wholesale prices when its customer buys so.
catalogue::LineRequest line_request(const SaleRow& sale, std::int64_t variant_id,
                                    std::optional<std::int64_t> packaging_id, Quantity quantity);

}  // namespace zelko::pos
