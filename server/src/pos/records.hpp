#pragma once

// The sale's rows ↔ JSON and the statements on the sales table that several sub-families share.

#include "core/money.hpp"
#include "core/result.hpp"
#include "db/database.hpp"
#include "pos/kinds.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace zelko::pos {

using SaleId = std::int64_t;

struct SaleRow {
  SaleId id = 0;
  std::int64_t store_id = 0;
  SaleChannel channel = SaleChannel::PosCashier;
  SaleStatus status = SaleStatus::Draft;
  std::optional<std::string> receipt_number;
  std::optional<std::string> invoice_number;
  std::optional<std::int64_t> customer_id;
  std::string pricing_mode;
  std::int64_t customer_rate = 0;
  std::optional<Money> manual_discount;
  Money subtotal, discount, total, paid;
  StockMode stock_mode = StockMode::AtCheckout;
  std::int64_t loyalty_points_earned = 0;
  std::optional<std::int64_t> cash_session_id;
  std::string created_at;
  std::optional<std::string> paid_at;
  bool is_opening = false;  // made before go-live, entered by the history takeover for the record
  Money balance_due() const { return total.less_floor_zero(paid); }
};

struct ItemRow {
  std::int64_t id = 0;
  std::optional<std::int64_t> variant_id;
  std::optional<std::int64_t> packaging_id;
  Quantity packaging_factor = Quantity::from_units(1);
  std::string label;
  Quantity quantity;
  Money unit_price, unit_display_price, floor_price, line_total;
  bool is_misc = false;
  bool negotiated = false;
  Quantity delivered;
  Quantity returned;
  std::optional<std::int64_t> expense_category_id;
  std::optional<Money> expense_amount;
  std::optional<std::int64_t> expense_account_id;
  std::optional<std::string> expense_note;
};

struct PaymentRow {
  std::int64_t id = 0;
  PaymentMethod method = PaymentMethod::Cash;
  Money amount;
  Money change;
  std::string status;
  std::optional<std::string> external_reference;
  std::optional<std::int64_t> treasury_account_id;
  std::optional<std::int64_t> credit_note_id;
};

// The columns of a sale, of its lines and of its payments, for statements that read many of them; a row
// of each is read by name with read_sale, read_item and read_payment.
extern const char* const kSaleColumns;
extern const char* const kItemColumns;
extern const char* const kPaymentColumns;
SaleRow read_sale(const db::Statement& q);
ItemRow read_item(const db::Statement& q);
PaymentRow read_payment(const db::Statement& q);

// 404 "Vente introuvable." for an unknown id (or an id that is not a number).
Result<SaleRow> load_sale(db::Connection& db, const std::string& id_text);
Result<SaleRow> load_sale(db::Connection& db, SaleId id);
std::vector<ItemRow> load_items(db::Connection& db, SaleId sale_id);
std::vector<PaymentRow> load_payments(db::Connection& db, SaleId sale_id);

// Recomputes subtotal, discount, total and paid from the lines and payments, and writes them. Refused
// (nothing written) when a total does not fit or would fall below 0.
Status update_totals(db::Connection& db, SaleId sale_id);

// What a sale's record shows besides its own row: read by sale_json(db, sale) for one sale, or for
// many sales at once by a list that reads them together.
struct SaleParts {
  std::optional<std::string> customer_name;
  std::optional<std::int64_t> customer_loyalty_points;
  std::vector<ItemRow> items;
  std::vector<PaymentRow> payments;
  MoneyTotal returned_amount;  // what its returns credited
};
nlohmann::json sale_json(const SaleRow& sale, const SaleParts& parts);
nlohmann::json sale_json(db::Connection& db, const SaleRow& sale);
nlohmann::json sale_json(db::Connection& db, SaleId sale_id);
// The same record written straight as JSON text, for a reply ("{}" for a sale that is not there).
std::string sale_json_text(const SaleRow& sale, const SaleParts& parts);
std::string sale_json_text(db::Connection& db, SaleId sale_id);
// Those records as one JSON array.
std::string sales_json_text(db::Connection& db, const std::vector<SaleId>& ids);

// The register's sales (every channel but the web shop's), or the web shop's orders, newest first.
struct SaleQuery {
  bool online = false;
  std::optional<std::int64_t> store_id;
  std::optional<std::string> status;
  std::optional<std::string> date_from;  // AAAA-MM-JJ, inclusive
  std::optional<std::string> date_to;    // inclusive
  std::int64_t limit = 200;
};
std::vector<SaleId> find_sales(db::Connection& db, const SaleQuery& query);

SaleId insert_sale(db::Connection& db, std::int64_t store_id, SaleChannel channel, std::optional<std::int64_t> user,
                   const std::string& now);
// A web-shop order, awaiting payment, with the receipt number it goes by from the start.
SaleId insert_online_order(db::Connection& db, std::int64_t store_id, std::optional<std::int64_t> customer_id,
                           const std::string& receipt_number, const std::string& now);
// A new sale of the same store, channel and customer terms, made from `origin` (an exchange).
SaleId insert_sale_from(db::Connection& db, SaleId origin, std::optional<std::int64_t> user, const std::string& now);

// A counter sale made before go-live, for the record: paid (its total as paid amount, with no payment),
// outside any cash session, at `created_at`.
SaleId insert_opening_sale(db::Connection& db, std::int64_t store_id, std::optional<std::int64_t> customer_id,
                           Money total, std::optional<std::int64_t> user, const std::string& created_at);
// One of its lines, handed over whole.
void insert_opening_line(db::Connection& db, SaleId sale_id, std::int64_t variant_id, const std::string& label,
                         Quantity quantity, Money unit_price, Money line_total);
// The sales entered as made before go-live, oldest first.
std::vector<SaleRow> opening_sales(db::Connection& db);

void set_status(db::Connection& db, SaleId id, SaleStatus status);
// Cancelled or refunded: the sale is closed at `now`.
void close_sale(db::Connection& db, SaleId id, SaleStatus status, const std::string& now,
                const std::optional<std::string>& refund_reason = std::nullopt);
void set_manual_discount(db::Connection& db, SaleId id, Money amount);
void set_sale_customer(db::Connection& db, SaleId id, std::optional<std::int64_t> customer_id,
                       const std::string& pricing_mode, std::int64_t rate);
void set_invoice_number(db::Connection& db, SaleId id, const std::string& number);
// The token of the sale's ticket or invoice on the verification page, given at checkout.
std::optional<std::string> verification_token(db::Connection& db, SaleId id);
void set_verification_token(db::Connection& db, SaleId id, const std::string& token);
// Another sale already carries this invoice number.
bool invoice_number_taken(db::Connection& db, const std::string& number, SaleId other_than);

// The checkout's writes: the receipt number, how the stock leaves, the points, the session.
void mark_paid(db::Connection& db, SaleId id, const std::string& receipt_number, StockMode stock_mode,
               std::int64_t points, std::optional<std::int64_t> cash_session_id, const std::string& now);
// Checked out into a cash session that was already closed (an offline sale uploaded late).
void mark_booked_after_close(db::Connection& db, SaleId id);
// A web-shop order handed over: paid, its stock gone at once.
void mark_fulfilled(db::Connection& db, SaleId id, const std::string& now);

// Every line counted as handed over (`misc_only`: the free lines only, which hold no stock).
void deliver_all(db::Connection& db, SaleId id, bool misc_only = false);
void add_delivered(db::Connection& db, std::int64_t item_id, Quantity quantity);

// Who prints a document: the business and the store.
struct DocumentHeader {
  std::string business, legal_name, store, address, phone;
};
DocumentHeader document_header(db::Connection& db, std::int64_t store_id);
std::optional<std::string> customer_full_name(db::Connection& db, std::int64_t customer_id);

// Whose account a credit payment of the sale charges: the payer when another customer pays, and the
// billed customer's sub-account when that customer pays.
struct CreditParty {
  std::optional<std::int64_t> customer_id;
  std::optional<std::int64_t> project_id;
};
CreditParty credit_party(db::Connection& db, SaleId id);

// The caller's open cash session, if any.
std::optional<std::int64_t> open_session_of(db::Connection& db, std::int64_t user_id);

}  // namespace zelko::pos
