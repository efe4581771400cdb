/*
 * Reads and writes local_pins, which holds one row per account: a PIN hash, a count of wrong tries
 * and a blocked flag. A PIN check loads the row, compares the hash elsewhere, then reports the
 * outcome through accept_pin or count_wrong_pin. Storing a PIN, new or replaced, clears both the
 * count and the block; a right PIN clears only the count, and only while the row is not blocked.
 */
#include "local/pin/records.hpp"

#include "core/clock.hpp"
#include "core/role.hpp"

namespace zelko::local::pin {

std::optional<PinRow> load_pin(db::Connection& db, std::int64_t user_id) {
  db::Statement q(db, "SELECT pin_hash, failed_tries, blocked FROM local_pins WHERE user_id = ?");
  q.bind(1, user_id);
  if (!q.step()) return std::nullopt;
  return PinRow{q.get_text("pin_hash"), q.get_int("failed_tries"), q.get_bool("blocked")};
}

nlohmann::json pin_state_json(db::Connection& db, std::int64_t user_id) {
  const auto row = load_pin(db, user_id);
  return {{"has_pin", row.has_value()}, {"blocked", row && row->blocked}};
}

void delete_pin(db::Connection& db, std::int64_t user_id) {
  db::Statement(db, "DELETE FROM local_pins WHERE user_id = ?").bind(1, user_id).run();
}

void unblock_pin(db::Connection& db, std::int64_t user_id) {
  db::Statement(db, "UPDATE local_pins SET failed_tries = 0, blocked = 0 WHERE user_id = ?").bind(1, user_id).run();
}

void store_pin(db::Connection& db, std::int64_t user_id, const std::string& pin_hash) {
  db::Statement(db,
                "INSERT INTO local_pins (user_id, pin_hash, failed_tries, blocked, updated_at) VALUES (?, ?, 0, 0, ?)"
                " ON CONFLICT(user_id) DO UPDATE SET pin_hash = excluded.pin_hash, failed_tries = 0, blocked = 0,"
                " updated_at = excluded.updated_at")
      .bind_all(user_id, pin_hash, iso_utc(now_seconds()))
      .run();
}

// The hash in the condition ties the reset to the PIN that was checked, so a PIN replaced
// meanwhile matches no row. SQLite counts matched rows even when the value stays the same, so a
// count already at 0 still gives 1 change.
bool accept_pin(db::Connection& db, std::int64_t user_id, const std::string& checked_hash) {
  db::Statement(db, "UPDATE local_pins SET failed_tries = 0 WHERE user_id = ? AND pin_hash = ? AND blocked = 0")
      .bind_all(user_id, checked_hash)
      .run();
  return db.changes() == 1;
}

// Both expressions read the count from before the update: at 4 wrong tries, 4 + 1 >= 5 stores 5
// and blocks. An account without a PIN returns no row and answers false.
bool count_wrong_pin(db::Connection& db, std::int64_t user_id) {
  // One statement, so wrong PINs sent at the same time all count.
  db::Statement q(db,
                  "UPDATE local_pins SET failed_tries = failed_tries + 1, blocked = (failed_tries + 1 >= ?)"
                  " WHERE user_id = ? RETURNING blocked");
  q.bind_all(kMaxWrongPins, user_id);
  const bool blocked = q.step() && q.get_bool("blocked");
  q.run();
  return blocked;
}

std::vector<PinUser> pin_users(db::Connection& db) {
  db::Statement q(db,
                  "SELECT u.id, u.full_name, u.role FROM users u JOIN local_pins p ON p.user_id = u.id"
                  " WHERE p.blocked = 0 AND u.is_active = 1 AND u.role <> ?1 AND u.must_change_password = 0"
                  " AND (u.store_id IS NULL OR NOT EXISTS (SELECT 1 FROM terminal)"
                  "      OR u.store_id = (SELECT store_id FROM terminal WHERE id = 1))"
                  " ORDER BY u.full_name COLLATE NOCASE, u.id");
  q.bind(1, role_name(Role::Client));
  std::vector<PinUser> out;
  while (q.step()) out.push_back({q.get_int("id"), q.get_text("full_name"), q.get_text("role")});
  return out;
}

}  // namespace zelko::local::pin
