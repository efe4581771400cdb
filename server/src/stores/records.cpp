/*
 * Reads and writes the stores table on the caller's connection, opening no transaction of its own.
 * Rows come back as StoreRow through one shared column list and reader, and store_json gives them
 * their API shape. Only create_store checks its text; the setters write what they are given, so
 * the caller checks id and value first. The yes/no queries are asked before a store is put away or
 * named elsewhere.
 */
#include "stores/records.hpp"

#include "core/clock.hpp"
#include "core/json.hpp"
#include "http/body.hpp"

#include <stdexcept>

namespace zelko::stores {

namespace {

// read_store fetches these by name, so the two must change together. is_virtual is left out, so a
// StoreRow can't tell a virtual store from a shop.
constexpr const char* kColumns = "id, name, address, city, phone, is_active";

StoreRow read_store(const db::Statement& q) {
  return {q.get_int("id"),
          q.get_text("name"),
          q.get_optional_text("address"),
          q.get_optional_text("city"),
          q.get_optional_text("phone"),
          q.get_bool("is_active")};
}

}  // namespace

std::vector<StoreRow> list_stores(db::Connection& db, bool with_virtual) {
  // When set, the bound flag makes the OR true for every row; otherwise only is_virtual = 0
  // passes. Inactive stores are listed either way.
  db::Statement q(db, std::string("SELECT ") + kColumns + " FROM stores WHERE is_virtual = 0 OR ? ORDER BY id");
  q.bind(1, with_virtual);
  std::vector<StoreRow> out;
  while (q.step()) out.push_back(read_store(q));
  return out;
}

std::optional<StoreRow> load_store(db::Connection& db, std::int64_t id) {
  db::Statement q(db, std::string("SELECT ") + kColumns + " FROM stores WHERE id = ?");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return read_store(q);
}

nlohmann::json store_json(const StoreRow& s) {
  return {{"id", std::to_string(s.id)},         {"name", s.name},
          {"address", text_or_null(s.address)}, {"city", text_or_null(s.city)},
          {"phone", text_or_null(s.phone)},     {"is_active", s.is_active}};
}

// The trimmed name is what gets checked and stored, while the contact fields go in as given.
// is_active isn't named, so the column's default of 1 applies.
Result<std::int64_t> create_store(db::Connection& db, const NewStore& store) {
  const auto name = http::trim(store.name);
  if (name.empty())
    return Error::bad_input("Le nom du magasin est obligatoire.").field("name", "Le nom du magasin est obligatoire.");
  if (auto problem = http::name_problem(name, 120, "Le nom du magasin"))
    return Error::bad_input(*problem).field("name", *problem);
  db::Statement(db, "INSERT INTO stores (name, address, city, phone, is_virtual, created_at) VALUES (?, ?, ?, ?, ?, ?)")
      .bind_all(name, store.address, store.city, store.phone, store.is_virtual, iso_utc(now_seconds()))
      .run();
  return db.last_insert_id();
}

void set_name(db::Connection& db, std::int64_t id, const std::string& name) {
  db::Statement(db, "UPDATE stores SET name = ? WHERE id = ?").bind_all(name, id).run();
}

void set_active(db::Connection& db, std::int64_t id, bool active) {
  db::Statement(db, "UPDATE stores SET is_active = ? WHERE id = ?").bind_all(active, id).run();
}

// An inactive or virtual store gives false, as it doesn't count. With shop 1 and virtual store 2
// both active, asking for 1 finds counted true and others 0, hence true.
bool is_last_active_store(db::Connection& db, std::int64_t id) {
  db::Statement q(db,
                  "SELECT (SELECT is_active AND NOT is_virtual FROM stores WHERE id = ?1) AS counted,"
                  " (SELECT COUNT(*) FROM stores WHERE is_active = 1 AND is_virtual = 0 AND id <> ?1) AS others");
  q.bind(1, id);
  q.step();
  return q.get_bool("counted") && q.get_int("others") == 0;
}

bool has_open_cash_session(db::Connection& db, std::int64_t id) {
  db::Statement q(db, "SELECT 1 FROM cash_sessions WHERE store_id = ? AND closed_at IS NULL LIMIT 1");
  q.bind(1, id);
  return q.step();
}

void set_contact_field(db::Connection& db, std::int64_t id, std::string_view field,
                       const std::optional<std::string>& value) {
  // The column name is one of ours, never the caller's text.
  const char* sql = field == "address" ? "UPDATE stores SET address = ? WHERE id = ?"
                    : field == "city"  ? "UPDATE stores SET city = ? WHERE id = ?"
                    : field == "phone" ? "UPDATE stores SET phone = ? WHERE id = ?"
                                       : nullptr;
  if (!sql) throw std::logic_error("champ de magasin inconnu");
  db::Statement(db, sql).bind_all(value, id).run();
}

// Virtual stores pass too, since is_virtual isn't tested.
bool is_active_store(db::Connection& db, std::int64_t id) {
  db::Statement q(db, "SELECT 1 FROM stores WHERE id = ? AND is_active = 1");
  q.bind(1, id);
  return q.step();
}

}  // namespace zelko::stores
