#include "invoicing/records.hpp"

#include "core/json.hpp"
#include "treasury/third_parties/records.hpp"

namespace zelko::invoicing {

std::optional<DocumentRow> load_document(db::Connection& db, pos::SaleId id) {
  db::Statement q(db,
                  "SELECT id, proforma_number, vat_applicable, vat_rate, vat_amount, payer_customer_id, project_id,"
                  " introducer_employee_id, introducer_third_party_id, commission_rate_pct, commission_fixed,"
                  " discount_type, discount_value, settlement, converted_to_order_id, proforma_token, invoice_token"
                  " FROM sales WHERE id = ? AND invoicing = 1");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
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
  if (const auto t = q.get_optional_text("discount_type")) d.discount_type = discount_type_of(*t);
  d.discount_value = q.is_null("discount_value") ? 0 : q.get_int("discount_value");
  d.settlement = q.get_optional_text("settlement");
  d.converted_to_order_id = q.get_optional_int("converted_to_order_id");
  d.proforma_token = q.get_optional_text("proforma_token");
  d.invoice_token = q.get_optional_text("invoice_token");
  return d;
}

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

std::vector<pos::SaleId> document_ids(db::Connection& db) {
  db::Statement q(db, "SELECT id FROM sales WHERE invoicing = 1 ORDER BY created_at DESC, id DESC");
  std::vector<pos::SaleId> ids;
  while (q.step()) ids.push_back(q.get_int("id"));
  return ids;
}

std::int64_t next_sequence(db::Connection& db, const std::string& prefix, int year) {
  db::Statement q(db,
                  "INSERT INTO document_counters (prefix, year, last_value) VALUES (?, ?, 1)"
                  " ON CONFLICT (prefix, year) DO UPDATE SET last_value = last_value + 1 RETURNING last_value");
  q.bind_all(prefix, static_cast<std::int64_t>(year));
  q.step();
  return q.get_int("last_value");
}

Money outstanding(db::Connection& db, pos::SaleId id) {
  MoneyTotal sum;
  db::Statement q(db, "SELECT amount FROM customer_credit_entries WHERE sale_id = ?");
  q.bind(1, id);
  while (q.step()) sum.add(q.get_money("amount"));
  if (sum.is_negative()) return Money();
  auto m = sum.money();
  return m ? m.value() : Money();
}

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
  const auto note = db.last_insert_id();
  for (const auto& l : lines)
    db::Statement(db, "INSERT INTO delivery_note_lines (delivery_note_id, sale_item_id, quantity) VALUES (?, ?, ?)")
        .bind_all(note, l.sale_item_id, l.quantity)
        .run();
}

std::vector<std::string> delivery_note_numbers(db::Connection& db, pos::SaleId sale_id) {
  db::Statement q(db, "SELECT number FROM delivery_notes WHERE sale_id = ? ORDER BY id");
  q.bind(1, sale_id);
  std::vector<std::string> out;
  while (q.step()) out.push_back(q.get_text("number"));
  return out;
}

}  // namespace zelko::invoicing
