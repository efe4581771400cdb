#pragma once

// The rows of customer orders: orders, lines, delivery notes, invoices, payments and refunds; every
// statement of the family.

#include "core/money.hpp"
#include "db/database.hpp"
#include "distribution/kinds.hpp"
#include "invoicing/rules.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zelko::distribution {

struct OrderRow {
  std::int64_t id = 0;
  std::optional<std::string> reference;
  std::int64_t customer_id = 0;
  std::int64_t store_id = 0;
  OrderStatus status = OrderStatus::Quote;
  bool on_credit = false;
  Money subtotal;  // Σ lines before the discount
  std::optional<invoicing::DiscountType> discount_type;
  std::int64_t discount_value = 0;  // hundredths, as typed
  Money discount_amount;
  Money total_amount;  // net: subtotal − discount, VAT apart
  std::optional<std::int64_t> vat_rate;
  Money vat_amount;
  std::optional<std::string> due_date;
  std::string created_at;
  std::optional<std::string> confirmed_at;
  std::optional<std::string> legacy_invoice_number;
  std::optional<std::int64_t> proforma_id;
  std::optional<std::int64_t> created_by;
  // Written at creation only: an order open at go-live, entered by the history takeover, and its note.
  bool is_opening = false;
  std::optional<std::string> note;
  // The value of the order: its total with VAT, nothing once cancelled.
  Money value() const;
};

struct ItemRow {
  std::int64_t id = 0;
  std::int64_t order_id = 0;
  int position = 0;
  std::int64_t variant_id = 0;
  std::string label;
  Quantity quantity;  // base units
  Quantity delivered;
  std::optional<std::int64_t> packaging_id;
  std::optional<std::string> packaging_name;
  Quantity packaging_factor = Quantity::from_units(1);
  std::optional<std::string> base_unit;
  Money list_price;  // per packaging (or base unit), before the discount
  Money unit_price;  // per base unit, discount spread
  Money line_total;
  Quantity remaining() const { return quantity.less_floor_zero(delivered); }
};

struct InvoiceRow {
  std::int64_t id = 0;
  std::string number;
  InvoiceKind kind = InvoiceKind::Delivery;
  std::int64_t order_id = 0;
  std::string issued_at;
  std::optional<std::string> due_date;
  Money total_amount;  // with VAT; positive for a credit note too
  Money vat_amount;
  Money outstanding;
  std::optional<std::int64_t> credited_invoice_id;
};

struct DeliveryRow {
  std::int64_t id = 0;
  std::string number;
  std::int64_t order_id = 0;
  std::int64_t store_id = 0;
  std::string created_at;
  std::optional<std::int64_t> invoice_id;
  Money total_amount;  // net of the goods it carried, VAT apart
  std::optional<std::int64_t> employee_id;
  std::optional<std::int64_t> bonus_id;
  bool legacy_accounted = false;
};

struct DeliveryLineRow {
  std::int64_t item_id = 0;
  std::string label;
  Quantity quantity;
  Money amount;
};

struct PaymentRow {
  std::int64_t id = 0;
  std::int64_t order_id = 0;
  Money amount;
  std::optional<std::int64_t> account_id;
  std::optional<std::string> note;
  std::string payment_date;
  std::string idempotency_key;
  std::string request;
  std::optional<std::int64_t> user_id;
  std::string created_at;
};

struct RefundRow {
  std::int64_t id = 0;
  std::int64_t order_id = 0;
  Money amount;
  RefundMode mode = RefundMode::Cash;
  std::optional<std::int64_t> account_id;
  std::optional<std::string> note;
  std::string idempotency_key;
  std::string request;
  std::optional<std::int64_t> user_id;
  std::string created_at;
};

// Orders.
std::int64_t insert_order(db::Connection& db, const OrderRow& o);
void set_reference(db::Connection& db, std::int64_t id, const std::string& reference);
std::optional<OrderRow> load_order(db::Connection& db, std::int64_t id);
// Every order, newest first.
std::vector<OrderRow> all_orders(db::Connection& db);
// The orders entered as open at go-live, oldest first.
std::vector<OrderRow> opening_orders(db::Connection& db);
void set_status(db::Connection& db, std::int64_t id, OrderStatus status);
void confirm_order(db::Connection& db, std::int64_t id, std::optional<std::string> due_date, const std::string& now);
// The figures an adjustment changes.
void set_totals(db::Connection& db, const OrderRow& o);

// Lines.
std::int64_t insert_item(db::Connection& db, const ItemRow& item);
std::vector<ItemRow> items_of(db::Connection& db, std::int64_t order_id);
// Every line of every order with the level of its variant in its order's store.
// What the list needs of every line: its figures and the stock on hand in its order's store.
struct ItemFigures {
  std::int64_t order_id = 0;
  Quantity quantity, delivered;
  Money line_total;
  Quantity level;
};
std::vector<ItemFigures> all_item_figures(db::Connection& db);
void add_delivered(db::Connection& db, std::int64_t item_id, Quantity quantity);
void set_item_amounts(db::Connection& db, const ItemRow& item);

// Delivery notes of orders, in the one delivery-note table.
std::int64_t insert_delivery(db::Connection& db, const DeliveryRow& d, std::optional<std::int64_t> user);
void insert_delivery_line(db::Connection& db, std::int64_t delivery_id, std::int64_t item_id, Quantity quantity,
                          Money amount);
std::vector<DeliveryRow> deliveries_of(db::Connection& db, std::int64_t order_id);
std::optional<DeliveryRow> load_delivery(db::Connection& db, std::int64_t id);
std::vector<DeliveryLineRow> delivery_lines(db::Connection& db, std::int64_t delivery_id);
void set_delivery_total(db::Connection& db, std::int64_t delivery_id, Money total);
void set_delivery_invoice(db::Connection& db, std::int64_t delivery_id, std::int64_t invoice_id);
void set_delivery_bonus(db::Connection& db, std::int64_t delivery_id, std::optional<std::int64_t> employee_id,
                        std::optional<std::int64_t> bonus_id);
// Whether a bonus is still unpaid (not yet in a pay run); none for an unknown bonus.
std::optional<bool> bonus_unpaid(db::Connection& db, std::int64_t bonus_id);

// Invoices and credit notes.
std::int64_t insert_invoice(db::Connection& db, const InvoiceRow& i, std::optional<std::int64_t> credit_note_id);
std::vector<InvoiceRow> invoices_of(db::Connection& db, std::int64_t order_id);
std::optional<InvoiceRow> load_invoice(db::Connection& db, std::int64_t id);
void set_outstanding(db::Connection& db, std::int64_t invoice_id, Money outstanding);
// The invoices and credit notes of a customer's orders, newest first, with their order.
struct CustomerInvoice {
  InvoiceRow invoice;
  std::optional<std::string> order_reference;
  bool on_credit = false;
};
std::vector<CustomerInvoice> customer_invoices(db::Connection& db, std::int64_t customer_id);

// Payments and refunds.
std::optional<PaymentRow> payment_by_key(db::Connection& db, const std::string& key);
std::int64_t insert_payment(db::Connection& db, const PaymentRow& p);
std::vector<PaymentRow> payments_of(db::Connection& db, std::int64_t order_id);
std::optional<RefundRow> refund_by_key(db::Connection& db, const std::string& key);
std::int64_t insert_refund(db::Connection& db, const RefundRow& r);
std::optional<std::string> repayment_request(db::Connection& db, const std::string& key);
void insert_repayment_key(db::Connection& db, const std::string& key, std::int64_t customer_id,
                          const std::string& request, const std::string& now);

// What came in and went back per order: cash payments, repayments allocated to the order or its
// invoices, refunds. Keys are order ids; with `order_id`, that order only.
struct Paid {
  MoneyTotal cash;
  MoneyTotal allocated;
  MoneyTotal refunded;
  Money net() const;  // cash + allocated − refunded
};
std::map<std::int64_t, Paid> paid_by_order(db::Connection& db, std::optional<std::int64_t> order_id);

// Names for the lists: customers and stores by id.
std::map<std::int64_t, std::string> customer_names(db::Connection& db);
std::map<std::int64_t, std::string> store_names(db::Connection& db);

// The company's settings the orders follow.
struct Settings {
  InvoicingMode invoicing = InvoicingMode::PerDelivery;
  Money distribution_bonus_rate;  // GNF per base unit delivered
  Money delivery_bonus_rate;      // GNF per article handed over at home
  int recruiter_multiplier_halves = 4;
};
Settings settings(db::Connection& db);

struct EmployeeFacts {
  std::int64_t id = 0;
  std::string name;
  bool is_active = false;
};
std::optional<EmployeeFacts> load_employee(db::Connection& db, std::int64_t id);
// The employee linked to a user account.
std::optional<EmployeeFacts> employee_of_user(db::Connection& db, std::int64_t user_id);

// What a line needs from the catalogue: the label, the base unit and the packaging's name and factor.
struct VariantFacts {
  std::string label;
  std::optional<std::string> base_unit;
  bool is_active = false;
};
std::optional<VariantFacts> variant_facts(db::Connection& db, std::int64_t variant_id);
struct PackagingFacts {
  std::string name;
  Quantity factor;
};
std::optional<PackagingFacts> packaging_facts(db::Connection& db, std::int64_t packaging_id, std::int64_t variant_id);

// Orders of the store not yet delivered nor cancelled (a tournée's sales awaiting validation).
bool store_has_open_orders(db::Connection& db, std::int64_t store_id);
// The order ids that have a delivery note neither invoiced nor covered by a former invoice.
std::vector<std::int64_t> orders_with_uninvoiced_deliveries(db::Connection& db);
void delete_item(db::Connection& db, std::int64_t item_id);

// Wholesale customers who owe, largest balance first.
std::vector<std::int64_t> owing_wholesale_customers(db::Connection& db);
struct CustomerName {
  std::int64_t id = 0;
  std::string name;
  std::string customer_type;
};
// Active customers by name.
std::vector<CustomerName> active_customers(db::Connection& db);

// What orders invoiced whole still have to deliver, per store and variant (base units).
struct Undelivered {
  std::int64_t store_id = 0, variant_id = 0;
  Quantity quantity;
};
std::vector<Undelivered> invoiced_undelivered(db::Connection& db, std::optional<std::int64_t> store_id);

// A customer by phone, stored without spaces, dots or dashes.
std::optional<std::int64_t> customer_by_phone(db::Connection& db, const std::string& phone);

}  // namespace zelko::distribution
