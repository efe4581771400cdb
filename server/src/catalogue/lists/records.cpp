/*
 * Holds the fixed table of reference lists and the SQL on catalogue_refs, the one table that
 * stores the entries of them all. ref_list turns a path segment into a row of the fixed table, and
 * most functions here take that row to keep their queries to one list. Products carry an entry's
 * name as text, so a rename writes both tables while a deletion touches catalogue_refs alone.
 */
#include "catalogue/lists/records.hpp"

#include "catalogue/records.hpp"
#include "core/json.hpp"

namespace zelko::catalogue::lists {

namespace {

constexpr RefList kRefLists[] = {
    // A unit is printed after every quantity: it stays short.
    {"categories", "category", "Cette catégorie", 80},
    {"families", "family", "Cette famille", 80},
    {"brands", "brand", "Cette marque", 80},
    {"units", "unit", "Cette unité", 30},
    {"collections", "collection", "Cette collection", 80},
};

}  // namespace

const RefList* ref_list(const std::string& name) {
  for (const auto& l : kRefLists)
    if (name == l.list) return &l;
  return nullptr;
}

nlohmann::json entries_json(db::Connection& db, const RefList& l) {
  db::Statement q(db, "SELECT id, name, description FROM catalogue_refs WHERE list = ? ORDER BY name COLLATE NOCASE");
  q.bind(1, l.list);
  // Set to an array at once: a default json is null, and an empty list has to be sent as [].
  nlohmann::json out = nlohmann::json::array();
  while (q.step())
    out.push_back({{"id", id_text(q.get_int("id"))},
                   {"name", q.get_text("name")},
                   {"description", text_or_null(q.get_optional_text("description"))}});
  return out;
}

bool entry_exists(db::Connection& db, const RefList& l, std::int64_t id) {
  // The list is part of the test, so the id of a brand is not found under units.
  db::Statement q(db, "SELECT 1 FROM catalogue_refs WHERE id = ? AND list = ?");
  q.bind_all(id, std::string(l.list));
  return q.step();
}

bool name_taken(db::Connection& db, const RefList& l, const std::string& name, std::optional<std::int64_t> except) {
  // IS NOT, because except is null for a new entry: id <> NULL would match no row and let every
  // duplicate through. With an id, the entry's own row is left out, so it can change the case of
  // its name.
  db::Statement q(db, "SELECT 1 FROM catalogue_refs WHERE list = ? AND name = ? COLLATE NOCASE AND id IS NOT ?");
  q.bind_all(std::string(l.list), name, except);
  return q.step();
}

std::int64_t insert_entry(db::Connection& db, const RefList& l, const std::string& name,
                          const std::optional<std::string>& description) {
  db::Statement(db, "INSERT INTO catalogue_refs (list, name, description) VALUES (?, ?, ?)")
      .bind_all(std::string(l.list), name, description)
      .run();
  return db.last_insert_id();
}

void update_entry(db::Connection& db, const RefList& l, std::int64_t id, const std::string& name,
                  const std::optional<std::string>& description) {
  // The old name is read before either write, as it is the only link to the products to rename.
  // The id must be that of an existing entry; the update route makes sure of it through entry_of.
  db::Statement old(db, "SELECT name FROM catalogue_refs WHERE id = ?");
  old.bind(1, id);
  old.step();
  const auto previous = old.get_text("name");
  // The column comes from our fixed list above, never from the request.
  db::Statement(db, std::string("UPDATE products SET ") + l.column + " = ? WHERE " + l.column + " = ?")
      .bind_all(name, previous)
      .run();
  db::Statement(db, "UPDATE catalogue_refs SET name = ?, description = ? WHERE id = ?")
      .bind_all(name, description, id)
      .run();
}

void delete_entry(db::Connection& db, std::int64_t id) {
  db::Statement(db, "DELETE FROM catalogue_refs WHERE id = ?").bind(1, id).run();
}

}  // namespace zelko::catalogue::lists
