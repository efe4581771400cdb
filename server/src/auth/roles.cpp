#include "auth/roles.hpp"

#include <algorithm>
#include <map>

namespace zelko::auth {

int role_rank(std::string_view role) {
  if (role == "agent") return 1;
  if (role == "cashier") return 2;
  if (role == "manager") return 3;
  if (role == "admin") return 4;
  return 0;
}

bool is_known_role(std::string_view role) {
  return role == "client" || role == "agent" || role == "cashier" || role == "manager" || role == "admin";
}

bool is_staff_role(std::string_view role) { return is_known_role(role) && role != "client"; }

const std::vector<PermissionInfo>& permission_catalog() {
  static const std::vector<PermissionInfo> catalog = {
      {"settings.manage", "Profil et réglages de l'entreprise"},
      {"users.manage", "Utilisateurs et droits"},
      {"stores.manage", "Magasins et dépôts"},
      {"pos.discount", "Modifier le prix d'une ligne en caisse"},
  };
  return catalog;
}

std::vector<std::string> role_default_permissions(std::string_view role) {
  if (role == "admin") {
    std::vector<std::string> all;
    for (const auto& p : permission_catalog()) all.emplace_back(p.name);
    return all;
  }
  if (role == "manager") return {"stores.manage", "pos.discount"};
  return {};
}

std::vector<std::string> effective_permissions(db::Connection& db, std::int64_t user_id, std::string_view role) {
  auto granted = role_default_permissions(role);
  if (role == "admin") return granted;
  std::map<std::string, bool> overrides;
  db::Statement q(db, "SELECT permission, granted FROM user_permission_overrides WHERE user_id = ?");
  q.bind(1, user_id);
  while (q.step()) overrides[q.get_text(0)] = q.get_int(1) != 0;
  std::vector<std::string> out;
  for (const auto& p : permission_catalog()) {
    const std::string name(p.name);
    bool on = std::find(granted.begin(), granted.end(), name) != granted.end();
    if (auto it = overrides.find(name); it != overrides.end()) on = it->second;
    if (on) out.push_back(name);
  }
  return out;
}

}  // namespace zelko::auth
