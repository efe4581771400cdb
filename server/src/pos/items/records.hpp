#pragma once

// The lines of a sale: catalogue lines and free lines.

#include "catalogue/rules.hpp"
#include "core/money.hpp"
#include "db/database.hpp"
#include "pos/records.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zelko::pos {

// A line of the same article in the same packaging, at the catalogue's price, that a new one adds to.
struct MergeableLine {
  std::int64_t id = 0;
  Quantity quantity;
};
std::optional<MergeableLine> find_mergeable_line(db::Connection& db, SaleId sale_id, std::int64_t variant_id,
                                                 std::optional<std::int64_t> packaging_id);

struct NewLine {
  SaleId sale_id = 0;
  std::int64_t variant_id = 0;
  std::optional<std::int64_t> packaging_id;
  Quantity packaging_factor = Quantity::from_units(1);
  std::string label;
  Quantity quantity;
  catalogue::LinePrice price;
  bool negotiated = false;
  std::optional<std::string> reason;
  std::optional<std::int64_t> approved_by;
};
void insert_line(db::Connection& db, const NewLine& line);

struct NewMiscLine {
  SaleId sale_id = 0;
  std::string label;
  Quantity quantity;
  Money unit_price;
  Money line_total;  // checked by the caller
  std::optional<std::int64_t> expense_category_id;
  std::optional<Money> expense_amount;
  std::optional<std::int64_t> expense_account_id;
  std::optional<std::string> expense_note;
};
void insert_misc_line(db::Connection& db, const NewMiscLine& line);

// Prices a line again: with its new quantity, or at the same quantity for a new customer.
void reprice_line(db::Connection& db, std::int64_t item_id, Quantity quantity, const catalogue::LinePrice& price);
void reprice_line(db::Connection& db, std::int64_t item_id, const catalogue::LinePrice& price);
void set_line_quantity(db::Connection& db, std::int64_t item_id, Quantity quantity, Money unit_price,
                       Money display_price, Money line_total);
void delete_line(db::Connection& db, std::int64_t item_id);

// "Product — variant", the variant left out when it is the only "Standard" one, then " (packaging)".
std::string line_label(db::Connection& db, std::int64_t variant_id, std::optional<std::int64_t> packaging_id);
// Stock units in one unit of the packaging (one when none).
Quantity packaging_factor(db::Connection& db, std::optional<std::int64_t> packaging_id);

// Active managers and administrators with a PIN on this terminal: their ids and PIN hashes.
std::vector<std::pair<std::int64_t, std::string>> manager_pins(db::Connection& db);
// Still an active manager or administrator with an unblocked PIN.
bool is_manager_with_pin(db::Connection& db, std::int64_t user_id);

struct CustomerTerms {
  bool wholesale = false;
  std::int64_t discount_rate = 0;  // hundredths of a per cent
};
std::optional<CustomerTerms> customer_terms(db::Connection& db, std::int64_t customer_id);

// Lines handed over together, each line once: their delivered quantities grow in one statement.
struct Handed {
  std::int64_t item_id = 0;
  Quantity quantity;
};
void add_delivered(db::Connection& db, const std::vector<Handed>& lines);

}  // namespace zelko::pos
