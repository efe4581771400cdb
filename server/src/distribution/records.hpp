#pragma once

#include "core/money.hpp"
#include "db/database.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelko::distribution {

struct OrderInvoiceRow {
  std::int64_t id = 0;
  std::string number;
  std::string kind;
  std::int64_t order_id = 0;
  std::optional<std::string> order_reference;
  std::string issued_at;
  std::optional<std::string> due_date;
  Money total_amount;
  Money outstanding;
};

// The invoices and credit notes of the customer's orders, newest first.
std::vector<OrderInvoiceRow> customer_invoices(db::Connection& db, std::int64_t customer_id);

}  // namespace zelko::distribution
