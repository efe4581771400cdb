/*
 * Works out which permissions an account has from its role and its stored overrides. The catalogue
 * is the reference for the rest: it decides which names are known and the order of the result, so
 * a new permission has to be added there first.
 */
#include "auth/roles.hpp"

#include "auth/records.hpp"

#include <algorithm>
#include <map>

namespace zelko::auth {

const std::vector<PermissionInfo>& permission_catalog() {
  static const std::vector<PermissionInfo> catalog = {
      {"settings.manage", "Profil et réglages de l'entreprise"},
      {"users.manage", "Utilisateurs et droits"},
      {"stores.manage", "Magasins et dépôts"},
      {"pos.discount", "Modifier le prix d'une ligne en caisse"},
      {"customers.credit", "Plafonds, ajustements et soldes d'ouverture des clients"},
      {"payroll.manage", "Paie, primes et avances"},
      {"treasury.manage", "Trésorerie, tiers, dépenses et commissions"},
  };
  return catalog;
}

bool is_known_permission(std::string_view name) {
  const auto& c = permission_catalog();
  return std::any_of(c.begin(), c.end(), [&](const PermissionInfo& p) { return p.name == name; });
}

std::vector<std::string> role_default_permissions(Role role) {
  if (role == Role::Admin) {
    std::vector<std::string> all;
    for (const auto& p : permission_catalog()) all.emplace_back(p.name);
    return all;
  }
  // settings.manage and users.manage are left out, so a manager has them only through an override.
  if (role == Role::Manager)
    return {"stores.manage", "pos.discount", "customers.credit", "payroll.manage", "treasury.manage"};
  return {};
}

std::vector<std::string> effective_permissions(db::Connection& db, std::int64_t user_id, Role role) {
  auto granted = role_default_permissions(role);
  // Overrides are not even read for an admin, so a stored false takes nothing away.
  if (role == Role::Admin) return granted;
  const auto overrides = permission_overrides(db, user_id);
  std::vector<std::string> out;
  // Going through the catalogue ignores overrides of unknown names. For a manager with
  // {pos.discount: false, users.manage: true}, users.manage comes out and pos.discount does not.
  for (const auto& p : permission_catalog()) {
    const std::string name(p.name);
    bool on = std::find(granted.begin(), granted.end(), name) != granted.end();
    if (auto it = overrides.find(name); it != overrides.end()) on = it->second;
    if (on) out.push_back(name);
  }
  return out;
}

}  // namespace zelko::auth
