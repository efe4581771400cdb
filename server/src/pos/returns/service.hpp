#pragma once

// After the sale: the refund of a whole sale, returns of goods against a credit note, and the
// exchange of returned goods for new ones.

#include "core/money.hpp"
#include "core/result.hpp"
#include "db/database.hpp"
#include "pos/records.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zelko::pos {

// Only a paid sale is refunded or takes returns.
Result<SaleRow> paid_sale(db::Connection& db, SaleId sale_id);

// The goods go back into stock, the points are taken back, the money goes back the way it came,
// less what returns already credited.
Result<SaleRow> refund_sale(db::Connection& db, SaleId sale_id, const std::optional<std::string>& reason,
                            std::optional<std::int64_t> user);

// Quantities asked back per line of the sale.
using ReturnAsk = std::map<std::int64_t, Quantity>;

enum class RefundMode { None, Cash, AccountCredit };

struct ReturnInput {
  ReturnAsk lines;
  RefundMode mode = RefundMode::None;
  std::optional<std::int64_t> account_id;  // Cash: the account that pays back
  std::optional<std::string> reason;
};

struct ReturnDone {
  std::int64_t return_id = 0;
  std::int64_t credit_note_id = 0;
  std::string credit_note_number;
  Money value;
};
Result<ReturnDone> return_goods(db::Connection& db, SaleId sale_id, const ReturnInput& input,
                                std::optional<std::int64_t> user);

struct ExchangeInput {
  ReturnAsk returned;
  struct NewItem {
    std::int64_t variant_id = 0;
    Quantity quantity;
  };
  std::vector<NewItem> taken;
  std::optional<std::string> reason;
};
struct ExchangeDone {
  ReturnDone credit;
  SaleRow sale;  // the new sale of the goods taken
  Money net_due;
};
Result<ExchangeDone> exchange(db::Connection& db, SaleId sale_id, const ExchangeInput& input,
                              std::optional<std::int64_t> user);

}  // namespace zelko::pos
