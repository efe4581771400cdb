#pragma once

// The rows of WhatsApp messaging: its settings and the log of what was sent or simulated.

#include "db/database.hpp"
#include "messaging/rules.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelko::messaging {

enum class MessageStatus { Simulated, Sent, Failed, Queued };
std::string_view code(MessageStatus status);
std::optional<MessageStatus> message_status_of(std::string_view text);

// What a message carries: a text, or one of the documents sent to the person it concerns.
enum class DocType { Text, SaleInvoice, LedgerReceipt, SupplierPayment };
std::string_view code(DocType type);

struct ConfigRow {
  std::optional<std::string> business_name;
  std::optional<std::string> phone_number_id;
  std::string default_country_code = "224";
  bool enabled = false;
  // Write-only: never in a reply, a log line or a message row.
  std::optional<std::string> access_token;
};
ConfigRow load_config(db::Connection& db);
void save_config(db::Connection& db, const ConfigRow& config);
// The settings as the page reads them: `has_token`, never the token.
nlohmann::json config_json(const ConfigRow& config);

struct MessageRow {
  std::int64_t id = 0;
  std::string created_at;
  std::string to_phone;  // international, without "+"
  DocType doc_type = DocType::Text;
  MessageStatus status = MessageStatus::Simulated;
  std::optional<std::string> body, error, provider_message_id;
  std::optional<std::int64_t> user_id;
};
std::int64_t insert_message(db::Connection& db, const MessageRow& row);
// The newest `limit` rows, newest first, as JSON.
nlohmann::json recent_messages_json(db::Connection& db, int limit);

// The recipients of the documents, read from their owners' rows.
std::optional<Recipient> customer_recipient(db::Connection& db, std::int64_t customer_id);
std::optional<Recipient> third_party_recipient(db::Connection& db, std::int64_t party_id);
std::optional<Recipient> supplier_recipient(db::Connection& db, std::int64_t supplier_id);

}  // namespace zelko::messaging
