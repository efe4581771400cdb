/*
 * Refuses a name that another entry of the list bears, then inserts or updates; the entry's own id
 * goes to the check so that it can keep its name.
 */
#include "catalogue/lists/service.hpp"

namespace zelko::catalogue::lists {

Result<std::int64_t> save_entry(db::Connection& db, const RefList& l, std::optional<std::int64_t> id,
                                const std::string& name, const std::optional<std::string>& description) {
  if (name_taken(db, l, name, id)) {
    const auto text = std::string(l.label) + " existe déjà.";
    return Error::conflict(text).field("name", text);
  }
  if (!id) return insert_entry(db, l, name, description);
  update_entry(db, l, *id, name, description);
  return *id;
}

}  // namespace zelko::catalogue::lists
