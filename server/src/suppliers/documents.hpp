#pragma once

// The supplier documents as A4 PDF bytes: purchase order, receipt voucher, statement, debt
// acknowledgment and payment voucher. Each gives nothing when its record may not be printed.

#include "db/database.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace zelko::suppliers {

// Not for a cancelled order.
std::optional<std::string> purchase_order_pdf(db::Connection& db, std::int64_t order_id);
// Once goods were received.
std::optional<std::string> receipt_voucher_pdf(db::Connection& db, std::int64_t order_id);
std::optional<std::string> statement_pdf(db::Connection& db, std::int64_t supplier_id);
// Not for a cancelled invoice.
std::optional<std::string> debt_acknowledgment_pdf(db::Connection& db, std::int64_t invoice_id);
std::optional<std::string> payment_voucher_pdf(db::Connection& db, std::int64_t payment_id);

}  // namespace zelko::suppliers
