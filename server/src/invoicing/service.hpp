#pragma once

// Proformas and invoices of the back office. A document is a sale of the register: its lines,
// payments, checkout, stock and ledger go through the register's own functions.

#include "core/money.hpp"
#include "core/result.hpp"
#include "db/database.hpp"
#include "invoicing/records.hpp"
#include "invoicing/rules.hpp"
#include "pos/kinds.hpp"
#include "pos/records.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelko::invoicing {

struct LineInput {
  std::optional<std::int64_t> variant_id;  // none: a free line
  std::string label;
  Quantity quantity;
  std::optional<Money> unit_price;  // none on a catalogue line: the quote
  std::optional<std::int64_t> expense_category_id;
  std::optional<Money> expense_amount;
  std::optional<std::int64_t> expense_account_id;
  std::optional<std::string> expense_note;
};

struct DiscountInput {
  DiscountType type = DiscountType::Percent;
  std::int64_t value = 0;  // hundredths
  std::optional<std::string> manager_pin;
  std::optional<std::string> reason;
};

struct IntroducerInput {
  std::optional<std::int64_t> third_party_id;
  std::optional<std::int64_t> employee_id;
  std::optional<std::int64_t> rate_pct;  // hundredths of a per cent
  std::optional<Money> fixed_amount;
};

struct PaymentInput {
  pos::PaymentMethod method = pos::PaymentMethod::Cash;
  Money amount;
};

// How an invoice is settled and handed over when it is issued.
struct IssueInput {
  bool on_credit = false;
  std::vector<PaymentInput> payments;
  bool delivered = true;
};

struct DocumentInput {
  std::int64_t store_id = 0;
  std::vector<LineInput> lines;
  std::optional<std::int64_t> customer_id;
  std::optional<std::int64_t> payer_customer_id;
  std::optional<std::int64_t> project_id;
  std::optional<IntroducerInput> introducer;
  bool invoice = false;  // a direct invoice, issued at once
  bool vat_applicable = true;
  std::string pricing_mode = "retail";
  std::optional<DiscountInput> discount;
  IssueInput issue;
};

// The body of a new document (`is_new`) or of a proforma's edit; shapes only (400).
Result<DocumentInput> read_document(const nlohmann::json& body, bool is_new);
Result<IssueInput> read_issue(const nlohmann::json& body);
Result<std::optional<IntroducerInput>> read_introducer(const nlohmann::json& value);

// The document of a path's id: 404 for an unknown id or a sale of the register.
Result<DocumentRow> find_document(db::Connection& db, const std::string& id_text);

// A discount above 0 whose PIN was not checked yet needs one: a changed one on an edit.
bool discount_needs_pin(db::Connection& db, std::optional<pos::SaleId> edited, const DiscountInput& discount);

// A new proforma ("PF-" number) or a direct invoice, issued at once ("FA-" number).
Result<pos::SaleId> create_document(db::Connection& db, const DocumentInput& input, std::optional<std::int64_t> user);
// An open proforma's lines, VAT choice, pricing mode, customer and discount.
Status update_proforma(db::Connection& db, pos::SaleId id, const DocumentInput& input);
// An open proforma's billed customer, payer and sub-account.
Status set_parties(db::Connection& db, pos::SaleId id, std::optional<std::int64_t> customer,
                   std::optional<std::int64_t> payer, std::optional<std::int64_t> project);
// The proforma becomes the invoice: answers its number.
Result<std::string> convert(db::Connection& db, pos::SaleId id, const IssueInput& issue,
                            std::optional<std::int64_t> user);
// An open proforma becomes "cancelled", its number and lines kept; once cancelled, again changes nothing.
Status cancel_proforma(db::Connection& db, pos::SaleId id);
// An open proforma's introducer, replaced; none clears it.
Status set_introducer(db::Connection& db, pos::SaleId id, const std::optional<IntroducerInput>& introducer);

// Goods of an issued invoice handed over at the counter: `whole` when the stock already left at
// issue (nothing to take out), else the quantities of some of its lines, each once.
struct HandOverLine {
  std::int64_t sale_item_id = 0;
  Quantity quantity;
};
struct HandOverInput {
  bool whole = true;
  std::vector<HandOverLine> lines;
};
Result<HandOverInput> read_hand_over(const nlohmann::json& body);
// Lines go through the register's hand-over (stock out, delivered quantities) and make one delivery note.
Status hand_over(db::Connection& db, pos::SaleId id, const HandOverInput& input, std::optional<std::int64_t> user);

// Every document, newest first, as the list reads it.
nlohmann::json documents_json(db::Connection& db, const std::string& verification_base);

// The proforma's or the invoice's PDF; 404 until that number exists.
Result<std::string> document_pdf(db::Connection& db, pos::SaleId id, bool invoice,
                                 const std::string& verification_base);

// The unit price the register would charge for a quantity of a variant in a pricing mode.
Result<Money> price_quote(db::Connection& db, std::int64_t variant_id, Quantity quantity, bool wholesale);

}  // namespace zelko::invoicing
