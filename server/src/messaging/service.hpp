#pragma once

// WhatsApp messaging: its settings, and one send for a text and for the documents of the other
// families. A send reads what it needs, calls the provider with no database connection held, then
// writes its row in the log.

#include "core/result.hpp"
#include "db/database.hpp"
#include "messaging/records.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zelko::messaging {

// The settings as the page sends them; an absent field keeps what is stored.
struct ConfigInput {
  std::optional<std::optional<std::string>> business_name, phone_number_id;
  std::optional<std::string> default_country_code;
  std::optional<bool> enabled;
  std::optional<std::string> access_token;
};
Result<ConfigInput> read_config(const nlohmann::json& body);
// Real sending needs a number id and a token.
Result<ConfigRow> update_config(db::Connection& db, const ConfigInput& input);

// A message ready to go, as the family owning its document drew it.
struct Outgoing {
  std::string phone;  // as stored; made international by the send
  DocType doc_type = DocType::Text;
  std::string body;  // the text, or the caption of the document
  std::optional<std::string> file_name, pdf;
};
// Reads on a connection what the message needs: the family's checks, the recipient, the PDF.
using Draft = std::function<Result<Outgoing>(db::Connection&)>;

Result<std::string> read_text(const nlohmann::json& body);
Draft text_draft(std::int64_t customer_id, std::string text);
// `origin` is this server's own address, for the invoice's verification link.
Draft sale_invoice_draft(std::int64_t sale_id, std::string origin);
Draft ledger_receipt_draft(std::int64_t entry_id);
Draft supplier_payment_draft(std::int64_t payment_id);

// How a send reaches the database: a short read first, then the call's writer.
struct Connections {
  std::function<void(const std::function<void(db::Connection&)>&)> read;
  std::function<db::Connection&()> write;
};
// What came of a send that got as far as the provider, or as the simulation. `refusal` is set
// when it failed: its row is written all the same, and the call answers the refusal.
struct Delivery {
  MessageStatus status = MessageStatus::Simulated;
  std::optional<Error> refusal;
};
// An Error when nothing was written: the draft's refusal or a bad number.
Result<Delivery> send(const Connections& via, const Draft& draft, std::optional<std::int64_t> user);

}  // namespace zelko::messaging
