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
  std::optional<Money> counted_cash;
};

std::optional<SessionRow> load_session(db::Connection& db, std::int64_t id);
std::optional<SessionRow> current_session_of(db::Connection& db, std::int64_t user_id);
std::int64_t insert_session(db::Connection& db, std::int64_t store_id, std::int64_t user_id, Money opening_float,
                            const std::string& now);
void close_session_row(db::Connection& db, std::int64_t id, Money counted_cash, const std::optional<std::string>& notes,
                       const std::string& final_report, const std::string& now);

// The checked-out sales of the session, the articles of their lines (a weighed line counts as one),
// and the payments booked into the session on them. `after_close`: only the sales booked into it
// once it was closed (offline sales uploaded late), otherwise only the others.
std::vector<ZSale> session_sales(db::Connection& db, std::int64_t session_id, bool after_close = false);
QuantityTotal session_items_sold(db::Connection& db, std::int64_t session_id, bool after_close = false);
std::vector<ZPayment> session_payments(db::Connection& db, std::int64_t session_id, bool after_close = false);
// Payments booked into the session on sales still open.
std::vector<ZPayment> session_open_sale_payments(db::Connection& db, std::int64_t session_id);
// What left the treasury during the session: refunds, cash returns and the rest.
std::vector<ZOut> session_paid_back(db::Connection& db, std::int64_t session_id);

// A sale still open that holds payments booked into the session.
struct OpenPaidSale {
  std::int64_t id = 0;
  std::string created_at;
  Money total;
  Money paid;
};
std::vector<OpenPaidSale> open_sales_with_payments(db::Connection& db, std::int64_t session_id);

}  // namespace zelko::pos
