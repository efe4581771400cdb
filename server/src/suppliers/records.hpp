#pragma once

// The rows of purchasing: suppliers, purchase orders and their lines, supplier invoices, the
// supplier ledger. A supplier's balance moves only through `append_entry`.

#include "core/money.hpp"
#include "core/result.hpp"
#include "db/database.hpp"
#include "suppliers/rules.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zelko::suppliers {

struct SupplierRow {
  std::int64_t id = 0;
  std::optional<std::string> code;
  std::string name;
  std::optional<std::string> phone, email, notes;
  bool is_active = true;
  std::string currency_code;
  int payment_terms_days = 0;
  Money balance;
};
bool supplier_exists(db::Connection& db, std::int64_t id);
std::optional<SupplierRow> load_supplier(db::Connection& db, std::int64_t id);
std::vector<SupplierRow> all_suppliers(db::Connection& db);
nlohmann::json supplier_json(const SupplierRow& s);

struct SupplierFields {
  std::optional<std::string> name;
  std::optional<std::optional<std::string>> phone, email, notes;
  std::optional<bool> is_active;
  std::optional<std::string> currency_code;
  std::optional<int> payment_terms_days;
};
std::int64_t insert_supplier(db::Connection& db, const SupplierFields& f, const std::string& now);
void update_supplier(db::Connection& db, std::int64_t id, const SupplierFields& f);
// Suppliers without a code, oldest first; and whether a code is taken.
std::vector<std::int64_t> suppliers_without_code(db::Connection& db);
bool code_taken(db::Connection& db, const std::string& code);
void set_code(db::Connection& db, std::int64_t id, const std::string& code);

struct ItemRow {
  std::int64_t id = 0;
  std::optional<std::int64_t> variant_id;
  std::string label;
  Quantity quantity, received_qty;
  Money unit_cost, line_total;  // in the order's currency
  std::optional<std::string> line_note;
  bool billed = false;
};
struct OrderRow {
  std::int64_t id = 0;
  std::string reference;
  std::int64_t supplier_id = 0, store_id = 0;
  std::optional<std::string> expected_date, supplier_reference;
  std::optional<int> payment_terms_days;
  std::string currency_code;
  std::optional<Rate> fx_rate;
  Money total_amount;  // GNF
  OrderStatus status = OrderStatus::Draft;
  std::optional<std::string> note, sent_at, received_at, delivery_note_ref;
  std::string created_at;
  std::vector<ItemRow> items;
};
std::optional<OrderRow> load_order(db::Connection& db, std::int64_t id);
std::vector<OrderRow> orders(db::Connection& db, std::optional<std::int64_t> supplier_id);
nlohmann::json order_json(const OrderRow& o);

struct OrderHeader {
  std::int64_t supplier_id = 0, store_id = 0;
  std::optional<std::string> expected_date, supplier_reference;
  std::optional<int> payment_terms_days;
  std::string currency_code = "GNF";
  std::optional<Rate> fx_rate;
  Money total_amount;
  bool is_opening = false;  // open at go-live, entered by the history takeover
};
std::int64_t insert_order(db::Connection& db, const std::string& reference, const OrderHeader& h,
                          std::optional<std::int64_t> user, const std::string& now);
void update_order(db::Connection& db, std::int64_t id, const OrderHeader& h);
void replace_items(db::Connection& db, std::int64_t order_id, const std::vector<StoredLine>& lines);
void set_order_status(db::Connection& db, std::int64_t id, OrderStatus status);
void mark_sent(db::Connection& db, std::int64_t id, const std::optional<std::string>& supplier_reference,
               const std::optional<std::string>& note, const std::string& now);
void record_reception(db::Connection& db, std::int64_t id, OrderStatus status, const std::string& received_at,
                      const std::optional<std::string>& delivery_note_ref);
void set_received(db::Connection& db, std::int64_t item_id, Quantity received);
void mark_billed(db::Connection& db, std::int64_t item_id);
// What open orders of the store still expect of the variant.
Quantity still_to_receive(db::Connection& db, std::int64_t store_id, std::int64_t variant_id);

struct InvoiceRow {
  std::int64_t id = 0, supplier_id = 0;
  std::optional<std::string> number;
  std::string invoice_date;
  std::optional<std::string> due_date;
  Money amount, paid_amount;
  InvoiceStatus status = InvoiceStatus::Open;
  std::string currency_code;
  std::optional<Money> fx_amount;
  std::optional<Rate> fx_rate;
  Money paid_fx;
  std::optional<std::int64_t> order_id;
  std::optional<std::string> note;
};
struct NewInvoice {
  std::int64_t supplier_id = 0;
  std::optional<std::string> number;
  std::string invoice_date;
  std::optional<std::string> due_date;
  Money amount;
  std::string currency_code = "GNF";
  std::optional<Money> fx_amount;
  std::optional<Rate> fx_rate;
  std::optional<std::int64_t> order_id;
  std::optional<std::string> note;
  bool is_opening = false;  // open at go-live, entered by the history takeover
};
bool invoice_number_used(db::Connection& db, std::int64_t supplier_id, const std::string& number);
std::int64_t insert_invoice(db::Connection& db, const NewInvoice& invoice, const std::string& now);
std::optional<InvoiceRow> load_invoice(db::Connection& db, std::int64_t id);
std::vector<InvoiceRow> invoices(db::Connection& db, std::optional<std::int64_t> supplier_id);
void set_invoice_status(db::Connection& db, std::int64_t id, InvoiceStatus status);
nlohmann::json invoice_json(const InvoiceRow& i);
// The invoices and the orders (without their lines) entered as open at go-live, oldest first.
std::vector<InvoiceRow> opening_invoices(db::Connection& db);
std::vector<OrderRow> opening_orders(db::Connection& db);

struct LedgerRow {
  std::int64_t id = 0;
  std::string entry_date;
  EntryType type = EntryType::Invoice;
  Money amount, balance_after;
  std::optional<std::string> note;
};
// Adds `delta` (GNF, signed: a debt is positive) to the supplier's balance and records the entry of
// size |delta|. Refused when the balance would not fit.
Status append_entry(db::Connection& db, std::int64_t supplier_id, EntryType type, Money delta,
                    const std::string& entry_date, const std::optional<std::string>& note,
                    std::optional<std::int64_t> invoice_id, const std::string& now);
std::vector<LedgerRow> ledger(db::Connection& db, std::int64_t supplier_id);

}  // namespace zelko::suppliers

namespace zelko::suppliers {

struct VariantInfo {
  std::string label;  // product and variant, a variant named "Standard" left out
  Money cost_price;
};
std::optional<VariantInfo> variant_info(db::Connection& db, std::int64_t variant_id);

}  // namespace zelko::suppliers

namespace zelko::suppliers {

struct PaymentRow {
  std::int64_t id = 0, supplier_id = 0;
  std::string reference, request;
  Money amount;
  std::optional<std::string> method;
  std::optional<std::int64_t> account_id;
  std::string payment_date;
  std::optional<std::string> note, fx_currency;
  std::optional<Money> fx_amount;
  std::optional<Rate> fx_rate;
  Money exchange_result;
};
std::optional<PaymentRow> payment_by_key(db::Connection& db, const std::string& key);
std::optional<PaymentRow> load_payment(db::Connection& db, std::int64_t id);
std::vector<PaymentRow> payments(db::Connection& db, std::optional<std::int64_t> supplier_id);
std::int64_t insert_payment(db::Connection& db, const PaymentRow& p, const std::string& key,
                            std::optional<std::int64_t> user, const std::string& now);
// Open or partly paid invoices of the supplier in a currency, oldest first (date, then id).
std::vector<InvoiceRow> open_invoices(db::Connection& db, std::int64_t supplier_id, const std::string& currency);
void settle_invoice(db::Connection& db, std::int64_t invoice_id, Money paid, Money paid_fx, InvoiceStatus status);
void link_entry_to_payment(db::Connection& db, std::int64_t payment_id);

}  // namespace zelko::suppliers

namespace zelko::suppliers {

struct ForecastInput {
  std::int64_t store_id = 0, variant_id = 0;
  Quantity on_hand, sold, threshold, pending;
  std::optional<std::int64_t> supplier_id;  // of the latest reception, else of the latest restock naming one
};
// The figures of every level whose sales there since `since` (net of returns) and threshold exceed
// what it holds, with what open orders still bring and its preferred supplier; optionally of one
// store. In no order.
std::vector<ForecastInput> forecast_inputs(db::Connection& db, const std::string& since,
                                           std::optional<std::int64_t> store_id);
struct ForecastVariant {
  std::string label;
  Money cost_price;
  std::size_t rank = 0;  // place in the list's order: product name (case aside), then id
};
// The active ones among `variants`, by id.
std::map<std::int64_t, ForecastVariant> forecast_variants(db::Connection& db,
                                                          const std::vector<std::int64_t>& variants);

}  // namespace zelko::suppliers
