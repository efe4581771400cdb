#pragma once

#include "db/database.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace zelko::customers {

// Every customer by name, as JSON records.
nlohmann::json list_customers(db::Connection& db);
// Name or code containing the text, or phone containing its digits; names starting with the text
// first; `limit` at most.
nlohmann::json search_customers(db::Connection& db, const std::string& text, int limit);

struct NewCustomer {
  std::optional<std::string> code;
  std::string full_name;
  std::string phone;
  std::string customer_type = "retail";
  std::int64_t discount_rate = 0;  // hundredths of a per cent
  std::int64_t loyalty_points = 0;
};

// Inserts the customer and answers its record.
nlohmann::json create_customer(db::Connection& db, const NewCustomer& c, const std::string& now);

}  // namespace zelko::customers
