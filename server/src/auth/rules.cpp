/*
 * Checks what a caller sends for an account and decides by role who may act on whom, without
 * touching the database. check_new_user gathers at most one problem per field in the caller's
 * Error, and field_errors turns that into a single answer, or nothing. The NewUser is returned
 * even when a check failed, so the errors must be looked at before it is used.
 */
#include "auth/rules.hpp"

#include "http/body.hpp"

namespace zelko::auth {

std::optional<std::string> normalize_phone(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' || c == '-' || c == '.' || c == '(' || c == ')' || c == '\t') continue;
    // A plus is kept only before the first digit: "224+620" falls through to the digit test and is
    // refused.
    if (c == '+' && out.empty()) {
      out += c;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    out += c;
  }
  // The plus does not count: "+224620000001" is 13 characters but 12 digits.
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

// Any UTF-8 text of the right length passes, letters included, unlike valid_pin.
bool valid_approval_pin(std::string_view pin) {
  const auto n = http::char_count(pin);
  return http::is_utf8(pin) && n >= 4 && n <= 8;
}

NewUser check_new_user(const NewUserForm& form, Error& invalid) {
  NewUser u;
  u.full_name = http::trim(form.full_name);
  if (u.full_name.empty())
    invalid.field("full_name", "Le nom complet est obligatoire.");
  else if (auto problem = http::name_problem(u.full_name, 120, "Le nom complet"))
    invalid.field("full_name", *problem);
  const auto phone = normalize_phone(form.phone);
  if (!phone)
    invalid.field("phone", "Le numéro de téléphone n'est pas valide (ex. +224 620 00 00 00).");
  else
    u.phone = *phone;
  if (http::char_count(form.password) < kMinPasswordLength)
    invalid.field("password", "Le mot de passe doit contenir au moins 8 caractères.");
  u.password = form.password;
  const auto role = parse_role(form.role);
  if (!role)
    invalid.field("role", "Rôle inconnu : " + form.role + ".");
  else if (!is_staff(*role))
    invalid.field("role", kStaffRolesOnly);
  else
    u.role = *role;
  // Whether the role may hold a PIN is asked only once the role is known; an unknown role gets its
  // own error alone.
  if (form.pin && !valid_approval_pin(*form.pin))
    invalid.field("pin", "Le PIN doit contenir 4 à 8 caractères.");
  else if (form.pin && role && !may_hold_approval_pin(*role))
    invalid.field("pin", "Seuls les gérants et les administrateurs ont un PIN d'autorisation.");
  u.pin = form.pin;
  u.store_id = form.store_id;
  return u;
}

std::optional<Error> field_errors(Error invalid) {
  if (invalid.fields.empty()) return std::nullopt;
  // A lone problem becomes the general message; with two or more, the message already in `invalid`
  // stays.
  if (invalid.fields.size() == 1) invalid.message = invalid.fields.begin()->front().get<std::string>();
  return invalid;
}

bool may_create_role(Role actor, Role created) { return actor == Role::Admin || created < actor; }

bool may_manage_user(Role actor, Role target) { return actor == Role::Admin || actor > target; }

// The identity test applies to admins too, so being Admin never opens one's own password here.
bool may_reset_password(Role actor, std::int64_t actor_id, Role target, std::int64_t target_id) {
  return actor_id != target_id && (actor == Role::Admin || actor > target);
}

}  // namespace zelko::auth
