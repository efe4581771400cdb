#pragma once

// Offline terminals and the sales they uploaded.

#include "db/database.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace zelko::offline {

struct TerminalRow {
  std::int64_t id = 0;
  std::string code;
  std::int64_t store_id = 0;
  std::string name;
  bool is_active = true;
};
std::optional<TerminalRow> load_terminal(db::Connection& db, std::int64_t id);
std::optional<TerminalRow> terminal_by_key(db::Connection& db, const std::string& device_key);
std::int64_t insert_terminal(db::Connection& db, const std::string& device_key, const std::string& name,
                             const std::string& platform, std::int64_t store_id, const std::string& now);
void set_terminal_code(db::Connection& db, std::int64_t id, const std::string& code);
void update_terminal(db::Connection& db, std::int64_t id, std::int64_t store_id, const std::string& name,
                     const std::string& platform, const std::string& now);
// false when there is no such terminal.
bool set_terminal_active(db::Connection& db, std::int64_t id, bool active);
// The highest invoice sequence the terminal uploaded in the year (0 when none).
std::int64_t last_invoice_sequence(db::Connection& db, std::int64_t terminal_id, const std::string& year);

// The sale an upload of this reference made, when it was already received.
std::optional<std::int64_t> uploaded_sale(db::Connection& db, const std::string& client_reference);
// The sale a payment's idempotency key was recorded on.
std::optional<std::int64_t> sale_of_payment_key(db::Connection& db, const std::string& key);

struct NewUpload {
  std::string client_reference;
  std::int64_t sale_id = 0;
  std::optional<std::int64_t> terminal_id;
  std::optional<std::string> invoice_number;
  std::optional<std::string> invoice_year;
  std::optional<std::int64_t> invoice_sequence;
  std::string received_at;
};
void insert_upload(db::Connection& db, const NewUpload& upload);

}  // namespace zelko::offline
