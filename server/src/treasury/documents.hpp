#pragma once

// The treasury's PDFs: the receipt of a ledger entry and the statement of a third party, and the
// receipt's page that the other families' receipts share.

#include "db/database.hpp"
#include "treasury/records.hpp"
#include "treasury/third_parties/records.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace zelko::treasury {

// The French label of a piece type ("Vente", "Virement"...).
std::string_view piece_label(PieceType piece);
std::string receipt_pdf(db::Connection& db, const EntryRow& entry);
// A one-page receipt: the company beside the heading, number and date, then labelled rows.
struct ReceiptRow {
  std::string label, value;
};
std::string receipt_document(db::Connection& db, const std::string& heading, const std::string& number,
                             const std::string& date, const std::vector<ReceiptRow>& rows);
std::string statement_pdf(db::Connection& db, const PartyRow& party);
// The company's name as its documents print it.
std::string company_name(db::Connection& db);

}  // namespace zelko::treasury
