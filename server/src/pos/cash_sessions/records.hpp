#pragma once

// Cash sessions and what their Z report counts.

#include "core/money.hpp"
#include "db/database.hpp"
#include "pos/rules.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelko::pos {

struct SessionRow {
  std::int64_t id = 0;
  std::int64_t store_id = 0;
  std::int64_t user_id = 0;
  std::string opened_at;
  Money opening_float;
  bool closed = false;
  std::optional<std::string> final_report;
};

std::optional<SessionRow> load_session(db::Connection& db, std::int64_t id);
std::optional<SessionRow> current_session_of(db::Connection& db, std::int64_t user_id);
std::int64_t insert_session(db::Connection& db, std::int64_t store_id, std::int64_t user_id, Money opening_float,
                            const std::string& now);
void close_session_row(db::Connection& db, std::int64_t id, Money counted_cash, const std::optional<std::string>& notes,
                       const std::string& final_report, const std::string& now);

// The checked-out sales of the session, the quantities of their lines, its payments one by one, and the
// cash paid out of the drawer meanwhile (entries out of the account that collects cash).
std::vector<ZSale> session_sales(db::Connection& db, std::int64_t session_id);
QuantityTotal session_items_sold(db::Connection& db, std::int64_t session_id);
std::vector<ZPayment> session_payments(db::Connection& db, std::int64_t session_id);
MoneyTotal session_cash_paid_out(db::Connection& db, std::int64_t session_id);

}  // namespace zelko::pos
