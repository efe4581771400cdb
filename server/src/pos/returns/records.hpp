#pragma once

// Returns of goods, their lines and the credit notes they make.

#include "core/money.hpp"
#include "core/result.hpp"
#include "db/database.hpp"
#include "pos/records.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelko::pos {

// What the returns of a sale have credited so far.
Result<Money> credited_by_returns(db::Connection& db, SaleId sale_id);

// A credit note without its number yet, then numbered from its id ("AV-000042").
std::int64_t insert_credit_note(db::Connection& db, std::optional<std::int64_t> customer_id,
                                std::optional<SaleId> sale_id, Money total, Money balance, const std::string& now);
void set_credit_note_number(db::Connection& db, std::int64_t note_id, const std::string& number);

struct NewReturn {
  SaleId sale_id = 0;
  std::int64_t credit_note_id = 0;
  std::string refund_mode;  // none, cash, account_credit
  std::optional<std::int64_t> account_id;
  Money total;
  std::optional<std::string> reason;
  std::optional<std::int64_t> user_id;
  std::string created_at;
};
std::int64_t insert_return(db::Connection& db, const NewReturn& r);
void insert_return_line(db::Connection& db, std::int64_t return_id, std::int64_t item_id, Quantity quantity,
                        Quantity restocked);
// The line's returned quantity grows; goods returned before they were handed over count as handed over.
void add_returned(db::Connection& db, std::int64_t item_id, Quantity quantity);

// A return as its credit note prints it.
struct ReturnDoc {
  SaleId sale_id = 0;
  std::optional<std::string> reason;
  std::string refund_mode;
  std::string credit_note_number;
  Money total;
  std::string created_at;
  struct Line {
    std::string label;
    Quantity quantity;
    Money unit_price;
  };
  std::vector<Line> lines;
};
std::optional<ReturnDoc> load_return(db::Connection& db, std::int64_t return_id);

}  // namespace zelko::pos
