#pragma once

// The reports' statements. They only read what the register, invoicing, customers, stock, treasury
// and suppliers recorded. A sale counts on the day it was paid (its `paid_at`), checked out at the
// register or issued as an invoice; `lower` and `upper` bound those timestamps (at or after, before).

#include "core/money.hpp"
#include "db/database.hpp"
#include "reports/rules.hpp"
#include "treasury/records.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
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

// A paid sale of the bounds (refunded ones are no longer paid), as the figures count it.
struct PaidSale {
  std::string day;  // YYYY-MM-DD, of its paid time
  std::int64_t store_id = 0;
  std::string channel;
  Money total, vat;
};
// Read from an index alone, in one pass.
void each_paid_sale(db::Connection& db, const Bounds& bounds, const std::function<void(const PaidSale&)>& visit);

// A line of a paid sale.
struct CountedLine {
  std::optional<std::int64_t> variant_id;
  bool is_misc = false;
  Money line_total;
  Quantity quantity;
  Quantity packaging_factor;
  std::optional<Money> expense_amount;  // what a free line's expense paid
};
// Read from indexes alone, in one pass.
void each_paid_line(db::Connection& db, const Bounds& bounds, const std::function<void(const CountedLine&)>& visit);

// What these variants cost the shop, per stock unit; a variant left out has no row.
std::unordered_map<std::int64_t, Money> cost_prices(db::Connection& db, const std::vector<std::int64_t>& ids);

// A payment of a paid sale, net of the change given back.
struct PaidAmount {
  std::string method;
  Money net;
};
void each_paid_payment(db::Connection& db, const Bounds& bounds, const std::function<void(const PaidAmount&)>& visit);

// The names of these variants.
std::vector<VariantName> variant_names(db::Connection& db, const std::vector<std::int64_t>& ids);

// Every store with its city (`no_city` for one without) and whether it is listed (active, not virtual).
struct StoreCity {
  std::int64_t id = 0;
  std::string city;
  bool listed = false;
};
std::vector<StoreCity> store_cities(db::Connection& db, const std::string& no_city);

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
