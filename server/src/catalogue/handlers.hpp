#pragma once

// What the catalogue's route files share: the names their tables use, who reads and who writes, and
// the refusal of a body that is not an object. Included by the family's route files only.

#include "core/result.hpp"
#include "http/router.hpp"

namespace zelko::catalogue {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

// Agents and cashiers read the catalogue; managers and admins write it.
inline const Access kStaff = Access::at_least(Role::Agent);
inline const Access kManager = Access::at_least(Role::Manager);

inline Error not_object() { return Error::bad_input("Le corps de la requête doit être un objet JSON."); }

}  // namespace zelko::catalogue
