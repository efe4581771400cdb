/*
 * Both lookups scan one table of roles and their texts, so the two directions stay in step.
 */
#include "core/role.hpp"

namespace zelko {

namespace {

constexpr std::pair<Role, std::string_view> kNames[] = {
    {Role::Client, "client"},   {Role::Agent, "agent"}, {Role::Cashier, "cashier"},
    {Role::Manager, "manager"}, {Role::Admin, "admin"},
};

}  // namespace

std::optional<Role> parse_role(std::string_view name) {
  for (const auto& [role, text] : kNames)
    if (text == name) return role;
  return std::nullopt;
}

std::string_view role_name(Role role) {
  for (const auto& [r, text] : kNames)
    if (r == role) return text;
  // Reached only by a value outside the table, which gets the lowest role's name.
  return "client";
}

}  // namespace zelko
