#pragma once

// The reports' statements. They only read what the register, invoicing, customers, stock, treasury
// and suppliers recorded. A sale counts on the day it was paid (its `paid_at`), checked out at the
// register or issued as an invoice; `lower` and `upper` bound those timestamps (at or after, before).

#include "core/money.hpp"
#include "db/database.hpp"
#include "treasury/records.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zelko::reports {

struct Bounds {
  std::string lower;  // YYYY-MM-DD: timestamps at or after it
  std::string upper;  // YYYY-MM-DD: timestamps before it
};

struct Totals {
  std::int64_t count = 0;
  MoneyTotal revenue;
  MoneyTotal vat;
};
// The paid sales of the bounds (refunded ones are no longer paid).
Totals paid_totals(db::Connection& db, const Bounds& bounds);

struct DayRow {
  std::string day;
  std::int64_t count = 0;
  Money revenue;
};
std::vector<DayRow> paid_by_day(db::Connection& db, const Bounds& bounds);

// A line of a paid sale, with what the goods cost the shop.
struct CountedLine {
  std::optional<std::int64_t> variant_id;
  bool is_misc = false;
  Money line_total;
  Quantity quantity;
  Quantity packaging_factor;
  Money cost_price;  // per stock unit, the variant's
  std::optional<Money> expense_amount;
};
void each_paid_line(db::Connection& db, const Bounds& bounds, const std::function<void(const CountedLine&)>& visit);

struct Group {
  std::optional<std::string> code;
  std::int64_t count = 0;
  Money amount;
};
// Payments net of change, by method, largest first.
std::vector<Group> paid_by_method(db::Connection& db, const Bounds& bounds);
std::vector<Group> paid_by_channel(db::Connection& db, const Bounds& bounds);

struct ProductRow {
  std::string product;
  std::optional<std::string> variant;
  Quantity quantity;  // stock units
  Money revenue;
};
// The best variants by the total of their lines.
std::vector<ProductRow> top_products(db::Connection& db, const Bounds& bounds, int limit);

struct CityRow {
  std::string city;
  std::int64_t store_count = 0;
  std::int64_t sales_count = 0;
  Money revenue;
};
// Active stores (virtual ones left out), and any with sales in the bounds, by city; `no_city` names stores without one.
std::vector<CityRow> paid_by_city(db::Connection& db, const Bounds& bounds, const std::string& no_city);

struct LowLevel {
  std::string product;
  std::string variant;
  Quantity quantity;
  Quantity threshold;
};
// Levels with a threshold, at or below it, the furthest below first.
std::vector<LowLevel> low_levels(db::Connection& db, int limit);
std::int64_t low_level_count(db::Connection& db);

// What the customers owe: the sum of the balances above 0.
MoneyTotal credit_outstanding(db::Connection& db);

// ---- the files -------------------------------------------------------------------------------------

// The bounds of an export; an open side reaches every timestamp.
struct OpenBounds {
  std::optional<std::string> lower;
  std::optional<std::string> upper;
};

struct SaleDocument {
  std::string paid_at;
  std::optional<std::string> number;
  std::optional<std::string> customer;
  std::string store;
  std::string channel;
  std::string status;
  Money total, discount, vat;
  // What the document charged the customer's account, what repayments settled of it and what
  // returns or refunds credited back.
  Money charged, allocated, credited;
};
// Sales checked out and invoices issued, refunded ones included, by their paid time. Stops when
// `visit` answers false.
void each_sale_document(db::Connection& db, const OpenBounds& bounds,
                        const std::function<bool(const SaleDocument&)>& visit);

struct Refund {
  std::string closed_at;
  std::optional<std::string> number;
  std::optional<std::string> customer;
  Money total, vat;
};
// Sales refunded in the bounds, by their refund time.
void each_refund(db::Connection& db, const OpenBounds& bounds, const std::function<bool(const Refund&)>& visit);

struct GoodsReturn {
  std::string created_at;
  std::string credit_note;
  std::optional<std::string> customer;
  Money returned, sale_total, sale_vat;
};
void each_return(db::Connection& db, const OpenBounds& bounds, const std::function<bool(const GoodsReturn&)>& visit);

struct LedgerRow {
  std::int64_t id = 0;
  std::string entry_date;
  treasury::AccountKind kind = treasury::AccountKind::Cash;
  std::string account;
  std::string currency;
  std::optional<treasury::PieceType> piece;
  Money amount;  // above 0: money in
  std::optional<std::string> receipt_number, reference, note;
  // The expense category's SYSCOHADA account and name, for an expense of the back office.
  std::optional<std::string> expense_account, expense_category;
};
// Every treasury movement of the bounds (entry dates), in date order.
void each_ledger_row(db::Connection& db, const OpenBounds& bounds, const std::function<bool(const LedgerRow&)>& visit);

struct Debtor {
  std::optional<std::string> code;
  std::string name;
  std::string phone;
  Money limit, balance;
  std::int64_t terms_days = 0;
};
// Customers owing money, the largest debt first.
void each_debtor(db::Connection& db, const std::function<bool(const Debtor&)>& visit);

struct SupplierDebt {
  std::string name;
  std::optional<std::string> phone;
  Money balance;
  std::optional<std::string> oldest_due;
};
// Suppliers the shop owes, the oldest due date first.
void each_supplier_debt(db::Connection& db, const std::function<bool(const SupplierDebt&)>& visit);

}  // namespace zelko::reports
