#include "auth/routes.hpp"

namespace zelko::auth {

// Append only: a migration that has run is never edited. Versions are shared by every family and
// applied in order (see db/migrations.hpp).
std::vector<db::Migration> migrations() {
  return {
      {2, "users and sessions", R"sql(
      CREATE TABLE users (
        id                    INTEGER PRIMARY KEY,
        full_name             TEXT NOT NULL,
        phone                 TEXT NOT NULL UNIQUE,
        role                  TEXT NOT NULL CHECK (role IN ('client', 'agent', 'cashier', 'manager', 'admin')),
        store_id              INTEGER REFERENCES stores(id),
        is_active             INTEGER NOT NULL DEFAULT 1,
        employee_id           TEXT,
        password_hash         TEXT NOT NULL,
        must_change_password  INTEGER NOT NULL DEFAULT 0,
        created_at            TEXT NOT NULL
      ) STRICT;
      CREATE TABLE user_permission_overrides (
        user_id     INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        permission  TEXT NOT NULL,
        granted     INTEGER NOT NULL,
        PRIMARY KEY (user_id, permission)
      ) STRICT;
      CREATE TABLE sessions (
        id               INTEGER PRIMARY KEY,
        user_id          INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        access_hash      TEXT NOT NULL UNIQUE,
        access_expires   INTEGER NOT NULL,
        refresh_hash     TEXT NOT NULL UNIQUE,
        refresh_expires  INTEGER NOT NULL,
        restricted       INTEGER NOT NULL DEFAULT 0,
        created_at       TEXT NOT NULL
      ) STRICT;
      CREATE INDEX sessions_user ON sessions(user_id);
    )sql"},
      {7, "index of session expiry", R"sql(
      CREATE INDEX sessions_refresh_expires ON sessions(refresh_expires);
    )sql"},
      // Temporary passwords given before this one get the full lifetime from the upgrade on.
      {41, "expiry of temporary passwords", R"sql(
      ALTER TABLE users ADD COLUMN temporary_password_expires INTEGER;
      UPDATE users SET temporary_password_expires = CAST(strftime('%s', 'now') AS INTEGER) + 86400
       WHERE must_change_password = 1;
    )sql"},
      // The approval PIN (set by an admin, it authorises a price or a discount) apart from the
      // quick sign-in PIN of this terminal (set by its owner). Until now one PIN served both and
      // only managers and admins can hold an approval PIN: theirs stays their approval PIN, since
      // an admin may have set it, and they choose a sign-in PIN anew; the others' stays their
      // sign-in PIN, which only they could have set.
      {58, "approval PINs apart from sign-in PINs", R"sql(
      CREATE TABLE approval_pins (
        user_id     INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
        pin_hash    TEXT NOT NULL,
        updated_at  TEXT NOT NULL
      ) STRICT;
      INSERT INTO approval_pins (user_id, pin_hash, updated_at)
        SELECT p.user_id, p.pin_hash, p.updated_at FROM local_pins p JOIN users u ON u.id = p.user_id
        WHERE u.role IN ('manager', 'admin');
      DELETE FROM local_pins WHERE user_id IN (SELECT user_id FROM approval_pins);
    )sql"},
  };
}

}  // namespace zelko::auth
