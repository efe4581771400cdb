#pragma once

// The reference lists of the catalogue (categories, families, brands, units, collections): the names
// products take, kept as text in the products' own columns.

#include "db/database.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace zelko::catalogue::lists {

struct RefList {
  const char* list;
  const char* column;  // the product column that names its entries
  const char* label;
  std::size_t max_name;  // characters
};
// The list of that path segment; nullptr when there is none.
const RefList* ref_list(const std::string& name);

nlohmann::json entries_json(db::Connection& db, const RefList& l);
bool entry_exists(db::Connection& db, const RefList& l, std::int64_t id);
// Another entry of the list with that name, case aside.
bool name_taken(db::Connection& db, const RefList& l, const std::string& name, std::optional<std::int64_t> except);
std::int64_t insert_entry(db::Connection& db, const RefList& l, const std::string& name,
                          const std::optional<std::string>& description);
// Renames the entry and the products that name it.
void update_entry(db::Connection& db, const RefList& l, std::int64_t id, const std::string& name,
                  const std::optional<std::string>& description);
// Products keep the name as free text.
void delete_entry(db::Connection& db, std::int64_t id);

}  // namespace zelko::catalogue::lists
