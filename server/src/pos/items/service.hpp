#pragma once

// Adding, changing and removing the lines of an open sale; each call prices the line from the
// catalogue and writes the sale's totals again.

#include "catalogue/pricing.hpp"
#include "core/money.hpp"
#include "core/result.hpp"
#include "db/database.hpp"
#include "pos/records.hpp"
#include "pos/sale_state.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace zelko::pos {

// The pricing request for a line of the sale, at wholesale prices when its customer buys so.
catalogue::LineRequest line_request(const SaleRow& sale, std::int64_t variant_id,
                                    std::optional<std::int64_t> packaging_id, Quantity quantity);

// A catalogue line as the register adds it.
struct LineInput {
  std::int64_t variant_id = 0;
  Quantity quantity;
  std::optional<std::int64_t> packaging_id;
  // A price agreed with the customer, already allowed for the caller: it makes a line of its own.
  std::optional<Money> negotiated_price;
  std::optional<std::string> reason;
  // The manager whose PIN allows a price below the floor.
  std::optional<std::int64_t> approved_by;
};

// The same article in the same packaging adds to its line, priced again for the new quantity.
Result<SaleState> add_line(db::Connection& db, SaleId sale_id, const LineInput& line);
Result<SaleRow> change_line_quantity(db::Connection& db, SaleId sale_id, std::int64_t item_id, Quantity quantity);
Result<SaleRow> remove_line(db::Connection& db, SaleId sale_id, std::int64_t item_id);

// A line outside the catalogue; what the shop paid itself for it may be booked as an expense.
struct MiscLineInput {
  std::string label;
  Quantity quantity;
  Money unit_price;
  std::optional<std::int64_t> expense_category_id;
  std::optional<std::int64_t> expense_account_id;
  std::optional<Money> expense_amount;  // none: what the customer is billed
  std::optional<std::string> expense_note;
};
Result<SaleRow> add_misc_line(db::Connection& db, SaleId sale_id, const MiscLineInput& line);

// A catalogue line at the price for the sale's customer, as the register would add it, without
// merging or writing the totals (for calls that add several lines at once).
Status add_priced_line(db::Connection& db, const SaleRow& sale, std::int64_t variant_id, Quantity quantity);

}  // namespace zelko::pos
