/*
 * Reads and writes accounts, permission overrides, approval PINs and sessions with SQL on the
 * connection it is given. No function here opens a transaction, so steps that must stand together,
 * such as the delete and inserts of replace_permission_overrides, rely on the caller holding one.
 * The account readers share one column list and one row reader: a new column goes into
 * kUserColumns, read_user and UserRow together. Sessions are found by a token hash and joined to
 * their user, so a lookup gives the account's present role and state.
 */
#include "auth/records.hpp"

#include "auth/roles.hpp"
#include "core/clock.hpp"
#include "core/json.hpp"
#include "tenant/records.hpp"

namespace zelko::auth {

namespace {

// read_user fetches these by name, so their order is free, but a column left out here cannot be
// read there.
constexpr const char* kUserColumns =
    "id, full_name, phone, role, store_id, is_active, employee_id, password_hash, must_change_password,"
    " temporary_password_expires";

// Needs a statement whose step() has just returned true: it copies the current row and does not
// advance, which lets list_users call it in a loop.
UserRow read_user(const db::Statement& q) {
  UserRow u;
  u.id = q.get_int("id");
  u.full_name = q.get_text("full_name");
  u.phone = q.get_text("phone");
  // The table's CHECK keeps the role to the known names.
  u.role = parse_role(q.get_text("role")).value_or(Role::Client);
  u.store_id = q.get_optional_int("store_id");
  u.is_active = q.get_bool("is_active");
  u.employee_id = q.get_optional_text("employee_id");
  u.password_hash = q.get_text("password_hash");
  u.must_change_password = q.get_bool("must_change_password");
  // Null for a password of the user's own; set_password_hash writes it together with
  // must_change_password.
  u.temporary_password_expires = q.get_optional_int("temporary_password_expires");
  return u;
}

}  // namespace

std::optional<UserRow> load_user(db::Connection& db, std::int64_t id) {
  db::Statement q(db, std::string("SELECT ") + kUserColumns + " FROM users WHERE id = ?");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return read_user(q);
}

// The match is exact, so the phone must come in the form in which it was stored. The column is
// UNIQUE, so there is at most one row.
std::optional<UserRow> find_user_by_phone(db::Connection& db, const std::string& normalized_phone) {
  db::Statement q(db, std::string("SELECT ") + kUserColumns + " FROM users WHERE phone = ?");
  q.bind(1, normalized_phone);
  if (!q.step()) return std::nullopt;
  return read_user(q);
}

std::vector<UserRow> list_users(db::Connection& db) {
  // The id settles the order of equal names, so the list does not shuffle between two calls.
  db::Statement q(db, std::string("SELECT ") + kUserColumns + " FROM users ORDER BY full_name COLLATE NOCASE, id");
  std::vector<UserRow> out;
  while (q.step()) out.push_back(read_user(q));
  return out;
}

// Goes into replies as it is, so the password hash and the state of a temporary password are left
// out. The id is sent as text, not as a number.
nlohmann::json user_json(const UserRow& user) {
  return {
      {"id", std::to_string(user.id)},
      {"full_name", user.full_name},
      {"phone", user.phone},
      {"role", role_name(user.role)},
      {"store_id", id_or_null(user.store_id)},
      {"is_active", user.is_active},
      {"employee_id", text_or_null(user.employee_id)},
  };
}

nlohmann::json session_user_json(db::Connection& db, const UserRow& user) {
  auto out = user_json(user);
  out["permissions"] = effective_permissions(db, user.id, user.role);
  // These values stand when the tenant row does not exist yet; the row overwrites them below. The
  // logo also stays null when the row has none.
  out["tenant_name"] = nullptr;
  out["tenant_logo_url"] = nullptr;
  out["attribute_labels"] = {{"first", "Taille"}, {"second", "Couleur"}};
  db::Statement t(db, "SELECT name, logo_file_id, attribute_first, attribute_second FROM tenant WHERE id = 1");
  if (t.step()) {
    out["tenant_name"] = t.get_text("name");
    if (auto logo = t.get_optional_int("logo_file_id"))
      out["tenant_logo_url"] = "/api/v1/files/" + std::to_string(*logo);
    out["attribute_labels"] = {{"first", t.get_text("attribute_first")}, {"second", t.get_text("attribute_second")}};
  }
  out["capabilities"] = tenant::company_capabilities(db);
  return out;
}

// A returned text means refusal and an empty result means the store is fine, which is easy to read
// backwards in an if.
std::optional<std::string> store_problem(db::Connection& db, std::int64_t store_id) {
  db::Statement s(db, "SELECT is_active FROM stores WHERE id = ?");
  s.bind(1, store_id);
  if (!s.step()) return "Magasin introuvable.";
  if (!s.get_bool("is_active")) return "Ce magasin est désactivé.";
  return std::nullopt;
}

// `invalid` may already hold the problems of the form: the store's is added to them and all are
// returned at once. The phone is looked up only when no field is wrong, so a bad store and a taken
// phone give the store error first and the conflict on the next try.
Status check_new_user_in(db::Connection& db, const NewUser& user, Error& invalid) {
  if (user.store_id)
    if (auto problem = store_problem(db, *user.store_id)) invalid.field("store_id", *problem);
  if (auto e = field_errors(invalid)) return *e;
  // Gives a readable conflict; the UNIQUE constraint on phone would otherwise fail the insert.
  if (find_user_by_phone(db, user.phone))
    return Error::conflict("Ce numéro de téléphone est déjà utilisé par un compte.");
  return ok_status();
}

// Columns not named here take their defaults: the account is active, its password is not temporary
// and employee_id is null. Only the hashes given are stored; the plain password and PIN inside
// `user` are not used.
std::int64_t insert_user(db::Connection& db, const NewUser& user, const std::string& password_hash,
                         const std::optional<std::string>& pin_hash) {
  db::Statement(db,
                "INSERT INTO users (full_name, phone, role, store_id, password_hash, created_at)"
                " VALUES (?, ?, ?, ?, ?, ?)")
      .bind_all(user.full_name, user.phone, role_name(user.role), user.store_id, password_hash, iso_utc(now_seconds()))
      .run();
  const auto id = db.last_insert_id();
  if (pin_hash) store_approval_pin(db, id, *pin_hash);
  return id;
}

// One argument drives both columns, so they cannot disagree: 1700000000 stores
// must_change_password = 1 with that expiry, and an empty value stores 0 and NULL, which also ends
// an earlier temporary password.
void set_password_hash(db::Connection& db, std::int64_t user_id, const std::string& hash,
                       std::optional<std::int64_t> temporary_until) {
  db::Statement(db,
                "UPDATE users SET password_hash = ?, must_change_password = ?, temporary_password_expires = ?"
                " WHERE id = ?")
      .bind_all(hash, temporary_until.has_value(), temporary_until, user_id)
      .run();
}

void set_user_name(db::Connection& db, std::int64_t user_id, const std::string& full_name) {
  db::Statement(db, "UPDATE users SET full_name = ? WHERE id = ?").bind_all(full_name, user_id).run();
}

// Changes the column alone. An approval PIN that the new role may not hold is for the caller to
// delete, as update_user and make_client do.
void set_user_role(db::Connection& db, std::int64_t user_id, Role role) {
  db::Statement(db, "UPDATE users SET role = ? WHERE id = ?").bind_all(role_name(role), user_id).run();
}

// An empty store_id writes NULL and takes the account out of its store. Whether the store is
// active is for the caller to ask, through store_problem.
void set_user_store(db::Connection& db, std::int64_t user_id, std::optional<std::int64_t> store_id) {
  db::Statement(db, "UPDATE users SET store_id = ? WHERE id = ?").bind_all(store_id, user_id).run();
}

// Sessions are left as they are; update_user ends them itself after a deactivation.
void set_user_active(db::Connection& db, std::int64_t user_id, bool active) {
  db::Statement(db, "UPDATE users SET is_active = ? WHERE id = ?").bind_all(active, user_id).run();
}

std::int64_t other_active_admins(db::Connection& db, std::int64_t except) {
  db::Statement q(db, "SELECT COUNT(*) AS n FROM users WHERE role = ? AND is_active = 1 AND id <> ?");
  q.bind_all(role_name(Role::Admin), except);
  // COUNT gives one row even when nothing matches, so the result of step() needs no test. With
  // admins 1 and 2 active, except = 1 gives 1; with admin 1 alone it gives 0.
  q.step();
  return q.get_int("n");
}

// A permission missing from the map follows the role, which differs from one stored as false.
std::map<std::string, bool> permission_overrides(db::Connection& db, std::int64_t user_id) {
  std::map<std::string, bool> out;
  db::Statement q(db, "SELECT permission, granted FROM user_permission_overrides WHERE user_id = ?");
  q.bind(1, user_id);
  while (q.step()) out[q.get_text("permission")] = q.get_bool("granted");
  return out;
}

void replace_permission_overrides(db::Connection& db, std::int64_t user_id,
                                  const std::map<std::string, bool>& overrides) {
  // The old rows go first, since (user_id, permission) is the primary key and a repeated name
  // would fail the insert. An empty map leaves the account with its role's defaults alone.
  db::Statement(db, "DELETE FROM user_permission_overrides WHERE user_id = ?").bind(1, user_id).run();
  for (const auto& [name, granted] : overrides)
    db::Statement(db, "INSERT INTO user_permission_overrides (user_id, permission, granted) VALUES (?, ?, ?)")
        .bind_all(user_id, name, granted)
        .run();
}

// user_id is the primary key, so a second PIN updates the first one's row instead of adding
// another.
void store_approval_pin(db::Connection& db, std::int64_t user_id, const std::string& pin_hash) {
  db::Statement(db,
                "INSERT INTO approval_pins (user_id, pin_hash, updated_at) VALUES (?, ?, ?)"
                " ON CONFLICT(user_id) DO UPDATE SET pin_hash = excluded.pin_hash, updated_at = excluded.updated_at")
      .bind_all(user_id, pin_hash, iso_utc(now_seconds()))
      .run();
}

void delete_approval_pin(db::Connection& db, std::int64_t user_id) {
  db::Statement(db, "DELETE FROM approval_pins WHERE user_id = ?").bind(1, user_id).run();
}

std::int64_t insert_session(db::Connection& db, const NewSession& s) {
  db::Statement(db,
                "INSERT INTO sessions (user_id, access_hash, access_expires, refresh_hash, refresh_expires,"
                " restricted, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)")
      .bind_all(s.user_id, s.access_hash, s.access_expires, s.refresh_hash, s.refresh_expires, s.restricted,
                s.created_at)
      .run();
  return db.last_insert_id();
}

// Goes by the refresh expiry, since a session whose access token has run out can still be
// refreshed. The bound matches live_session: with refresh_expires = 100 and now = 100 the session
// is no longer found and is deleted.
void delete_expired_sessions(db::Connection& db, std::int64_t now) {
  db::Statement(db, "DELETE FROM sessions WHERE refresh_expires <= ?").bind(1, now).run();
}

namespace {

// Column names cannot be bound as parameters, so they are joined into the SQL: pass only fixed
// names, as the two callers below do. The hash and the time are bound. A session of a deactivated
// account is still returned, with user_active false, and the caller must look at it.
std::optional<LiveSession> live_session(db::Connection& db, const char* hash_column, const char* expires_column,
                                        const std::string& hash, std::int64_t now) {
  db::Statement q(db, std::string("SELECT s.id, s.user_id, s.restricted, u.role, u.is_active FROM sessions s"
                                  " JOIN users u ON u.id = s.user_id WHERE s.") +
                          hash_column + " = ? AND s." + expires_column + " > ?");
  q.bind_all(hash, now);
  if (!q.step()) return std::nullopt;
  return LiveSession{q.get_int("id"), q.get_int("user_id"), q.get_bool("restricted"), q.get_text("role"),
                     q.get_bool("is_active")};
}

}  // namespace

std::optional<LiveSession> session_by_refresh(db::Connection& db, const std::string& refresh_hash, std::int64_t now) {
  return live_session(db, "refresh_hash", "refresh_expires", refresh_hash, now);
}

std::optional<LiveSession> session_by_access(db::Connection& db, const std::string& access_hash, std::int64_t now) {
  return live_session(db, "access_hash", "access_expires", access_hash, now);
}

// Overwrites the access hash, so the previous access token finds no session any more; the refresh
// token and its expiry stay.
void set_session_access(db::Connection& db, std::int64_t session_id, const std::string& access_hash,
                        std::int64_t access_expires) {
  db::Statement(db, "UPDATE sessions SET access_hash = ?, access_expires = ? WHERE id = ?")
      .bind_all(access_hash, access_expires, session_id)
      .run();
}

void delete_user_sessions(db::Connection& db, std::int64_t user_id) {
  db::Statement(db, "DELETE FROM sessions WHERE user_id = ?").bind(1, user_id).run();
}

void delete_session(db::Connection& db, std::int64_t session_id) {
  db::Statement(db, "DELETE FROM sessions WHERE id = ?").bind(1, session_id).run();
}

}  // namespace zelko::auth
