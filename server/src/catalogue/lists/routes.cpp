/*
 * Answers the requests on the reference lists, with one set of handlers for every list: the {list}
 * segment is looked up by ref_list, and an unknown one gets a 404. Creation and change meet in
 * save, which checks the body and hands it to save_entry; an absent id means a new entry. Change
 * and deletion first go through entry_of.
 */
#include "catalogue/lists/routes.hpp"

#include "catalogue/handlers.hpp"
#include "catalogue/lists/service.hpp"
#include "http/body.hpp"

namespace zelko::catalogue::lists {

namespace {

Result<Reply> list_entries(Request& req) {
  const auto* l = ref_list(req.param("list"));
  if (!l) return Error::not_found("Ressource introuvable.");
  return Reply::json(entries_json(req.db(), *l));
}

Result<Reply> save(Request& req, const RefList& l, std::optional<std::int64_t> id) {
  if (!req.body.is_object()) return not_object();
  BodyReader in(req.body);
  auto name = in.name("name", "Le nom est obligatoire.", l.max_name);
  if (!in.has("name")) in.refuse("name", "Le nom est obligatoire.");
  auto description = in.text("description", 500);
  if (!in.ok()) return in.error();
  // description is an optional within an optional: an empty outer one becomes a null description,
  // the same as an empty inner one. The name can be dereferenced because in.ok() has been checked
  // after the refusal of a missing one.
  auto saved = save_entry(req.db(), l, id, *name, description.value_or(std::nullopt));
  if (!saved) return saved.error();
  return Reply::json({{"id", id_text(saved.value())}, {"name", *name}}, id ? 200 : 201);
}

Result<Reply> create(Request& req) {
  const auto* l = ref_list(req.param("list"));
  if (!l) return Error::not_found("Ressource introuvable.");
  return save(req, *l, std::nullopt);
}

// The list and the entry of the path, when the entry is one of the list's.
std::optional<std::pair<const RefList*, std::int64_t>> entry_of(Request& req) {
  const auto* l = ref_list(req.param("list"));
  const auto id = http::parse_id(req.param("id"));
  // The order matters: the query dereferences both l and id. An unknown list, a malformed id and
  // an id of another list give the same empty result, so the callers answer 404 to each.
  if (!l || !id || !entry_exists(req.db(), *l, *id)) return std::nullopt;
  return std::pair{l, *id};
}

Result<Reply> update(Request& req) {
  const auto entry = entry_of(req);
  if (!entry) return Error::not_found("Entrée introuvable.");
  return save(req, *entry->first, entry->second);
}

Result<Reply> remove(Request& req) {
  const auto entry = entry_of(req);
  if (!entry) return Error::not_found("Entrée introuvable.");
  delete_entry(req.db(), entry->second);
  return Reply::no_content();
}

}  // namespace

std::vector<http::Route> routes() {
  return {
      {Method::Get, "/api/v1/catalogue/{list}", list_entries, kStaff, Mode::Read},
      {Method::Post, "/api/v1/catalogue/{list}", create, kManager, Mode::Write},
      {Method::Patch, "/api/v1/catalogue/{list}/{id}", update, kManager, Mode::Write},
      {Method::Delete, "/api/v1/catalogue/{list}/{id}", remove, kManager, Mode::Write},
  };
}

}  // namespace zelko::catalogue::lists
