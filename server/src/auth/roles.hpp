#pragma once

#include "core/role.hpp"
#include "db/database.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelko::auth {

struct PermissionInfo {
  std::string_view name;
  std::string_view label;
};
// Every permission name, in display order.
const std::vector<PermissionInfo>& permission_catalog();
bool is_known_permission(std::string_view name);
std::vector<std::string> role_default_permissions(Role role);
// The role's defaults with the user's overrides applied, in catalogue order. Admin gets them all.
std::vector<std::string> effective_permissions(db::Connection& db, std::int64_t user_id, Role role);

}  // namespace zelko::auth
