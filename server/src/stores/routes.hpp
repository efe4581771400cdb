#pragma once

#include "core/result.hpp"
#include "db/database.hpp"
#include "http/router.hpp"

#include <optional>
#include <string>
#include <vector>

namespace zelko::stores {

struct NewStore {
  std::string name;
  std::optional<std::string> address, city, phone;
};
// Checks and stores a new shop or depot.
Result<std::int64_t> create_store(db::Connection& db, const NewStore& store);

// /stores: the company's shops and depots.
std::vector<http::Route> routes();

}  // namespace zelko::stores
