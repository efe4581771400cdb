#pragma once

// Home deliveries of a paid sale or of an open web-shop order: created pending with the goods they
// carry, assigned to a courier, dispatched (the goods leave the store), then delivered (the courier's
// bonus) or failed (the goods come back), or cancelled before they leave.

#include "core/result.hpp"
#include "db/database.hpp"
#include "delivery/records.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace zelko::delivery {

Result<std::int64_t> create(db::Connection& db, const nlohmann::json& body, std::optional<std::int64_t> user,
                            const std::string& now);
Status assign(db::Connection& db, std::int64_t id, const nlohmann::json& body);
Status dispatch(db::Connection& db, std::int64_t id, std::optional<std::int64_t> user, const std::string& now);
Status delivered(db::Connection& db, std::int64_t id, const std::string& now);
Status fail(db::Connection& db, std::int64_t id, const nlohmann::json& body, std::optional<std::int64_t> user,
            const std::string& now);
Status cancel(db::Connection& db, std::int64_t id, const std::string& now);

Result<DeliveryRow> find_delivery(db::Connection& db, std::string_view id_text);
nlohmann::json delivery_json(const DeliveryRow& d, const std::vector<LineRow>& lines);
std::string note_pdf(db::Connection& db, const DeliveryRow& d);

}  // namespace zelko::delivery
