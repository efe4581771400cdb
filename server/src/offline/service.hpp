#pragma once

// A device registers as an offline terminal, and uploads the sales it made while the server was out
// of reach. An upload runs the register's own payment and checkout, so both stay one sale.

#include "core/result.hpp"
#include "db/database.hpp"
#include "offline/records.hpp"
#include "pos/payments/service.hpp"
#include "pos/records.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace zelko::offline {

struct TerminalInput {
  std::string device_key;
  std::int64_t store_id = 0;
  std::string name;
  std::string platform;
};
// A known device key updates its terminal; a new one gets a short code ("T07") from its id.
Result<TerminalRow> register_terminal(db::Connection& db, const TerminalInput& input);
nlohmann::json terminal_json(db::Connection& db, const TerminalRow& terminal);

// A sale as the device's queue holds it: the draft made on the server before it went out of reach,
// the payments it took meanwhile, the invoice number it printed.
struct UploadInput {
  std::string client_reference;
  std::optional<std::int64_t> terminal_id;
  std::optional<std::string> invoice_number;
  std::string draft_sale_id;
  // Payment objects as the register sends them, each read with `pos::read_payment` in its turn.
  nlohmann::json pending_payments = nlohmann::json::array();
  pos::Delivery delivery = pos::Delivery::Now;
  // The cash session open on the device when it sold.
  std::optional<std::int64_t> cash_session_id;
};

// A reference received before answers its sale unchanged. Never a 5xx for what the device sent:
// the queue retries those for ever.
Result<pos::SaleRow> upload_sale(db::Connection& db, const UploadInput& input, std::optional<std::int64_t> user);

}  // namespace zelko::offline
