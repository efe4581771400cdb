#pragma once

// The A4 documents of customer orders: the quote (or purchase order once confirmed), an invoice or a
// credit note, and a delivery note.

#include "db/database.hpp"
#include "distribution/records.hpp"

#include <string>

namespace zelko::distribution {

std::string quote_pdf(db::Connection& db, const OrderRow& order);
std::string invoice_pdf(db::Connection& db, const InvoiceRow& invoice);
std::string delivery_note_pdf(db::Connection& db, const DeliveryRow& note);

}  // namespace zelko::distribution
