#pragma once

// What a paid sale prints: the ticket (structured and as fixed-width text) and the A4 invoice.

#include "db/database.hpp"
#include "pos/records.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace zelko::pos {

// {data: ReceiptTicket, text}.
nlohmann::json receipt_json(db::Connection& db, const SaleRow& sale);
// The invoice as PDF bytes (A4, French).
std::string invoice_pdf(db::Connection& db, const SaleRow& sale);

// What a document of the back office adds to the register's invoice, drawn by the same code.
struct InvoiceLayout {
  std::string title = "FACTURE";
  std::optional<std::string> number;     // none: the sale's invoice or receipt number
  std::vector<std::string> party_lines;  // under the customer: who pays, the sub-account
  std::optional<Money> vat;              // the VAT counted in the total
  std::string vat_rate;                  // "18"
  bool vat_exempt = false;
  bool payments = true;
  std::optional<std::string> verification_url;  // printed with its QR code
};
std::string invoice_pdf(db::Connection& db, const SaleRow& sale, const InvoiceLayout& layout);

// A credit note for goods taken back: its number, value and the lines returned.
struct CreditNoteDoc {
  struct Line {
    std::string label;
    Quantity quantity;
    Money unit_price;
  };
  std::string number;
  Money total;
  std::optional<std::string> reason;
  std::string refund_mode;
  std::string created_at;
  std::vector<Line> lines;
};
std::string credit_note_pdf(db::Connection& db, const SaleRow& sale, const CreditNoteDoc& doc);

}  // namespace zelko::pos
