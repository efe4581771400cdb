/*
 * Reads and writes what makes a sale an invoicing document, along with its number counters and
 * delivery notes. A document shares the id of its sale, and the invoicing flag tells it from a
 * register sale in each query on documents. Single reads go through load_document, while
 * list_documents gathers the whole list with one statement per table and joins the rows in memory.
 * Changes are made on a loaded row and put back whole by write_document. Nothing here opens a
 * transaction, so steps that belong together rely on the caller's.
 */
#include "invoicing/records.hpp"

#include "core/json.hpp"
#include "customers/records.hpp"
#include "db/rows.hpp"
#include "treasury/third_parties/records.hpp"

#include <functional>
#include <unordered_map>

namespace zelko::invoicing {

namespace {

// The id is left out because the list query already gets it from the sale's columns; load_document
// adds it itself. A new document column must be added here, in read_document and in
// write_document.
constexpr const char* kDocumentColumns =
    "proforma_number, vat_applicable, vat_rate, vat_amount, payer_customer_id, project_id, introducer_employee_id,"
    " introducer_third_party_id, commission_rate_pct, commission_fixed, discount_type, discount_value, settlement,"
    " converted_to_order_id, proforma_token, invoice_token";

// Columns are found by name, so their order in the query is free, but the query must supply id.
DocumentRow read_document(const db::Statement& q) {
  DocumentRow d;
  d.id = q.get_int("id");
  d.proforma_number = q.get_optional_text("proforma_number");
  d.vat_applicable = q.get_bool("vat_applicable");
  d.vat_rate = q.get_int("vat_rate");
  d.vat_amount = q.get_money("vat_amount");
  d.payer_customer_id = q.get_optional_int("payer_customer_id");
  d.project_id = q.get_optional_int("project_id");
  d.introducer_employee_id = q.get_optional_int("introducer_employee_id");
  d.introducer_third_party_id = q.get_optional_int("introducer_third_party_id");
  d.commission_rate_pct = q.get_optional_int("commission_rate_pct");
  d.commission_fixed = q.get_optional_money("commission_fixed");
  // A null or unknown code leaves the document without a discount type.
  if (const auto t = q.get_optional_text("discount_type")) d.discount_type = discount_type_of(*t);
  // The column is null for a sale that never had a discount, and the field is a plain integer, so
  // null becomes 0.
  d.discount_value = q.is_null("discount_value") ? 0 : q.get_int("discount_value");
  d.settlement = q.get_optional_text("settlement");
  d.converted_to_order_id = q.get_optional_int("converted_to_order_id");
  d.proforma_token = q.get_optional_text("proforma_token");
  d.invoice_token = q.get_optional_text("invoice_token");
  return d;
}

// The rows of a table that belong to the documents, in the order given, each handed to `row`.
constexpr const char* kOfDocuments = " WHERE sale_id IN (SELECT id FROM sales WHERE invoicing = 1)";

}  // namespace

// A register sale and an unknown id give the same empty answer.
std::optional<DocumentRow> load_document(db::Connection& db, pos::SaleId id) {
  db::Statement q(db, std::string("SELECT id, ") + kDocumentColumns + " FROM sales WHERE id = ? AND invoicing = 1");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return read_document(q);
}

// The first statement fixes the order of the list and records in `at` the position of each sale.
// Later statements bring rows in their own order and use `at` to reach the right document.
// Positions are kept rather than pointers because `out` may move its elements as it grows.
std::vector<ListedDocument> list_documents(db::Connection& db) {
  std::vector<ListedDocument> out;
  std::unordered_map<pos::SaleId, std::size_t> at;
  {
    // The id breaks ties between documents created at the same time, so the order stays the same
    // from one call to the next.
    db::Statement q(db, std::string("SELECT ") + pos::kSaleColumns + ", " + kDocumentColumns +
                            " FROM sales WHERE invoicing = 1 ORDER BY created_at DESC, id DESC");
    while (q.step()) {
      ListedDocument d{pos::read_sale(q), read_document(q), {}, {}};
      at.emplace(d.sale.id, out.size());
      out.push_back(std::move(d));
    }
  }
  if (out.empty()) return out;
  {
    db::Statement q(db,
                    "SELECT id, full_name, loyalty_points FROM customers"
                    " WHERE id IN (SELECT customer_id FROM sales WHERE invoicing = 1)");
    // Keyed by customer, since several documents may share one. A document whose customer is
    // absent keeps the default name and points.
    std::unordered_map<std::int64_t, std::pair<std::string, std::int64_t>> customers;
    while (q.step())
      customers.emplace(q.get_int("id"), std::pair{q.get_text("full_name"), q.get_int("loyalty_points")});
    for (auto& d : out)
      if (d.sale.customer_id)
        if (const auto c = customers.find(*d.sale.customer_id); c != customers.end()) {
          d.parts.customer_name = c->second.first;
          d.parts.customer_loyalty_points = c->second.second;
        }
  }
  // Runs one statement and hands each row to the document it belongs to. The query must select
  // sale_id; a row whose sale is not in the list is skipped.
  const auto each = [&](const std::string& sql, const std::function<void(ListedDocument&, const db::Statement&)>& row) {
    db::Statement q(db, sql);
    while (q.step())
      if (const auto d = at.find(q.get_int("sale_id")); d != at.end()) row(out[d->second], q);
  };
  // Ordered by id so that the lines of a document keep the order in which they were inserted.
  each(std::string("SELECT sale_id, ") + pos::kItemColumns + " FROM sale_items" + kOfDocuments + " ORDER BY id",
       [](ListedDocument& d, const db::Statement& q) { d.parts.items.push_back(pos::read_item(q)); });
  each(std::string("SELECT sale_id, ") + pos::kPaymentColumns + " FROM sale_payments" + kOfDocuments + " ORDER BY id",
       [](ListedDocument& d, const db::Statement& q) { d.parts.payments.push_back(pos::read_payment(q)); });
  each(std::string("SELECT sale_id, total_amount FROM sale_returns") + kOfDocuments,
       [](ListedDocument& d, const db::Statement& q) { d.parts.returned_amount.add(q.get_money("total_amount")); });
  // What each still owes, as customers::sale_outstanding reads it for one sale; summed on 128 bits.
  std::vector<MoneyTotal> charged(out.size()), credited(out.size()), allocated(out.size());
  const auto charge = std::string(customers::code(customers::EntryType::Charge));
  const auto refund = std::string(customers::code(customers::EntryType::Refund));
  each(std::string("SELECT sale_id, entry_type, amount FROM customer_credit_entries") + kOfDocuments,
       [&](ListedDocument& d, const db::Statement& q) {
         // `each` only passes documents found in `at`, so this lookup never inserts an entry.
         const auto i = at[d.sale.id];
         const auto type = q.get_text("entry_type");
         if (type == charge) charged[i].add(q.get_money("amount"));
         // Subtracting turns the sign round: a refund entry of -500 adds 500 to what was credited.
         // Entry types other than these two do not count.
         if (type == refund) credited[i].subtract(q.get_money("amount"));
       });
  each(std::string("SELECT sale_id, amount FROM customer_repayment_allocations") + kOfDocuments,
       [&](ListedDocument& d, const db::Statement& q) { allocated[at[d.sale.id]].add(q.get_money("amount")); });
  const auto money = [](const MoneyTotal& t) {
    auto m = t.money();
    return m ? m.value() : Money();
  };
  // The three totals share the positions of `out`, which must not be reordered before this loop.
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i].outstanding = customers::outstanding_of(money(charged[i]), money(allocated[i]), money(credited[i]));
  return out;
}

// Updates a sale that must already exist; an unknown id changes nothing. Every document column is
// overwritten, so start from a loaded row when changing one field, or the others are lost. The
// values are bound in the order of the placeholders, with the id last.
void write_document(db::Connection& db, const DocumentRow& d) {
  std::optional<std::string> type;
  if (d.discount_type) type = std::string(code(*d.discount_type));
  db::Statement(db,
                "UPDATE sales SET invoicing = 1, proforma_number = ?, vat_applicable = ?, vat_rate = ?,"
                " vat_amount = ?, payer_customer_id = ?, project_id = ?, introducer_employee_id = ?,"
                " introducer_third_party_id = ?, commission_rate_pct = ?, commission_fixed = ?, discount_type = ?,"
                " discount_value = ?, settlement = ?, converted_to_order_id = ?, proforma_token = ?,"
                " invoice_token = ? WHERE id = ?")
      .bind_all(d.proforma_number, d.vat_applicable, d.vat_rate, d.vat_amount, d.payer_customer_id, d.project_id,
                d.introducer_employee_id, d.introducer_third_party_id, d.commission_rate_pct, d.commission_fixed, type,
                d.discount_value, d.settlement, d.converted_to_order_id, d.proforma_token, d.invoice_token, d.id)
      .run();
}

// Inserting and counting are one statement, so no other writer can slip in between. The first call
// for a prefix and year inserts 1 and returns it; the second meets the unique key and returns 2.
// If the caller rolls back, the number is free again.
std::int64_t next_sequence(db::Connection& db, const std::string& prefix, int year) {
  db::Statement q(db,
                  "INSERT INTO document_counters (prefix, year, last_value) VALUES (?, ?, 1)"
                  " ON CONFLICT (prefix, year) DO UPDATE SET last_value = last_value + 1 RETURNING last_value");
  q.bind_all(prefix, static_cast<std::int64_t>(year));
  q.step();
  return q.get_int("last_value");
}

Money outstanding(db::Connection& db, pos::SaleId id) { return customers::sale_outstanding(db, id); }

// Without a tenant row, VAT is off. Reading the text as money gives hundredths directly: "12.5"
// becomes 1250 and "18" becomes 1800. A text that does not parse leaves the rate at 0.
FiscalFacts fiscal_facts(db::Connection& db) {
  db::Statement q(db, "SELECT vat_enabled, vat_rate FROM tenant WHERE id = 1");
  if (!q.step()) return {};
  FiscalFacts f;
  f.vat_enabled = q.get_bool("vat_enabled");
  // The rate is stored as checked text ("18", "12.5").
  if (const auto rate = Money::parse(q.get_text("vat_rate"))) f.vat_rate = rate->cents();
  return f;
}

bool employee_exists(db::Connection& db, std::int64_t id) {
  db::Statement q(db, "SELECT 1 FROM employees WHERE id = ?");
  q.bind(1, id);
  return q.step();
}

// An introducer is one of finance's third parties of that kind, still active.
bool third_party_exists(db::Connection& db, std::int64_t id) {
  const auto party = treasury::load_party(db, id);
  return party && party->fields.kind == treasury::PartyKind::Introducer && party->fields.is_active;
}

void insert_delivery_note(db::Connection& db, const std::string& number, pos::SaleId sale_id, std::int64_t store_id,
                          std::optional<std::int64_t> user, const std::string& now,
                          const std::vector<NoteLine>& lines) {
  db::Statement(db,
                "INSERT INTO delivery_notes (number, sale_id, store_id, user_id, created_at) VALUES (?, ?, ?, ?, ?)")
      .bind_all(number, sale_id, store_id, user, now)
      .run();
  // Read before the lines are inserted, as each insert replaces it.
  const auto note = db.last_insert_id();
  db::write_rows(db, "INSERT INTO delivery_note_lines (delivery_note_id, sale_item_id, quantity) VALUES ", "", 3,
                 lines.size(), [&](db::Statement& q, std::size_t i, int at) {
                   // `at` is the first of this line's three placeholders, so the binds must follow
                   // the column order of the INSERT.
                   q.bind(at, note).bind(at + 1, lines[i].sale_item_id).bind(at + 2, lines[i].quantity);
                 });
}

// Oldest note first.
std::vector<std::string> delivery_note_numbers(db::Connection& db, pos::SaleId sale_id) {
  db::Statement q(db, "SELECT number FROM delivery_notes WHERE sale_id = ? ORDER BY id");
  q.bind(1, sale_id);
  std::vector<std::string> out;
  while (q.step()) out.push_back(q.get_text("number"));
  return out;
}

}  // namespace zelko::invoicing
