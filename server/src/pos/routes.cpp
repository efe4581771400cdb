#include "pos/routes.hpp"

#include "pos/cash_sessions/routes.hpp"
#include "pos/items/routes.hpp"
#include "pos/payments/routes.hpp"
#include "pos/returns/routes.hpp"
#include "pos/sales/routes.hpp"

namespace zelko::pos {

std::vector<http::Route> routes() {
  std::vector<http::Route> all;
  for (auto table : {sales::routes, items::routes, payments::routes, cash_sessions::routes, returns::routes}) {
    auto list = table();
    all.insert(all.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
  }
  return all;
}

}  // namespace zelko::pos
