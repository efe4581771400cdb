#pragma once

// A sale as a write call leaves it, for a reply made after the commit without reading it again.

#include "pos/records.hpp"

#include <nlohmann/json.hpp>

#include <vector>

namespace zelko::pos {

// The sale's row with what the call changed in it, and the lines and payments its totals were
// computed from.
struct SaleState {
  SaleRow sale;
  std::vector<ItemRow> items;
  std::vector<PaymentRow> payments;
};

// update_totals for a sale whose row the call holds (read at its start, with what the call changed
// in it since); the discount and the customer's rate come back from the table.
Result<SaleState> update_totals(db::Connection& db, SaleRow sale);
// A sale read whole, for a call that did not read its lines and payments itself.
Result<SaleState> load_sale_state(db::Connection& db, SaleId sale_id);
// The record from a call's own rows: reads only the customer's name and what returns credited, when
// the sale has them.
nlohmann::json sale_json(db::Connection& db, const SaleState& state);
std::string sale_json_text(db::Connection& db, const SaleState& state);

}  // namespace zelko::pos
