/*
 * Holds the SQL for offline terminals and the sales they upload, one statement per function, with
 * no business rule of its own. Lookups answer nullopt when no row matches, and refusing a request
 * is left to the service. A terminal is created in two calls, insert_terminal then
 * set_terminal_code, because its code is built from the row id.
 */
#include "offline/records.hpp"

namespace zelko::offline {

namespace {

// Shared by both terminal lookups, which append their own WHERE. read_terminal fetches these
// columns by name, so a column dropped here breaks both.
constexpr const char* kTerminalColumns = "SELECT id, code, store_id, name, is_active FROM offline_terminals";

// Needs a statement whose step() has just returned true. The values fill TerminalRow by position,
// so they must keep the order of its fields.
TerminalRow read_terminal(const db::Statement& q) {
  return {q.get_int("id"), q.get_text("code"), q.get_int("store_id"), q.get_text("name"), q.get_bool("is_active")};
}

}  // namespace

std::optional<TerminalRow> load_terminal(db::Connection& db, std::int64_t id) {
  db::Statement q(db, std::string(kTerminalColumns) + " WHERE id = ?");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return read_terminal(q);
}

std::optional<TerminalRow> terminal_by_key(db::Connection& db, const std::string& device_key) {
  db::Statement q(db, std::string(kTerminalColumns) + " WHERE device_key = ?");
  q.bind(1, device_key);
  if (!q.step()) return std::nullopt;
  return read_terminal(q);
}

// The code starts as "tmp-" plus the device key, a placeholder until the row id is known. Creation
// and last-seen times both take `now`.
std::int64_t insert_terminal(db::Connection& db, const std::string& device_key, const std::string& name,
                             const std::string& platform, std::int64_t store_id, const std::string& now) {
  db::Statement(db,
                "INSERT INTO offline_terminals (device_key, code, name, platform, store_id, created_at, last_seen_at)"
                " VALUES (?, ?, ?, ?, ?, ?, ?)")
      .bind_all(device_key, "tmp-" + device_key, name, platform, store_id, now, now)
      .run();
  return db.last_insert_id();
}

void set_terminal_code(db::Connection& db, std::int64_t id, const std::string& code) {
  db::Statement(db, "UPDATE offline_terminals SET code = ? WHERE id = ?").bind_all(code, id).run();
}

// Leaves the code and the active flag alone, so numbers already printed under that code still
// match after a change of store.
void update_terminal(db::Connection& db, std::int64_t id, std::int64_t store_id, const std::string& name,
                     const std::string& platform, const std::string& now) {
  db::Statement(db, "UPDATE offline_terminals SET store_id = ?, name = ?, platform = ?, last_seen_at = ? WHERE id = ?")
      .bind_all(store_id, name, platform, now, id)
      .run();
}

bool set_terminal_active(db::Connection& db, std::int64_t id, bool active) {
  db::Statement(db, "UPDATE offline_terminals SET is_active = ? WHERE id = ?").bind_all(active, id).run();
  return db.changes() > 0;
}

std::int64_t last_invoice_sequence(db::Connection& db, std::int64_t terminal_id, const std::string& year) {
  // MAX over no rows is NULL, which COALESCE turns into 0. Gaps do not matter: sequences 3, 7 and
  // 5 give 7.
  db::Statement q(db,
                  "SELECT COALESCE(MAX(invoice_sequence), 0) AS last FROM offline_uploads"
                  " WHERE terminal_id = ? AND invoice_year = ?");
  q.bind_all(terminal_id, year);
  return q.step() ? q.get_int("last") : 0;
}

std::optional<std::int64_t> uploaded_sale(db::Connection& db, const std::string& client_reference) {
  db::Statement q(db, "SELECT sale_id FROM offline_uploads WHERE client_reference = ?");
  q.bind(1, client_reference);
  if (!q.step()) return std::nullopt;
  return q.get_int("sale_id");
}

std::optional<std::int64_t> sale_of_payment_key(db::Connection& db, const std::string& key) {
  db::Statement q(db, "SELECT sale_id FROM sale_payments WHERE idempotency_key = ?");
  q.bind(1, key);
  if (!q.step()) return std::nullopt;
  return q.get_int("sale_id");
}

// Year and sequence are stored beside the full number so that last_invoice_sequence can compare
// them without parsing text.
void insert_upload(db::Connection& db, const NewUpload& u) {
  db::Statement(db,
                "INSERT INTO offline_uploads (client_reference, sale_id, terminal_id, invoice_number, invoice_year,"
                " invoice_sequence, received_at) VALUES (?, ?, ?, ?, ?, ?, ?)")
      .bind_all(u.client_reference, u.sale_id, u.terminal_id, u.invoice_number, u.invoice_year, u.invoice_sequence,
                u.received_at)
      .run();
}

}  // namespace zelko::offline
