#pragma once

#include "core/result.hpp"
#include "core/role.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelko::auth {

// "+224 620-00.00.01" → "+224620000001"; nullopt when what remains is not a phone number.
std::optional<std::string> normalize_phone(std::string_view text);
// 4 to 6 digits: the quick sign-in PIN of a terminal.
bool valid_pin(std::string_view pin);
// 4 to 8 characters: the approval PIN of a manager or an admin.
bool valid_approval_pin(std::string_view pin);
constexpr bool may_hold_approval_pin(Role role) { return role == Role::Manager || role == Role::Admin; }
constexpr std::size_t kMinPasswordLength = 8;
// The roles an account may be given: a client never signs in.
inline constexpr const char* kStaffRolesOnly =
    "Un compte doit avoir un rôle du personnel : agent, caissier, gérant ou administrateur.";
inline constexpr const char* kTemporaryPasswordExpired =
    "Ce mot de passe temporaire a expiré : demandez-en un nouveau à votre responsable.";
// A temporary password past its end no longer signs in; one without a known end still does.
constexpr bool temporary_password_expired(bool must_change, std::optional<std::int64_t> expires, std::int64_t now) {
  return must_change && expires && now >= *expires;
}

// An account as the creation call sends it.
struct NewUserForm {
  std::string full_name;
  std::string phone;
  std::string password;
  std::string role;
  std::optional<std::int64_t> store_id;
  std::optional<std::string> pin;
};
// The same, checked: name trimmed, phone normalised, role known.
struct NewUser {
  std::string full_name;
  std::string phone;
  Role role = Role::Client;
  std::optional<std::int64_t> store_id;
  std::string password;
  std::optional<std::string> pin;
};
// The checks that need no database; the field errors gathered in `invalid`.
NewUser check_new_user(const NewUserForm& form, Error& invalid);
// The general error for the field errors found, or nullopt when there are none.
std::optional<Error> field_errors(Error invalid);

// Nobody but an admin gives a role at or above their own.
bool may_create_role(Role actor, Role created);
// An admin manages every account (edit, activation, PIN, permissions), another role only those of
// lower roles.
bool may_manage_user(Role actor, Role target);
// An admin resets anyone else's password, another role only those of lower roles; never one's own.
bool may_reset_password(Role actor, std::int64_t actor_id, Role target, std::int64_t target_id);

}  // namespace zelko::auth
