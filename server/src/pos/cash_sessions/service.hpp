#pragma once

// Opening and closing a cashier's session, and its Z report.

#include "core/money.hpp"
#include "core/result.hpp"
#include "db/database.hpp"
#include "pos/cash_sessions/records.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace zelko::pos {

Result<SessionRow> open_session(db::Connection& db, std::int64_t store_id, std::int64_t user_id, Money opening_float);
// The Z report as it stands; a closed session answers the one frozen at its closing.
nlohmann::json z_report(db::Connection& db, const SessionRow& session);
// The sales still open that hold payments booked into the session: closing leaves their money out of
// the checked-out figures (the report lists it apart).
nlohmann::json open_paid_sales_json(db::Connection& db, const SessionRow& session);
// Freezes the Z report with the cash counted, and answers it.
Result<nlohmann::json> close_session(db::Connection& db, const SessionRow& session, Money counted_cash,
                                     const std::optional<std::string>& notes);

}  // namespace zelko::pos
