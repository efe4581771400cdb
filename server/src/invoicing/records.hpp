#pragma once

// The rows of the documents: what an invoicing document adds to its sale, the counters of numbered
// documents and the delivery notes.

#include "core/money.hpp"
#include "db/database.hpp"
#include "invoicing/rules.hpp"
#include "pos/records.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelko::invoicing {

struct DocumentRow {
  pos::SaleId id = 0;
  std::optional<std::string> proforma_number;
  bool vat_applicable = true;
  std::int64_t vat_rate = 0;  // hundredths of a per cent
  Money vat_amount;
  std::optional<std::int64_t> payer_customer_id;
  std::optional<std::int64_t> project_id;
  std::optional<std::int64_t> introducer_employee_id;
  std::optional<std::int64_t> introducer_third_party_id;
  std::optional<std::int64_t> commission_rate_pct;  // hundredths of a per cent
  std::optional<Money> commission_fixed;
  std::optional<DiscountType> discount_type;
  std::int64_t discount_value = 0;
  std::optional<std::string> settlement;
  std::optional<std::int64_t> converted_to_order_id;
  std::optional<std::string> proforma_token;
  std::optional<std::string> invoice_token;
};

// The document of a sale; none for a sale of the register.
std::optional<DocumentRow> load_document(db::Connection& db, pos::SaleId id);
// Marks the sale as a document and writes every column of the row.
void write_document(db::Connection& db, const DocumentRow& row);
// Every document with its sale's parts and what it still owes, newest first, read together: a few
// statements for the whole list, none per document.
struct ListedDocument {
  pos::SaleRow sale;
  DocumentRow doc;
  pos::SaleParts parts;
  Money outstanding;
};
std::vector<ListedDocument> list_documents(db::Connection& db);

// The next number of a prefix's UTC year, counted in the caller's transaction: 1 for a new year.
std::int64_t next_sequence(db::Connection& db, const std::string& prefix, int year);

// What the sale still owes on its customer's credit account: its charges less what came back on it.
Money outstanding(db::Connection& db, pos::SaleId id);

struct FiscalFacts {
  bool vat_enabled = false;
  std::int64_t vat_rate = 0;  // hundredths of a per cent
};
FiscalFacts fiscal_facts(db::Connection& db);

bool employee_exists(db::Connection& db, std::int64_t id);
bool third_party_exists(db::Connection& db, std::int64_t id);

struct NoteLine {
  std::int64_t sale_item_id = 0;
  Quantity quantity;
};
void insert_delivery_note(db::Connection& db, const std::string& number, pos::SaleId sale_id, std::int64_t store_id,
                          std::optional<std::int64_t> user, const std::string& now, const std::vector<NoteLine>& lines);
std::vector<std::string> delivery_note_numbers(db::Connection& db, pos::SaleId sale_id);

}  // namespace zelko::invoicing
