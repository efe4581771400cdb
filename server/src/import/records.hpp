#pragma once

// What the data import reads of the other families' rows: the records a row may repeat, and the
// catalogue as its export writes it.

#include "core/money.hpp"
#include "db/database.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zelko::imports {

// Customers by the digits of their phone → name.
std::map<std::string, std::string> customers_by_phone(db::Connection& db);
// Suppliers by their name (upper case, letters only) and the digits of their phone → name.
std::map<std::pair<std::string, std::string>, std::string> suppliers_by_name_and_phone(db::Connection& db);
// Variants' SKUs (lower case) and barcodes → their product's name.
std::map<std::string, std::string> variants_by_code(db::Connection& db);

struct CatalogueLine {
  std::int64_t variant_id = 0, product_id = 0;
  std::string product, variant, base_unit;
  std::optional<std::string> sku, barcode;
  Money display_price, floor_price, cost_price;
  std::optional<Money> wholesale_price;
  bool active = true;  // the variant and its product
};
// Every variant, by product name then creation.
std::vector<CatalogueLine> catalogue_lines(db::Connection& db);
std::optional<CatalogueLine> catalogue_line(db::Connection& db, std::int64_t variant_id);

}  // namespace zelko::imports
