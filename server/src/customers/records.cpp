/*
 * Reads and writes customers, their sub-accounts, their ledger and what each document still owes,
 * and turns the rows into JSON. A query built on a shared column list is read into a row struct,
 * which then becomes a JSON object or is appended straight to a text for the long lists. Ledger
 * entries, balances and open documents are written by separate functions that do not call each
 * other and open no transaction: a caller that records a movement has to make all the writes it
 * needs and group them itself.
 */
#include "customers/records.hpp"

#include "core/json.hpp"
#include "http/body.hpp"
#include "http/json_text.hpp"

namespace zelko::customers {

namespace {

// Ends with a space so that callers can append their WHERE or ORDER BY directly. read_customer
// looks the columns up by name, so a column it reads has to be listed here.
constexpr const char* kColumns =
    "SELECT id, code, full_name, contact_name, phone, email, address, customer_type, discount_rate, credit_limit,"
    " credit_balance, payment_terms_days, whatsapp_opt_in, is_active, recruited_by_employee_id, notes,"
    " loyalty_points FROM customers ";

// The statement must stand on a row, after a step() that returned true. Columns that may be NULL
// are read as optionals, so a missing e-mail stays distinct from an empty one.
CustomerRow read_customer(const db::Statement& q) {
  CustomerRow c;
  c.id = q.get_int("id");
  c.code = q.get_optional_text("code");
  c.full_name = q.get_text("full_name");
  c.contact_name = q.get_optional_text("contact_name");
  c.phone = q.get_text("phone");
  c.email = q.get_optional_text("email");
  c.address = q.get_optional_text("address");
  c.customer_type = q.get_text("customer_type");
  c.discount_rate = q.get_int("discount_rate");
  c.credit_limit = q.get_money("credit_limit");
  c.credit_balance = q.get_money("credit_balance");
  c.payment_terms_days = q.get_int("payment_terms_days");
  c.whatsapp_opt_in = q.get_bool("whatsapp_opt_in");
  c.is_active = q.get_bool("is_active");
  c.recruited_by_employee_id = q.get_optional_text("recruited_by_employee_id");
  c.notes = q.get_optional_text("notes");
  c.loyalty_points = q.get_int("loyalty_points");
  return c;
}

std::vector<CustomerRow> read_all(db::Statement& q) {
  std::vector<CustomerRow> out;
  while (q.step()) out.push_back(read_customer(q));
  return out;
}

// Filled by position: the values must follow the order of ProjectRow's fields. The limit and the
// balance are both money, so swapping them would still compile.
ProjectRow read_project(const db::Statement& q) {
  return {q.get_int("id"),
          q.get_int("customer_id"),
          q.get_text("name"),
          q.get_optional_text("reference"),
          q.get_money("credit_limit"),
          q.get_money("credit_balance")};
}

}  // namespace

// Ids go out as text, and credit_available is worked out from the limit and the balance at each
// call, since no column holds it. append_customer writes the same fields by hand: a field added to
// one has to be added to the other.
nlohmann::json customer_json(const CustomerRow& c) {
  return {
      {"id", std::to_string(c.id)},
      {"code", text_or_null(c.code)},
      {"full_name", c.full_name},
      {"contact_name", text_or_null(c.contact_name)},
      {"phone", c.phone},
      {"email", text_or_null(c.email)},
      {"address", text_or_null(c.address)},
      {"customer_type", c.customer_type},
      {"discount_rate", rate_text(c.discount_rate)},
      {"credit_limit", money_json(c.credit_limit)},
      {"credit_balance", money_json(c.credit_balance)},
      {"credit_available", money_json(credit_available(c.credit_limit, c.credit_balance))},
      {"payment_terms_days", c.payment_terms_days},
      {"whatsapp_opt_in", c.whatsapp_opt_in},
      {"is_active", c.is_active},
      {"recruited_by_employee_id", text_or_null(c.recruited_by_employee_id)},
      {"notes", text_or_null(c.notes)},
      {"loyalty_points", c.loyalty_points},
  };
}

namespace {

// Builds the text without a JSON object in between, which spares the long lists one object per
// row. Free text goes through the append_json functions for its quotes and escapes; ids, rates and
// amounts get their quotes from the literals around them, so a literal often closes the value
// before it and opens the next. Moving a field means moving those quotes too.
void append_customer(std::string& out, const CustomerRow& c) {
  out += R"({"id":")";
  out += std::to_string(c.id);
  out += R"(","code":)";
  http::append_json_text_or_null(out, c.code);
  out += R"(,"full_name":)";
  http::append_json_string(out, c.full_name);
  out += R"(,"contact_name":)";
  http::append_json_text_or_null(out, c.contact_name);
  out += R"(,"phone":)";
  http::append_json_string(out, c.phone);
  out += R"(,"email":)";
  http::append_json_text_or_null(out, c.email);
  out += R"(,"address":)";
  http::append_json_text_or_null(out, c.address);
  out += R"(,"customer_type":)";
  http::append_json_string(out, c.customer_type);
  out += R"(,"discount_rate":")";
  out += rate_text(c.discount_rate);
  out += R"(","credit_limit":")";
  out += c.credit_limit.to_string();
  out += R"(","credit_balance":")";
  out += c.credit_balance.to_string();
  out += R"(","credit_available":")";
  out += credit_available(c.credit_limit, c.credit_balance).to_string();
  out += R"(","payment_terms_days":)";
  out += std::to_string(c.payment_terms_days);
  out += R"(,"whatsapp_opt_in":)";
  out += c.whatsapp_opt_in ? "true" : "false";
  out += R"(,"is_active":)";
  out += c.is_active ? "true" : "false";
  out += R"(,"recruited_by_employee_id":)";
  http::append_json_text_or_null(out, c.recruited_by_employee_id);
  out += R"(,"notes":)";
  http::append_json_text_or_null(out, c.notes);
  out += R"(,"loyalty_points":)";
  out += std::to_string(c.loyalty_points);
  out += '}';
}

// The debtors' condition repeats that of the partial index customers_debtors, without which SQLite
// could not use it, and the name order has the collation of customers_name. The id settles ties,
// so equal balances or names keep the same order from one call to the next.
const char* order_clause(ListOrder order) {
  return order == ListOrder::Debtors ? "WHERE credit_balance > 0 ORDER BY credit_balance DESC, id"
                                     : "ORDER BY full_name COLLATE NOCASE, id";
}

// Writes one customer as an array without field names. The twelve values must stay in the order of
// the "fields" header that customers_list_text writes, since a reader has only the position to
// tell them apart.
void append_list_row(std::string& out, const CustomerRow& c) {
  out += R"([")";
  out += std::to_string(c.id);
  out += R"(",)";
  http::append_json_text_or_null(out, c.code);
  out += ',';
  http::append_json_string(out, c.full_name);
  out += ',';
  http::append_json_text_or_null(out, c.contact_name);
  out += ',';
  http::append_json_string(out, c.phone);
  out += ',';
  http::append_json_text_or_null(out, c.email);
  out += ',';
  http::append_json_string(out, c.customer_type);
  out += R"(,")";
  out += rate_text(c.discount_rate);
  out += R"(",")";
  out += c.credit_limit.to_string();
  out += R"(",")";
  out += c.credit_balance.to_string();
  out += R"(",)";
  out += std::to_string(c.payment_terms_days);
  out += c.is_active ? ",true]" : ",false]";
}

}  // namespace

namespace {

// Every customer in `order`, each written by `append`, comma-separated.
template <class Append>
void append_customers(std::string& out, db::Connection& db, ListOrder order, Append append) {
  // Each row is written as soon as it is read, so the customers are never all held as structs
  // beside the text.
  db::Statement q(db, std::string(kColumns) + order_clause(order));
  bool first = true;
  while (q.step()) {
    if (!first) out += ',';
    first = false;
    append(out, read_customer(q));
  }
}

}  // namespace

// Names the fields once and then sends bare arrays, which keeps the names from being repeated for
// each customer. The header and append_list_row must change together. Without customers the rows
// are an empty array.
std::string customers_list_text(db::Connection& db, ListOrder order) {
  std::string out =
      R"({"fields":["id","code","full_name","contact_name","phone","email","customer_type","discount_rate",)"
      R"("credit_limit","credit_balance","payment_terms_days","is_active"],"rows":[)";
  append_customers(out, db, order, append_list_row);
  out += "]}";
  return out;
}

// The full records, with the same fields as customer_json; "[]" when there are no customers.
std::string customers_json_text(db::Connection& db, ListOrder order) {
  std::string out = "[";
  append_customers(out, db, order, append_customer);
  out += ']';
  return out;
}

// Matches the text anywhere in the name, code or contact, or its digits anywhere in the phone once
// spaces, hyphens and dots are removed: "62 12" finds "620-62-12". At least two digits are
// required, because without any the phone pattern would be "%%" and match every customer. Names
// that begin with the text come first, then the rest by name.
std::vector<CustomerRow> search_customers(db::Connection& db, const std::string& text, int limit) {
  const auto digits = digits_of(text);
  db::Statement q(db,
                  std::string(kColumns) +
                      "WHERE full_name LIKE ?1 ESCAPE '\\' OR code LIKE ?1 ESCAPE '\\'"
                      " OR contact_name LIKE ?1 ESCAPE '\\'"
                      " OR (length(?2) >= 2 AND replace(replace(replace(phone, ' ', ''), '-', ''), '.', '') LIKE ?3)"
                      " ORDER BY (full_name LIKE ?4 ESCAPE '\\') DESC, full_name COLLATE NOCASE, id LIMIT ?5");
  // Dropping the first character of the pattern, its leading %, leaves one that matches only at
  // the start of the name; ?4 uses it for the ranking, not to filter.
  q.bind_all(contains_pattern(text), digits, "%" + digits + "%", contains_pattern(text).substr(1), limit);
  return read_all(q);
}

// Gives nullopt when no customer has this id, so callers can tell that from a customer with empty
// fields.
std::optional<CustomerRow> load_customer(db::Connection& db, std::int64_t id) {
  db::Statement q(db, std::string(kColumns) + "WHERE id = ?");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return read_customer(q);
}

bool customer_exists(db::Connection& db, std::int64_t id) {
  db::Statement q(db, "SELECT 1 FROM customers WHERE id = ?");
  q.bind(1, id);
  return q.step();
}

// The id and the loyalty points held in `c` are ignored: SQLite assigns the id, and the points
// come from the separate argument. The balance is not inserted either and starts at the column's
// default of 0, whatever `c` says. A code already in use breaks the UNIQUE constraint, while
// several customers may have none, since NULLs do not collide.
std::int64_t insert_customer(db::Connection& db, const CustomerRow& c, std::int64_t loyalty_points,
                             const std::string& now) {
  db::Statement(db,
                "INSERT INTO customers (code, full_name, contact_name, phone, email, address, customer_type,"
                " discount_rate, credit_limit, payment_terms_days, whatsapp_opt_in, is_active,"
                " recruited_by_employee_id, notes, loyalty_points, created_at)"
                " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(c.code, c.full_name, c.contact_name, c.phone, c.email, c.address, c.customer_type, c.discount_rate,
                c.credit_limit, c.payment_terms_days, c.whatsapp_opt_in, c.is_active, c.recruited_by_employee_id,
                c.notes, loyalty_points, now)
      .run();
  // Belongs to the last insert on this connection, so it has to be read before any other insert.
  return db.last_insert_id();
}

// Leaves the code, notes, balance and loyalty points as stored, even if `c` holds other values;
// the code, the balance and the points have their own setters below. An id that does not exist
// changes no row and raises no error.
void update_customer(db::Connection& db, const CustomerRow& c) {
  db::Statement(db,
                "UPDATE customers SET full_name = ?, contact_name = ?, phone = ?, email = ?, address = ?,"
                " customer_type = ?, discount_rate = ?, credit_limit = ?, payment_terms_days = ?, whatsapp_opt_in = ?,"
                " is_active = ?, recruited_by_employee_id = ? WHERE id = ?")
      .bind_all(c.full_name, c.contact_name, c.phone, c.email, c.address, c.customer_type, c.discount_rate,
                c.credit_limit, c.payment_terms_days, c.whatsapp_opt_in, c.is_active, c.recruited_by_employee_id, c.id)
      .run();
}

// Compares exactly, upper and lower case being different, as the UNIQUE constraint on the column
// does.
bool code_taken(db::Connection& db, const std::string& code) {
  db::Statement q(db, "SELECT 1 FROM customers WHERE code = ?");
  q.bind(1, code);
  return q.step();
}

// NULL and an empty code both count as uncoded. The oldest customers come first, and the ids are
// collected before returning, so the caller can call set_code on each without this query still
// being open.
std::vector<std::int64_t> uncoded_customers(db::Connection& db) {
  db::Statement q(db, "SELECT id FROM customers WHERE code IS NULL OR code = '' ORDER BY created_at, id");
  std::vector<std::int64_t> out;
  while (q.step()) out.push_back(q.get_int("id"));
  return out;
}

// The column is UNIQUE, so a code held by another customer makes the update fail; code_taken tells
// beforehand.
void set_code(db::Connection& db, std::int64_t id, const std::string& code) {
  db::Statement(db, "UPDATE customers SET code = ? WHERE id = ?").bind_all(code, id).run();
}

// Replaces the balance instead of adding to it. The caller works out the new total, which should
// equal the balance_after of the customer's latest entry, and so belongs in the same transaction
// as insert_entry.
void set_balance(db::Connection& db, std::int64_t customer_id, Money balance) {
  db::Statement(db, "UPDATE customers SET credit_balance = ? WHERE id = ?").bind_all(balance, customer_id).run();
}

// nullopt means that the customer does not exist, which is not the same as having 0 points.
std::optional<std::int64_t> loyalty_points_of(db::Connection& db, std::int64_t customer_id) {
  db::Statement q(db, "SELECT loyalty_points FROM customers WHERE id = ?");
  q.bind(1, customer_id);
  if (!q.step()) return std::nullopt;
  return q.get_int("loyalty_points");
}

// Sets the total, not a change: a caller that adds points has to read the current total in the
// same transaction, or a concurrent write could be lost.
void set_loyalty_points(db::Connection& db, std::int64_t customer_id, std::int64_t points) {
  db::Statement(db, "UPDATE customers SET loyalty_points = ? WHERE id = ?").bind_all(points, customer_id).run();
}

nlohmann::json project_json(const ProjectRow& p) {
  return {{"id", std::to_string(p.id)},
          {"customer_id", std::to_string(p.customer_id)},
          {"name", p.name},
          {"reference", text_or_null(p.reference)},
          {"credit_balance", money_json(p.credit_balance)},
          {"credit_limit", money_json(p.credit_limit)}};
}

// Sorted by name without regard to ASCII case, then by id so that names equal in that sense keep a
// fixed order.
std::vector<ProjectRow> list_projects(db::Connection& db, std::int64_t customer_id) {
  db::Statement q(db,
                  "SELECT id, customer_id, name, reference, credit_limit, credit_balance FROM customer_projects"
                  " WHERE customer_id = ? ORDER BY name COLLATE NOCASE, id");
  q.bind(1, customer_id);
  std::vector<ProjectRow> out;
  while (q.step()) out.push_back(read_project(q));
  return out;
}

std::optional<ProjectRow> load_project(db::Connection& db, std::int64_t id) {
  db::Statement q(db,
                  "SELECT id, customer_id, name, reference, credit_limit, credit_balance FROM customer_projects"
                  " WHERE id = ?");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return read_project(q);
}

// `key` is the name trimmed and lower-cased, not the name as typed. It is checked within one
// customer only, like the table's UNIQUE constraint, so two customers may each have a sub-account
// of the same name.
bool project_name_taken(db::Connection& db, std::int64_t customer_id, const std::string& key) {
  db::Statement q(db, "SELECT 1 FROM customer_projects WHERE customer_id = ? AND name_key = ?");
  q.bind_all(customer_id, key);
  return q.step();
}

// `key` must be made the same way as the one given to project_name_taken, or the two would
// disagree on duplicates. The balance in `p` is not written: a new sub-account starts at 0.
std::int64_t insert_project(db::Connection& db, const ProjectRow& p, const std::string& key, const std::string& now) {
  db::Statement(db,
                "INSERT INTO customer_projects (customer_id, name, name_key, reference, credit_limit, created_at)"
                " VALUES (?, ?, ?, ?, ?, ?)")
      .bind_all(p.customer_id, p.name, key, p.reference, p.credit_limit, now)
      .run();
  return db.last_insert_id();
}

void set_project_limit(db::Connection& db, std::int64_t project_id, Money limit) {
  db::Statement(db, "UPDATE customer_projects SET credit_limit = ? WHERE id = ?").bind_all(limit, project_id).run();
}

// Writes the sub-account alone. The customer's own balance includes its sub-accounts, so an entry
// on one changes both, and set_balance has to be called as well.
void set_project_balance(db::Connection& db, std::int64_t project_id, Money balance) {
  db::Statement(db, "UPDATE customer_projects SET credit_balance = ? WHERE id = ?").bind_all(balance, project_id).run();
}

// The amount shown comes from stated_amount, which takes the entry's type and its signed change,
// while balance_after goes out as stored. entries_json_text writes the same fields in the same
// order, and the two have to be kept alike.
nlohmann::json entry_json(const EntryRow& e) {
  return {{"id", std::to_string(e.id)},
          {"created_at", e.created_at},
          {"entry_type", code(e.type)},
          {"note", text_or_null(e.note)},
          {"amount", money_json(stated_amount(e.type, e.change))},
          {"balance_after", money_json(e.balance_after)},
          {"project_id", id_or_null(e.project_id)},
          {"sale_id", id_or_null(e.sale_id)},
          {"sales_order_id", id_or_null(e.sales_order_id)},
          {"sales_order_invoice_id", id_or_null(e.sales_order_invoice_id)}};
}

// Stores `change` with its sign, and the table refuses one that does not suit the type: a charge
// of -100 fails, and so does a repayment of 100. Neither the balances nor customer_open_documents
// are touched here.
std::int64_t insert_entry(db::Connection& db, const EntryRow& e) {
  db::Statement(db,
                "INSERT INTO customer_credit_entries (customer_id, entry_type, amount, balance_after, note, project_id,"
                " sale_id, payment_id, sales_order_id, sales_order_invoice_id, user_id, created_at, is_opening)"
                " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(e.customer_id, code(e.type), e.change, e.balance_after, e.note, e.project_id, e.sale_id, e.payment_id,
                e.sales_order_id, e.sales_order_invoice_id, e.user_id, e.created_at, e.is_opening)
      .run();
  return db.last_insert_id();
}

namespace {

// Unlike kColumns, this has no space at its end, so what callers append must begin with one.
constexpr const char* kEntryColumns =
    "SELECT id, customer_id, entry_type, amount, balance_after, note, project_id, sale_id, payment_id,"
    " sales_order_id, sales_order_invoice_id, user_id, created_at, is_opening FROM customer_credit_entries";

EntryRow read_entry(db::Statement& q) {
  EntryRow e;
  e.id = q.get_int("id");
  e.customer_id = q.get_int("customer_id");
  // The table's CHECK limits the types it can hold; a text that entry_type_of does not know is
  // read as an adjustment instead of stopping the whole list.
  e.type = entry_type_of(q.get_text("entry_type")).value_or(EntryType::Adjustment);
  e.change = q.get_money("amount");
  e.balance_after = q.get_money("balance_after");
  e.note = q.get_optional_text("note");
  e.project_id = q.get_optional_int("project_id");
  e.sale_id = q.get_optional_int("sale_id");
  e.payment_id = q.get_optional_int("payment_id");
  e.sales_order_id = q.get_optional_int("sales_order_id");
  e.sales_order_invoice_id = q.get_optional_int("sales_order_invoice_id");
  e.user_id = q.get_optional_int("user_id");
  e.created_at = q.get_text("created_at");
  e.is_opening = q.get_int("is_opening") != 0;
  return e;
}

}  // namespace

// Newest first; the id orders entries written at the same time, so the latest written stays on
// top.
std::vector<EntryRow> list_entries(db::Connection& db, std::int64_t customer_id) {
  db::Statement q(db, std::string(kEntryColumns) + " WHERE customer_id = ? ORDER BY created_at DESC, id DESC");
  q.bind(1, customer_id);
  std::vector<EntryRow> out;
  while (q.step()) out.push_back(read_entry(q));
  return out;
}

std::string entries_json_text(db::Connection& db, std::int64_t customer_id, std::optional<std::int64_t> limit) {
  db::Statement q(db, std::string(kEntryColumns) + " WHERE customer_id = ? ORDER BY created_at DESC, id DESC LIMIT ?");
  q.bind(1, customer_id);
  // SQLite takes a negative LIMIT as no limit, so one query serves both the whole ledger and its
  // first entries.
  q.bind(2, limit.value_or(-1));
  std::string out = "[";
  bool first = true;
  while (q.step()) {
    if (!first) out += ',';
    first = false;
    const auto e = read_entry(q);
    // Written straight into `out`, without a JSON object for each entry, because a ledger can run
    // to thousands of them.
    http::JsonRecord(out)
        .id("id", e.id)
        .text("created_at", e.created_at)
        .text("entry_type", code(e.type))
        .text_or_null("note", e.note)
        .money("amount", stated_amount(e.type, e.change))
        .money("balance_after", e.balance_after)
        .id_or_null("project_id", e.project_id)
        .id_or_null("sale_id", e.sale_id)
        .id_or_null("sales_order_id", e.sales_order_id)
        .id_or_null("sales_order_invoice_id", e.sales_order_invoice_id)
        .end();
  }
  out += ']';
  return out;
}

// The conditions and the order repeat those of the partial index customer_credit_entries_opening,
// so SQLite can go straight to these entries, oldest first. Only opening balances that the
// customer owes are returned; those in the customer's favour are left out by amount > 0.
std::vector<EntryRow> opening_entries(db::Connection& db, std::int64_t customer_id) {
  db::Statement q(db, std::string(kEntryColumns) +
                          " WHERE customer_id = ? AND is_opening = 1 AND amount > 0 ORDER BY created_at, id");
  q.bind(1, customer_id);
  std::vector<EntryRow> out;
  while (q.step()) out.push_back(read_entry(q));
  return out;
}

void insert_allocation(db::Connection& db, std::int64_t entry_id, std::int64_t customer_id, const Allocation& a) {
  // Gives the id for the column of the document's own kind and NULL for the two others; the
  // table's CHECK requires exactly one of the three to be set.
  auto id_of = [&](DocumentKind k) { return a.kind == k ? std::optional<std::int64_t>(a.id) : std::nullopt; };
  db::Statement(db,
                "INSERT INTO customer_repayment_allocations (entry_id, customer_id, sale_id, sales_order_id,"
                " sales_order_invoice_id, amount) VALUES (?, ?, ?, ?, ?, ?)")
      .bind_all(entry_id, customer_id, id_of(DocumentKind::Sale), id_of(DocumentKind::Order),
                id_of(DocumentKind::OrderInvoice), a.amount)
      .run();
  // SQLite computes every SET expression from the row's old values, so the new allocation has to
  // be added again inside `outstanding`. With 500 charged, 200 allocated and 50 credited,
  // allocating 100 leaves 500 - 300 - 50 = 150. This update creates no row: keep_document_change
  // must have recorded the document before.
  db::Statement(db,
                "UPDATE customer_open_documents SET allocated = allocated + ?4,"
                " outstanding = MAX(0, charged - (allocated + ?4) - credited)"
                " WHERE customer_id = ?1 AND kind = ?2 AND document_id = ?3")
      .bind_all(customer_id, code(a.kind), a.id, a.amount)
      .run();
}

namespace {

// The document's own time as its family stores it; the first entry's when it has none.
std::string document_time(db::Connection& db, DocumentKind kind, std::int64_t id, const std::string& entry_at) {
  // Each query names its column `at`, so that the reading below is the same for the three tables.
  const char* sql = kind == DocumentKind::Sale    ? "SELECT created_at AS at FROM sales WHERE id = ?"
                    : kind == DocumentKind::Order ? "SELECT created_at AS at FROM sales_orders WHERE id = ?"
                                                  : "SELECT issued_at AS at FROM sales_order_invoices WHERE id = ?";
  db::Statement q(db, sql);
  q.bind(1, id);
  // The entry's time serves in two cases: the document has no row in its table, or its row has no
  // time.
  if (q.step())
    if (auto at = q.get_optional_text("at")) return *at;
  return entry_at;
}

// Filled by position, in the order of OpenDocument's fields. The statement must select the columns
// of kOpenDocumentColumns.
OpenDocument read_open_document(db::Statement& q) {
  return {document_kind_of(q.get_text("kind")).value_or(DocumentKind::Sale), q.get_int("document_id"),
          q.get_optional_text("number"), q.get_text("issued_at"), q.get_money("outstanding")};
}

// The three tables number their rows separately, so sale 12 and order 12 can both exist: each join
// also tests the kind, and at most one of them finds a row. COALESCE then picks that document's
// number, a sale's invoice number before its receipt number. order_id is NULL unless the document
// is an order invoice. The text ends with a space for the WHERE that follows.
constexpr const char* kOpenDocumentColumns =
    "SELECT d.kind, d.document_id, d.issued_at, d.outstanding, oi.order_id,"
    " COALESCE(s.invoice_number, s.receipt_number, oi.number, so.reference) AS number"
    " FROM customer_open_documents d"
    " LEFT JOIN sales s ON d.kind = 'sale' AND s.id = d.document_id"
    " LEFT JOIN sales_order_invoices oi ON d.kind = 'oinv' AND oi.id = d.document_id"
    " LEFT JOIN sales_orders so ON d.kind = 'order' AND so.id = d.document_id ";

}  // namespace

void keep_document_change(db::Connection& db, std::int64_t customer_id, DocumentKind kind, std::int64_t document_id,
                          Money charged, Money credited, const std::string& entry_at) {
  // `charged` and `credited` are amounts to add, not new totals. The right-hand sides see the old
  // values, hence the additions repeated in `outstanding`: a document with 500 charged, 300
  // allocated and nothing credited that gets a credit of 100 is left with 100. MAX keeps it at 0
  // when more was given back or allocated than charged.
  db::Statement update(db,
                       "UPDATE customer_open_documents SET charged = charged + ?4, credited = credited + ?5,"
                       " outstanding = MAX(0, charged + ?4 - allocated - (credited + ?5))"
                       " WHERE customer_id = ?1 AND kind = ?2 AND document_id = ?3");
  update.bind_all(customer_id, code(kind), document_id, charged, credited).run();
  // Counts the rows of the update just run, so nothing may be executed in between. Zero means that
  // the document has no row yet and the insert below has to create it.
  if (db.changes() > 0) return;
  // The issue time is settled here, at the document's first entry; later changes go through the
  // update and leave it alone. If a credit of 50 comes first, outstanding is 0, but the 50 is kept
  // and a later charge of 200 leaves 150.
  db::Statement(db,
                "INSERT INTO customer_open_documents"
                " (customer_id, kind, document_id, issued_at, charged, credited, allocated, outstanding)"
                " VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0, MAX(0, ?5 - ?6))")
      .bind_all(customer_id, code(kind), document_id, issue_time(document_time(db, kind, document_id, entry_at)),
                charged, credited)
      .run();
}

// Finds a document even when it is fully settled, with an outstanding of 0. One that only has
// credits and was never charged gives nullopt, as does one of another customer.
std::optional<OpenDocument> kept_document(db::Connection& db, std::int64_t customer_id, DocumentKind kind,
                                          std::int64_t document_id) {
  db::Statement q(db, std::string(kOpenDocumentColumns) +
                          "WHERE d.customer_id = ?1 AND d.kind = ?2 AND d.document_id = ?3 AND d.charged > 0");
  q.bind_all(customer_id, code(kind), document_id);
  if (!q.step()) return std::nullopt;
  return read_open_document(q);
}

// Settled documents are included, since the test is on what was charged and not on what remains.
// The query sets no order, so callers cannot count on one.
std::vector<ChargedDocument> charged_documents(db::Connection& db, std::int64_t customer_id) {
  db::Statement q(db, std::string(kOpenDocumentColumns) + "WHERE d.customer_id = ?1 AND d.charged > 0");
  q.bind(1, customer_id);
  std::vector<ChargedDocument> out;
  while (q.step()) out.push_back({read_open_document(q), q.get_optional_int("order_id")});
  return out;
}

// Returns, oldest first, just enough open documents to absorb `amount`, and reads no further than
// the first one past them. An amount of 0 or less gives an empty list; when the documents owe less
// than the amount, all the open ones are returned.
std::vector<OpenDocument> oldest_open_documents(db::Connection& db, std::int64_t customer_id, Money amount) {
  db::Statement q(
      db, std::string(kOpenDocumentColumns) + "WHERE d.customer_id = ?1 AND d.outstanding > 0 ORDER BY d.issued_at");
  q.bind(1, customer_id);
  std::vector<OpenDocument> out;
  WideInt left = amount.cents();
  while (q.step()) {
    auto d = read_open_document(q);
    // Documents issued at the same moment are not split, because the query leaves their order
    // open. With 100 to place on 60, then 50 and 30 of one same time, then 20 issued later, the
    // first two cover it, the 30 still comes along and the loop stops at the 20.
    if (left <= 0 && (out.empty() || d.issued_at != out.back().issued_at)) break;
    left -= d.outstanding.cents();
    out.push_back(std::move(d));
  }
  return out;
}

// Works the figure out again from the ledger and the allocations of the sale, without reading
// customer_open_documents. A sale with no entries has nothing in any of the three totals.
Money sale_outstanding(db::Connection& db, std::int64_t sale_id) {
  // Summed on 128 bits: SQLite's SUM stops with an error on an overflow.
  MoneyTotal charged, credited, allocated;
  {
    db::Statement q(
        db, "SELECT entry_type, amount FROM customer_credit_entries WHERE sale_id = ? AND entry_type IN (?, ?)");
    q.bind_all(sale_id, code(EntryType::Charge), code(EntryType::Refund));
    while (q.step()) {
      // The query lets only charges and refunds through, so the other branch is a refund. Its
      // amount is stored at or below 0, and subtracting it makes `credited` a positive total: a
      // refund of -100 adds 100.
      if (q.get_text("entry_type") == code(EntryType::Charge))
        charged.add(q.get_money("amount"));
      else
        credited.subtract(q.get_money("amount"));
    }
  }
  {
    db::Statement q(db, "SELECT amount FROM customer_repayment_allocations WHERE sale_id = ?");
    q.bind(1, sale_id);
    while (q.step()) allocated.add(q.get_money("amount"));
  }
  const auto money = [](const MoneyTotal& t) {
    auto m = t.money();
    return m ? m.value() : Money();
  };
  return outstanding_of(money(charged), money(allocated), money(credited));
}

}  // namespace zelko::customers
