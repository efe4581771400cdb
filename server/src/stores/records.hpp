#pragma once

#include "core/result.hpp"
#include "db/database.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace zelko::stores {

struct StoreRow {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> address, city, phone;
  bool is_active = true;
};

std::vector<StoreRow> list_stores(db::Connection& db, bool with_virtual);
std::optional<StoreRow> load_store(db::Connection& db, std::int64_t id);
// An active store of that id (what a sale, a cash session or a restock may name).
bool is_active_store(db::Connection& db, std::int64_t id);
nlohmann::json store_json(const StoreRow& store);

struct NewStore {
  std::string name;
  std::optional<std::string> address, city, phone;
  bool is_virtual = false;  // a stock location of its own (a tournée's), never a shop
};
// Checks and stores a new shop or depot.
Result<std::int64_t> create_store(db::Connection& db, const NewStore& store);

// The columns a store's edit may change, one at a time.
void set_name(db::Connection& db, std::int64_t id, const std::string& name);
void set_active(db::Connection& db, std::int64_t id, bool active);
// The store is the only active one left (virtual stores are not counted).
bool is_last_active_store(db::Connection& db, std::int64_t id);
// A cash session of the store is still open (the register's own table).
bool has_open_cash_session(db::Connection& db, std::int64_t id);
// "address", "city" or "phone".
void set_contact_field(db::Connection& db, std::int64_t id, std::string_view field,
                       const std::optional<std::string>& value);

}  // namespace zelko::stores
