/*
 * Reads and writes the messaging settings and the message log, and looks up the people documents
 * are sent to. Enumerations are stored as short texts, through tables that pair each value with
 * its code. The settings are one row, loaded and saved whole, while the log only grows here: rows
 * are inserted and the newest listed. Recipients are read through the customer, treasury and
 * supplier records, and reduced to a kind, a phone and a flag.
 */
#include "messaging/records.hpp"

#include "core/json.hpp"
#include "customers/records.hpp"
#include "suppliers/records.hpp"
#include "treasury/third_parties/records.hpp"

#include <array>
#include <utility>

namespace zelko::messaging {

namespace {

// These texts are stored in the log and returned to the page. Changing one would leave older rows
// with a code that message_status_of no longer recognises.
constexpr std::array<std::pair<MessageStatus, std::string_view>, 4> kStatuses{{
    {MessageStatus::Simulated, "simulated"},
    {MessageStatus::Sent, "sent"},
    {MessageStatus::Failed, "failed"},
    {MessageStatus::Queued, "queued"},
}};

constexpr std::array<std::pair<DocType, std::string_view>, 4> kDocTypes{{
    {DocType::Text, "text"},
    {DocType::SaleInvoice, "sale_invoice"},
    {DocType::LedgerReceipt, "ledger_receipt"},
    {DocType::SupplierPayment, "supplier_payment"},
}};

}  // namespace

std::string_view code(MessageStatus status) {
  for (const auto& [s, text] : kStatuses)
    if (s == status) return text;
  // Met only by a status missing from the table: a new enumerator without its pair would be logged
  // as simulated.
  return "simulated";
}

std::optional<MessageStatus> message_status_of(std::string_view text) {
  for (const auto& [s, t] : kStatuses)
    if (t == text) return s;
  // An unknown text gives no value rather than a default, so the caller can tell it from a real
  // status.
  return std::nullopt;
}

std::string_view code(DocType type) {
  for (const auto& [d, text] : kDocTypes)
    if (d == type) return text;
  // As for statuses, a type left out of the table would be logged as plain text.
  return "text";
}

ConfigRow load_config(db::Connection& db) {
  db::Statement q(db,
                  "SELECT business_name, phone_number_id, default_country_code, enabled, access_token"
                  " FROM messaging_settings WHERE id = 1");
  ConfigRow c;
  // Without the row, the defaults of ConfigRow stand: country code 224 and sending disabled, the
  // same as the table's own.
  if (!q.step()) return c;
  c.business_name = q.get_optional_text("business_name");
  c.phone_number_id = q.get_optional_text("phone_number_id");
  c.default_country_code = q.get_text("default_country_code");
  c.enabled = q.get_bool("enabled");
  c.access_token = q.get_optional_text("access_token");
  return c;
}

// Inserts row 1 or overwrites it, whichever applies. All the columns are replaced, the token
// included, so a caller changing one setting must start from the loaded row: saving a ConfigRow
// with no token erases the stored one.
void save_config(db::Connection& db, const ConfigRow& c) {
  db::Statement(db,
                "INSERT INTO messaging_settings (id, business_name, phone_number_id, default_country_code, enabled,"
                " access_token) VALUES (1, ?, ?, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET"
                " business_name = excluded.business_name, phone_number_id = excluded.phone_number_id,"
                " default_country_code = excluded.default_country_code, enabled = excluded.enabled,"
                " access_token = excluded.access_token")
      .bind(1, c.business_name)
      .bind(2, c.phone_number_id)
      .bind(3, c.default_country_code)
      .bind(4, c.enabled)
      .bind(5, c.access_token)
      .run();
}

// The token is reduced to whether one is stored, so the page can show that it is set without
// receiving it.
nlohmann::json config_json(const ConfigRow& c) {
  return {{"business_name", text_or_null(c.business_name)},
          {"phone_number_id", text_or_null(c.phone_number_id)},
          {"default_country_code", c.default_country_code},
          {"enabled", c.enabled},
          {"has_token", c.access_token.has_value()}};
}

// The id field is not used; the database assigns the id that is returned. The user must exist, as
// user_id refers to the users table.
std::int64_t insert_message(db::Connection& db, const MessageRow& m) {
  db::Statement(db,
                "INSERT INTO whatsapp_messages (created_at, to_phone, doc_type, status, body, error,"
                " provider_message_id, user_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
      .bind(1, m.created_at)
      .bind(2, m.to_phone)
      .bind(3, code(m.doc_type))
      .bind(4, code(m.status))
      .bind(5, m.body)
      .bind(6, m.error)
      .bind(7, m.provider_message_id)
      .bind(8, m.user_id)
      .run();
  return db.last_insert_id();
}

// Status and document type go out as stored, without passing through the enumerations, so an
// unfamiliar code is still listed. Ids are sent as text, which spares a JavaScript reader the
// rounding of numbers above 2^53. An empty log gives an empty array.
nlohmann::json recent_messages_json(db::Connection& db, int limit) {
  db::Statement q(db,
                  "SELECT id, created_at, to_phone, doc_type, status, body, error FROM whatsapp_messages"
                  " ORDER BY id DESC LIMIT ?");
  q.bind(1, limit);
  auto out = nlohmann::json::array();
  while (q.step())
    out.push_back({{"id", std::to_string(q.get_int("id"))},
                   {"created_at", q.get_text("created_at")},
                   {"to_phone", q.get_text("to_phone")},
                   {"doc_type", q.get_text("doc_type")},
                   {"status", q.get_text("status")},
                   {"body", text_or_null(q.get_optional_text("body"))},
                   {"error", text_or_null(q.get_optional_text("error"))}});
  return out;
}

// No value means that the customer does not exist. One without consent is still returned, with the
// flag false, so the caller must look at it.
std::optional<Recipient> customer_recipient(db::Connection& db, std::int64_t customer_id) {
  const auto c = customers::load_customer(db, customer_id);
  if (!c) return std::nullopt;
  return Recipient{RecipientKind::Customer, c->phone, c->whatsapp_opt_in};
}

// The flag is a fixed false, as no consent is read for a third party; the recipient's kind tells
// this apart from a customer who has not opted in.
std::optional<Recipient> third_party_recipient(db::Connection& db, std::int64_t party_id) {
  const auto p = treasury::load_party(db, party_id);
  if (!p) return std::nullopt;
  return Recipient{RecipientKind::ThirdParty, p->fields.phone, false};
}

// Same rule as for third parties: the kind, not the flag, says that this is a supplier.
std::optional<Recipient> supplier_recipient(db::Connection& db, std::int64_t supplier_id) {
  const auto s = suppliers::load_supplier(db, supplier_id);
  if (!s) return std::nullopt;
  return Recipient{RecipientKind::Supplier, s->phone, false};
}

}  // namespace zelko::messaging
