#pragma once

#include "core/money.hpp"
#include "customers/rules.hpp"
#include "db/database.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelko::customers {

struct CustomerRow {
  std::int64_t id = 0;
  std::optional<std::string> code;
  std::string full_name;
  std::optional<std::string> contact_name;
  std::string phone;
  std::optional<std::string> email;
  std::optional<std::string> address;
  std::string customer_type = "retail";
  std::int64_t discount_rate = 0;  // hundredths of a per cent
  Money credit_limit;
  Money credit_balance;
  std::int64_t payment_terms_days = 0;
  bool whatsapp_opt_in = false;
  bool is_active = true;
  std::optional<std::string> recruited_by_employee_id;
  std::optional<std::string> notes;
  std::int64_t loyalty_points = 0;
};

// The record as every reply carries it.
nlohmann::json customer_json(const CustomerRow& c);

// Every customer by name, or the customers who owe (balance above 0) largest balance first, as JSON
// text: each record as `customer_json` writes it, made as the rows are read, with no document tree
// for thousands of customers.
enum class ListOrder { ByName, Debtors };
std::string customers_json_text(db::Connection& db, ListOrder order);
// The same customers in the list screen's short form: the names of the fields it shows once, then
// one array of those values per customer, in the same order and written as `customer_json` writes
// them. A third of the bytes of the full records at 10,000 customers.
std::string customers_list_text(db::Connection& db, ListOrder order);
// Name, contact or code containing the text, or phone containing its digits; names starting with
// the text first; `limit` at most.
std::vector<CustomerRow> search_customers(db::Connection& db, const std::string& text, int limit);
std::optional<CustomerRow> load_customer(db::Connection& db, std::int64_t id);
bool customer_exists(db::Connection& db, std::int64_t id);

// Inserts every field of the row but its id, balance and points; answers the new id.
std::int64_t insert_customer(db::Connection& db, const CustomerRow& c, std::int64_t loyalty_points,
                             const std::string& now);
// Writes the editable fields of the row (not the code, balance, points or notes).
void update_customer(db::Connection& db, const CustomerRow& c);
bool code_taken(db::Connection& db, const std::string& code);
// Customers without a code, oldest first.
std::vector<std::int64_t> uncoded_customers(db::Connection& db);
void set_code(db::Connection& db, std::int64_t id, const std::string& code);
void set_balance(db::Connection& db, std::int64_t customer_id, Money balance);
// The points column, written only by the loyalty family's one writer of points.
std::optional<std::int64_t> loyalty_points_of(db::Connection& db, std::int64_t customer_id);
void set_loyalty_points(db::Connection& db, std::int64_t customer_id, std::int64_t points);

struct ProjectRow {
  std::int64_t id = 0;
  std::int64_t customer_id = 0;
  std::string name;
  std::optional<std::string> reference;
  Money credit_limit;
  Money credit_balance;
};
nlohmann::json project_json(const ProjectRow& p);
std::vector<ProjectRow> list_projects(db::Connection& db, std::int64_t customer_id);
std::optional<ProjectRow> load_project(db::Connection& db, std::int64_t id);
bool project_name_taken(db::Connection& db, std::int64_t customer_id, const std::string& key);
std::int64_t insert_project(db::Connection& db, const ProjectRow& p, const std::string& key, const std::string& now);
void set_project_limit(db::Connection& db, std::int64_t project_id, Money limit);
void set_project_balance(db::Connection& db, std::int64_t project_id, Money balance);

struct EntryRow {
  std::int64_t id = 0;
  std::int64_t customer_id = 0;
  EntryType type = EntryType::Charge;
  Money change;  // signed: above 0 the customer owes more
  Money balance_after;
  std::optional<std::string> note;
  std::optional<std::int64_t> project_id;
  std::optional<std::int64_t> sale_id;
  std::optional<std::int64_t> payment_id;
  std::optional<std::int64_t> sales_order_id;
  std::optional<std::int64_t> sales_order_invoice_id;
  std::optional<std::int64_t> user_id;
  std::string created_at;
  bool is_opening = false;  // an opening balance: shown among the documents, never allocated
};
nlohmann::json entry_json(const EntryRow& e);
std::int64_t insert_entry(db::Connection& db, const EntryRow& e);
// Newest first: time, then entry order.
std::vector<EntryRow> list_entries(db::Connection& db, std::int64_t customer_id);
// The same as the JSON array of entry_json records, written as text straight from the rows (a
// customer's ledger runs to thousands of entries).
// `limit`: only the newest entries, that many at most.
std::string entries_json_text(db::Connection& db, std::int64_t customer_id,
                              std::optional<std::int64_t> limit = std::nullopt);

// A document that charged the customer's account, as kept beside the ledger (see below).
struct ChargedDocument {
  OpenDocument doc;                      // its issue time already as the settlement gives it
  std::optional<std::int64_t> order_id;  // an order invoice's order
};
std::vector<ChargedDocument> charged_documents(db::Connection& db, std::int64_t customer_id);
// The allocation, and what its document still owes.
void insert_allocation(db::Connection& db, std::int64_t entry_id, std::int64_t customer_id, const Allocation& a);

// What each document still owes is kept as a row beside the ledger (customer_open_documents),
// written with every entry and allocation that changes it. A charge (`charged` above 0) or what a
// return or a refund credited for the document (`credited` above 0), `entry_at` the entry's time.
void keep_document_change(db::Connection& db, std::int64_t customer_id, DocumentKind kind, std::int64_t document_id,
                          Money charged, Money credited, const std::string& entry_at);
// A document that charged the customer, with what it still owes (settled ones included).
std::optional<OpenDocument> kept_document(db::Connection& db, std::int64_t customer_id, DocumentKind kind,
                                          std::int64_t document_id);
// The oldest documents still owing until their outstanding covers `amount`, and every other one of
// the last one's second (the settlement's order breaks those ties), in no order.
std::vector<OpenDocument> oldest_open_documents(db::Connection& db, std::int64_t customer_id, Money amount);
// What a sale still owes on its customer's account: its charges less the repayments allocated to it
// and what returns or refunds credited for it, never below 0.
Money sale_outstanding(db::Connection& db, std::int64_t sale_id);
// The opening balances still standing as documents (amount above 0), oldest first.
std::vector<EntryRow> opening_entries(db::Connection& db, std::int64_t customer_id);

}  // namespace zelko::customers
