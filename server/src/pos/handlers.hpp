#pragma once

// What the handlers of the register's sub-families share: the caller and their permissions, the
// sale named by the path, and the body's fields as the register sends them.

#include "core/result.hpp"
#include "http/router.hpp"
#include "pos/records.hpp"
#include "pos/sale_state.hpp"
#include "pos/service.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace zelko::pos {

// The signed-in caller, none on a public call.
std::optional<std::int64_t> caller(const http::Request& req);
bool has_permission(const http::Request& req, std::string_view name);
Status require_object(const http::Request& req);

// The sale named by the path's "id", before its body is read: an unknown sale answers 404 whatever it sent.
Result<SaleRow> path_sale(http::Request& req);
// The same, still open (409 otherwise).
Result<SaleRow> open_path_sale(http::Request& req);
// The sale as the register reads it.
Result<http::Reply> sale_reply(http::Request& req, const Result<SaleRow>& sale, int status = 200);
// The same from the rows the call wrote.
Result<http::Reply> sale_reply(http::Request& req, Result<SaleState> state, int status = 200);

// An optional id field: absent, null or "" gives no id; anything else must be an id.
Result<std::optional<std::int64_t>> optional_id(const nlohmann::json& body, const char* name, const char* message);
// A quantity above 0, with at most three decimals.
Result<Quantity> quantity_field(const nlohmann::json& body, const char* name);
// An amount with at most two decimals; `missing` when absent, null or "".
Result<Money> money_field(const nlohmann::json& body, const char* name, const char* missing);

}  // namespace zelko::pos
