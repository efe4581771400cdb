#pragma once

// What the route files of the catalogue's families share: the names their tables use, who reads and
// who writes, the refusal of a body that is not an object, and the reading of an enum's name.

#include "catalogue/records.hpp"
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

// A field that names a value of an enum, read through the enum's one mapping (`from`); absent gives
// nullopt, anything else refused as BodyReader::choice refuses it.
template <class From>
auto read_enum(BodyReader& in, const nlohmann::json& body, const char* name, From&& from)
    -> decltype(from(std::string_view{})) {
  if (!in.has(name)) return std::nullopt;
  const auto& v = body[name];
  if (v.is_string())
    if (auto e = from(v.get_ref<const std::string&>())) return e;
  in.refuse(name, "Valeur non reconnue.");
  return std::nullopt;
}

}  // namespace zelko::catalogue
