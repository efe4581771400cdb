#pragma once

#include "db/database.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelko::auth {

// client 0, agent 1, cashier 2, manager 3, admin 4; an unknown role ranks 0.
int role_rank(std::string_view role);
bool is_known_role(std::string_view role);
// The roles that may hold a session: every role but "client".
bool is_staff_role(std::string_view role);

struct PermissionInfo {
  std::string_view name;
  std::string_view label;
};
// Every permission name, in display order.
const std::vector<PermissionInfo>& permission_catalog();
std::vector<std::string> role_default_permissions(std::string_view role);
// The role's defaults with the user's overrides applied, in catalogue order. Admin gets them all.
std::vector<std::string> effective_permissions(db::Connection& db, std::int64_t user_id, std::string_view role);

}  // namespace zelko::auth
