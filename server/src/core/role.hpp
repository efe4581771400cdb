#pragma once

#include <optional>
#include <string_view>

namespace zelko {

// The roles of an account, lowest first: a role passes every test of the roles below it.
enum class Role { Client = 0, Agent = 1, Cashier = 2, Manager = 3, Admin = 4 };

// "manager" → Role::Manager; nullopt for any other text.
std::optional<Role> parse_role(std::string_view name);
std::string_view role_name(Role role);
// The roles that may hold a session: every role but the client's.
constexpr bool is_staff(Role role) { return role != Role::Client; }

}  // namespace zelko
