/*
 * Holds the queries behind activating a terminal: its identity, the stores it may belong to, its
 * sequence number and the tokens of activations in progress. The terminal table has a single row
 * with id 1, whose absence means not activated yet. A pending activation is stored and looked up
 * by token hash; the lookup does not use it up, so it can be found again until it expires or
 * delete_pending_activations removes it.
 */
#include "local/sync/records.hpp"

#include "core/clock.hpp"

namespace zelko::local::sync {

std::optional<Terminal> load_terminal(db::Connection& db) {
  db::Statement q(db, "SELECT code, name, central_url, store_id, activated_at FROM terminal WHERE id = 1");
  if (!q.step()) return std::nullopt;
  // Fills the fields by position, so this order must follow the declaration of Terminal and not
  // the SELECT: activated_at comes before store_id.
  return Terminal{q.get_text("code"), q.get_text("name"), q.get_text("central_url"), q.get_text("activated_at"),
                  q.get_int("store_id")};
}

nlohmann::json tenant_name(db::Connection& db) {
  db::Statement q(db, "SELECT name FROM tenant WHERE id = 1");
  return q.step() ? nlohmann::json(q.get_text("name")) : nlohmann::json(nullptr);
}

std::vector<StoreChoice> activation_stores(db::Connection& db) {
  db::Statement q(db, "SELECT id, name FROM stores WHERE is_active = 1 AND is_virtual = 0 ORDER BY id");
  std::vector<StoreChoice> out;
  while (q.step()) out.push_back({q.get_int("id"), q.get_text("name")});
  return out;
}

bool is_activation_store(db::Connection& db, std::int64_t store_id) {
  // Same conditions as the list in activation_stores; keep the two alike, or a listed store could
  // be refused.
  db::Statement s(db, "SELECT 1 FROM stores WHERE id = ? AND is_active = 1 AND is_virtual = 0");
  s.bind(1, store_id);
  return s.step();
}

std::string store_name(db::Connection& db, std::int64_t store_id) {
  db::Statement s(db, "SELECT name FROM stores WHERE id = ?");
  s.bind(1, store_id);
  return s.step() ? s.get_text("name") : std::string{};
}

std::int64_t next_terminal_sequence(db::Connection& db) {
  std::int64_t seq = 1;
  {
    // A stored "7" gives 8, and a missing key gives 1. The inner block ends the read statement
    // before the write to the same table.
    db::Statement q(db, "SELECT CAST(value AS INTEGER) AS seq FROM settings WHERE key = 'terminal_seq'");
    if (q.step()) seq = q.get_int("seq") + 1;
  }
  db::Statement(db,
                "INSERT INTO settings (key, value) VALUES ('terminal_seq', ?)"
                " ON CONFLICT(key) DO UPDATE SET value = excluded.value")
      .bind(1, std::to_string(seq))
      .run();
  return seq;
}

void insert_terminal(db::Connection& db, const Terminal& t, std::int64_t activated_by) {
  // The fixed id makes a second activation fail on the primary key instead of replacing the first.
  db::Statement(db,
                "INSERT INTO terminal (id, code, name, store_id, central_url, activated_by, activated_at)"
                " VALUES (1, ?, ?, ?, ?, ?, ?)")
      .bind_all(t.code, t.name, t.store_id, t.central_url, activated_by, t.activated_at)
      .run();
}

void insert_pending_activation(db::Connection& db, const std::string& token_hash, std::int64_t user_id,
                               std::int64_t expires_at) {
  db::Statement(db, "INSERT INTO pending_activations (token_hash, user_id, expires_at) VALUES (?, ?, ?)")
      .bind_all(token_hash, user_id, expires_at)
      .run();
}

std::optional<std::int64_t> pending_activation_user(db::Connection& db, const std::string& token_hash,
                                                    std::int64_t now) {
  // The expiry second itself is already too late: with expires_at 1000, a now of 999 finds the
  // user and 1000 does not. The cleanup's <= matches this, so it removes no row that is still
  // valid at the time it is given.
  db::Statement q(db, "SELECT user_id FROM pending_activations WHERE token_hash = ? AND expires_at > ?");
  q.bind_all(token_hash, now);
  if (!q.step()) return std::nullopt;
  return q.get_int("user_id");
}

void delete_pending_activations(db::Connection& db, std::optional<std::int64_t> expired_before) {
  if (expired_before)
    db::Statement(db, "DELETE FROM pending_activations WHERE expires_at <= ?").bind(1, *expired_before).run();
  else
    db::Statement(db, "DELETE FROM pending_activations").run();
}

}  // namespace zelko::local::sync
