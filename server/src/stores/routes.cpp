#include "stores/routes.hpp"

#include "core/clock.hpp"
#include "http/body.hpp"

namespace zelko::stores {

namespace {

using http::Access;
using http::Method;
using http::Reply;
using http::Request;

nlohmann::json optional_text(const db::Statement& q, int column) {
  auto v = q.get_optional_text(column);
  return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

nlohmann::json store_json(const db::Statement& q) {
  return {{"id", std::to_string(q.get_int(0))}, {"name", q.get_text(1)},       {"address", optional_text(q, 2)},
          {"city", optional_text(q, 3)},         {"phone", optional_text(q, 4)}, {"is_active", q.get_int(5) != 0}};
}

// An optional text of the body: absent = keep, null or blank = clear, text = set.
struct TextChange {
  bool present = false;
  std::optional<std::string> value;
};

Result<TextChange> text_change(const nlohmann::json& body, const char* name, std::size_t max) {
  TextChange c;
  auto it = body.find(name);
  if (it == body.end()) return c;
  c.present = true;
  if (it->is_null()) return c;
  if (!it->is_string()) return Error::bad_input(std::string("Le champ ") + name + " doit être un texte.");
  auto text = http::trim(it->get<std::string>());
  if (auto problem = http::name_problem(text, max, std::string("Le champ ") + name)) return Error::bad_input(*problem);
  if (!text.empty()) c.value = std::move(text);
  return c;
}

Result<Reply> list(Request& req) {
  const bool with_virtual = req.query("include_virtual").value_or("") == "true";
  db::Statement q(req.db,
                  "SELECT id, name, address, city, phone, is_active FROM stores"
                  " WHERE is_virtual = 0 OR ? ORDER BY id");
  q.bind(1, with_virtual);
  nlohmann::json out = nlohmann::json::array();
  while (q.step()) out.push_back(store_json(q));
  return Reply::json(out);
}

Result<Reply> create(Request& req) {
  if (!req.body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  NewStore s;
  s.name = http::text_field(req.body, "name").value_or("");
  for (auto [field, target] : {std::pair{"address", &s.address}, std::pair{"city", &s.city},
                               std::pair{"phone", &s.phone}}) {
    auto c = text_change(req.body, field, 200);
    if (!c) return c.error();
    *target = c->value;
  }
  auto id = create_store(req.db, s);
  if (!id) return id.error();
  db::Statement q(req.db, "SELECT id, name, address, city, phone, is_active FROM stores WHERE id = ?");
  q.bind(1, id.value());
  q.step();
  return Reply::json(store_json(q), 201);
}

Result<Reply> update(Request& req) {
  const auto id = http::parse_id(req.param("id"));
  if (!req.body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  db::Statement exists(req.db, "SELECT 1 FROM stores WHERE id = ?");
  exists.bind(1, id.value_or(0));
  if (!id || !exists.step()) return Error::not_found("Magasin introuvable.");

  if (auto name = req.body.find("name"); name != req.body.end()) {
    const auto text = name->is_string() ? http::trim(name->get<std::string>()) : std::string{};
    if (text.empty()) return Error::bad_input("Le nom du magasin est obligatoire.");
    if (auto problem = http::name_problem(text, 120, "Le nom du magasin")) return Error::bad_input(*problem);
    db::Statement(req.db, "UPDATE stores SET name = ? WHERE id = ?").bind_all(text, *id).run();
  }
  for (const char* field : {"address", "city", "phone"}) {
    auto c = text_change(req.body, field, 200);
    if (!c) return c.error();
    if (!c->present) continue;
    db::Statement(req.db, std::string("UPDATE stores SET ") + field + " = ? WHERE id = ?")
        .bind_all(c->value, *id)
        .run();
  }
  if (auto active = req.body.find("is_active"); active != req.body.end()) {
    if (!active->is_boolean()) return Error::bad_input("Le champ is_active doit valoir true ou false.");
    db::Statement(req.db, "UPDATE stores SET is_active = ? WHERE id = ?").bind_all(active->get<bool>(), *id).run();
  }
  db::Statement q(req.db, "SELECT id, name, address, city, phone, is_active FROM stores WHERE id = ?");
  q.bind(1, *id);
  q.step();
  return Reply::json(store_json(q));
}

}  // namespace

Result<std::int64_t> create_store(db::Connection& db, const NewStore& store) {
  const auto name = http::trim(store.name);
  if (name.empty()) return Error::bad_input("Le nom du magasin est obligatoire.").field("name", "Le nom du magasin est obligatoire.");
  if (auto problem = http::name_problem(name, 120, "Le nom du magasin"))
    return Error::bad_input(*problem).field("name", *problem);
  db::Statement(db, "INSERT INTO stores (name, address, city, phone, created_at) VALUES (?, ?, ?, ?, ?)")
      .bind_all(name, store.address, store.city, store.phone, iso_utc(now_seconds()))
      .run();
  return db.last_insert_id();
}

std::vector<http::Route> routes() {
  return {
      {Method::Get, "/api/v1/stores", list, Access::signed_in()},
      {Method::Post, "/api/v1/stores", create, Access::permission("stores.manage")},
      {Method::Patch, "/api/v1/stores/{id}", update, Access::permission("stores.manage")},
  };
}

}  // namespace zelko::stores
