/*
 * Serves the list, creation and edit of stores over HTTP. Handlers check the JSON body, call the
 * functions of records for the SQL, and answer with the store as read back from the table.
 * Refusals are returned as Error values with a French message for the user. Contact fields go
 * through text_change in both create and update, so they share the same limits.
 */
#include "stores/routes.hpp"

#include "http/body.hpp"
#include "stores/records.hpp"

namespace zelko::stores {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

// An optional text of the body: absent = keep, null or blank = clear, text = set.
struct TextChange {
  bool present = false;
  std::optional<std::string> value;
};

// The text is trimmed before its length is checked, so outer blanks don't count against max. For
// "city", a missing key gives present = false, while null or "  " gives present = true with no
// value, and " Labé " gives "Labé".
Result<TextChange> text_change(const nlohmann::json& body, const char* name, std::size_t max) {
  TextChange c;
  auto it = body.find(name);
  if (it == body.end()) return c;
  c.present = true;
  if (it->is_null()) return c;
  if (!it->is_string()) return Error::bad_input(std::string("Le champ ") + name + " doit être un texte.");
  auto text = http::trim(it->get<std::string>());
  if (auto problem = http::text_problem(text, max, std::string("Le champ ") + name, http::lines_of(name)))
    return Error::bad_input(*problem);
  if (!text.empty()) c.value = std::move(text);
  return c;
}

Result<Reply> list(Request& req) {
  // Only the exact text "true" adds the virtual stores; "1" or "TRUE" doesn't.
  const bool with_virtual = req.query("include_virtual").value_or("") == "true";
  nlohmann::json out = nlohmann::json::array();
  for (const auto& s : list_stores(req.db(), with_virtual)) out.push_back(store_json(s));
  return Reply::json(out);
}

Result<Reply> create(Request& req) {
  if (!req.body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  NewStore s;
  s.name = http::text_field(req.body, "name").value_or("");
  // present is ignored here: on a new store, an absent field and a cleared one both mean no value.
  for (auto [field, target] :
       {std::pair{"address", &s.address}, std::pair{"city", &s.city}, std::pair{"phone", &s.phone}}) {
    auto c = text_change(req.body, field, 200);
    if (!c) return c.error();
    *target = c->value;
  }
  auto id = create_store(req.db(), s);
  if (!id) return id.error();
  return Reply::json(store_json(*load_store(req.db(), id.value())), 201);
}

Result<Reply> update(Request& req) {
  const auto id = http::parse_id(req.param("id"));
  if (!req.body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  auto& db = req.db();
  // The id is tested first, so one that doesn't parse never reaches the query and gets the same
  // answer as an unknown one.
  if (!id || !load_store(db, *id)) return Error::not_found("Magasin introuvable.");

  if (auto name = req.body.find("name"); name != req.body.end()) {
    // A name that isn't a string, null included, becomes empty and is refused: unlike the contact
    // fields, a name can't be cleared.
    const auto text = name->is_string() ? http::trim(name->get<std::string>()) : std::string{};
    if (text.empty()) return Error::bad_input("Le nom du magasin est obligatoire.");
    if (auto problem = http::name_problem(text, 120, "Le nom du magasin")) return Error::bad_input(*problem);
    set_name(db, *id, text);
  }
  for (const char* field : {"address", "city", "phone"}) {
    auto c = text_change(req.body, field, 200);
    if (!c) return c.error();
    if (c->present) set_contact_field(db, *id, field, c->value);
  }
  // Both guards apply only when switching off, so reactivation skips them. They run before
  // set_active because is_last_active_store needs the store still counted as active.
  if (auto active = req.body.find("is_active"); active != req.body.end()) {
    if (!active->is_boolean()) return Error::bad_input("Le champ is_active doit valoir true ou false.");
    // Its sales and history stay; only a store whose register is closed can be put away.
    if (!active->get<bool>() && has_open_cash_session(db, *id))
      return Error::bad_input("Ce magasin a une session de caisse ouverte : clôturez-la avant de le désactiver.");
    // Accounts, sales and the register all need a store to belong to.
    if (!active->get<bool>() && is_last_active_store(db, *id))
      return Error::conflict("Impossible de désactiver le dernier magasin actif.");
    set_active(db, *id, active->get<bool>());
  }
  return Reply::json(store_json(*load_store(db, *id)));
}

}  // namespace

std::vector<http::Route> routes() {
  return {
      {Method::Get, "/api/v1/stores", list, Access::signed_in(), Mode::Read},
      {Method::Post, "/api/v1/stores", create, Access::with_permission("stores.manage"), Mode::Write},
      {Method::Patch, "/api/v1/stores/{id}", update, Access::with_permission("stores.manage"), Mode::Write},
  };
}

}  // namespace zelko::stores
