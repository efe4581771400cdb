#pragma once

#include "db/database.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace zelko::customers {

// Every customer by name, as JSON records.
nlohmann::json list_customers(db::Connection& db);
// Name or code containing the text, or phone containing its digits; names starting with the text
// first; `limit` at most.
nlohmann::json search_customers(db::Connection& db, const std::string& text, int limit);

}  // namespace zelko::customers
