/*
 * Reads, checks and creates user accounts, and stores their PINs. Both lookups select the same
 * columns and turn the row into a UserRow, which user_json and session_user_json then shape for
 * replies. create_user gathers the refused fields before it answers, then looks for the phone
 * among the existing accounts, and only then writes. Phones are compared as exact text, so a
 * number has to go through normalize_phone before a lookup or an insert.
 */
#include "auth/users.hpp"

#include "auth/roles.hpp"
#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "http/body.hpp"

namespace zelko::auth {

namespace {

// read_user takes these by position: a column added, removed or moved here has to be changed there
// too.
constexpr const char* kUserColumns =
    "id, full_name, phone, role, store_id, is_active, employee_id, password_hash, must_change_password";

UserRow read_user(const db::Statement& q) {
  UserRow u;
  u.id = q.get_int(0);
  u.full_name = q.get_text(1);
  u.phone = q.get_text(2);
  u.role = q.get_text(3);
  u.store_id = q.get_optional_int(4);
  u.is_active = q.get_int(5) != 0;
  u.employee_id = q.get_optional_text(6);
  u.password_hash = q.get_text(7);
  u.must_change_password = q.get_int(8) != 0;
  return u;
}

nlohmann::json optional_id(const std::optional<std::int64_t>& id) {
  return id ? nlohmann::json(std::to_string(*id)) : nlohmann::json(nullptr);
}

}  // namespace

// Inactive accounts are returned as well, so a caller that minds has to look at is_active itself.
std::optional<UserRow> load_user(db::Connection& db, std::int64_t id) {
  db::Statement q(db, std::string("SELECT ") + kUserColumns + " FROM users WHERE id = ?");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return read_user(q);
}

std::optional<UserRow> find_user_by_phone(db::Connection& db, const std::string& normalized_phone) {
  db::Statement q(db, std::string("SELECT ") + kUserColumns + " FROM users WHERE phone = ?");
  q.bind(1, normalized_phone);
  if (!q.step()) return std::nullopt;
  return read_user(q);
}

std::optional<std::string> normalize_phone(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' || c == '-' || c == '.' || c == '(' || c == ')' || c == '\t') continue;
    // A '+' is taken only before the first digit, though separators may precede it: "(+224) 620"
    // keeps it, while in "224+620" it falls through to the digit test and the text is refused.
    if (c == '+' && out.empty()) {
      out += c;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    out += c;
  }
  // The sign does not count as a digit: "+224620" has 7 characters but 6 digits, and just passes.
  const std::size_t digits = out.size() - (out.starts_with('+') ? 1 : 0);
  if (digits < 6 || digits > 15) return std::nullopt;
  return out;
}

bool valid_pin(std::string_view pin) {
  if (pin.size() < 4 || pin.size() > 6) return false;
  for (char c : pin)
    if (c < '0' || c > '9') return false;
  return true;
}

// password_hash and must_change_password stay out of the reply. Numeric ids go out as text, and a
// missing store or employee as null.
nlohmann::json user_json(const UserRow& user) {
  return {
      {"id", std::to_string(user.id)},
      {"full_name", user.full_name},
      {"phone", user.phone},
      {"role", user.role},
      {"store_id", optional_id(user.store_id)},
      {"is_active", user.is_active},
      {"employee_id", user.employee_id ? nlohmann::json(*user.employee_id) : nlohmann::json(nullptr)},
  };
}

nlohmann::json session_user_json(db::Connection& db, const UserRow& user) {
  auto out = user_json(user);
  out["permissions"] = effective_permissions(db, user.id, user.role);
  // These values stand when the tenant table has no row 1, so the reply has the same keys either
  // way.
  out["tenant_name"] = nullptr;
  out["tenant_logo_url"] = nullptr;
  out["attribute_labels"] = {{"first", "Taille"}, {"second", "Couleur"}};
  db::Statement t(db, "SELECT name, logo_file_id, attribute_first, attribute_second FROM tenant WHERE id = 1");
  if (t.step()) {
    out["tenant_name"] = t.get_text(0);
    if (auto logo = t.get_optional_int(1)) out["tenant_logo_url"] = "/api/v1/files/" + std::to_string(*logo);
    out["attribute_labels"] = {{"first", t.get_text(2)}, {"second", t.get_text(3)}};
  }
  return out;
}

// The PIN is hashed but its form is not checked here; create_user runs valid_pin first.
void store_pin(db::Connection& db, std::int64_t user_id, std::string_view pin) {
  db::Statement(db,
                "INSERT INTO local_pins (user_id, pin_hash, failed_tries, blocked, updated_at) VALUES (?, ?, 0, 0, ?)"
                " ON CONFLICT(user_id) DO UPDATE SET pin_hash = excluded.pin_hash, failed_tries = 0, blocked = 0,"
                " updated_at = excluded.updated_at")
      .bind_all(user_id, crypto::hash_secret(pin), iso_utc(now_seconds()))
      .run();
}

Result<std::int64_t> create_user(db::Connection& db, const NewUser& user) {
  Error invalid = Error::bad_input("Le compte n'a pas pu être créé : vérifiez les champs signalés.");
  const std::string name = http::trim(user.full_name);
  if (name.empty()) invalid.field("full_name", "Le nom complet est obligatoire.");
  else if (auto problem = http::name_problem(name, 120, "Le nom complet")) invalid.field("full_name", *problem);
  const auto phone = normalize_phone(user.phone);
  if (!phone) invalid.field("phone", "Le numéro de téléphone n'est pas valide (ex. +224 620 00 00 00).");
  // The message spells out the 8, so it has to change along with kMinPasswordLength.
  if (http::char_count(user.password) < kMinPasswordLength)
    invalid.field("password", "Le mot de passe doit contenir au moins 8 caractères.");
  if (!is_known_role(user.role)) invalid.field("role", "Rôle inconnu : " + user.role + ".");
  if (user.pin && !valid_pin(*user.pin)) invalid.field("pin", "Le code PIN doit contenir 4 à 6 chiffres.");
  if (user.store_id) {
    db::Statement s(db, "SELECT is_active FROM stores WHERE id = ?");
    s.bind(1, *user.store_id);
    if (!s.step()) invalid.field("store_id", "Magasin introuvable.");
    else if (s.get_int(0) == 0) invalid.field("store_id", "Ce magasin est désactivé.");
  }
  if (!invalid.fields.empty()) {
    // With a single refused field, its first message replaces the general one.
    if (invalid.fields.size() == 1) invalid.message = invalid.fields.begin()->front().get<std::string>();
    return invalid;
  }
  // An invalid phone has already returned above, so *phone holds a value from here on.
  if (find_user_by_phone(db, *phone)) return Error::conflict("Ce numéro de téléphone est déjà utilisé par un compte.");

  db::Statement(db,
                "INSERT INTO users (full_name, phone, role, store_id, password_hash, created_at)"
                " VALUES (?, ?, ?, ?, ?, ?)")
      .bind_all(name, *phone, user.role, user.store_id, crypto::hash_secret(user.password), iso_utc(now_seconds()))
      .run();
  // Read before store_pin, whose own insert could change the last inserted id.
  const auto id = db.last_insert_id();
  if (user.pin) store_pin(db, id, *user.pin);
  return id;
}

}  // namespace zelko::auth
