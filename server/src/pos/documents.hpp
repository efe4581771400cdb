#pragma once

// What a paid sale prints: the ticket (structured and as fixed-width text) and the A4 invoice.

#include "db/database.hpp"
#include "pos/records.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace zelko::pos {

// {data: ReceiptTicket, text}.
nlohmann::json receipt_json(db::Connection& db, const SaleRow& sale);
// The invoice as PDF bytes (A4, French).
std::string invoice_pdf(db::Connection& db, const SaleRow& sale);

}  // namespace zelko::pos
