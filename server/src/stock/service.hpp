#pragma once

// The stock operations: restock, count, loss, transfer between stores, alert threshold. Each writes
// through `move`, in the caller's transaction; a refused one writes nothing.

#include "core/money.hpp"
#include "core/result.hpp"
#include "db/database.hpp"
#include "stock/rules.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelko::stock {

struct RestockInput {
  std::int64_t store_id = 0, variant_id = 0;
  Quantity quantity;  // counted in the packaging, else in stock units
  std::optional<std::int64_t> packaging_id;
  std::optional<Money> unit_cost;  // GNF per counted unit
  std::optional<std::string> note, reference;
  std::optional<std::int64_t> supplier_id;
};
Result<RestockInput> read_restock(const nlohmann::json& body);

// Goods come in from outside. The source names what brought them (a purchase order), if anything.
struct Entry {
  std::int64_t store_id = 0, variant_id = 0;
  Quantity quantity;               // stock units, above 0
  std::optional<Money> unit_cost;  // GNF per stock unit
  std::optional<std::string> note, reference, source_type;
  std::optional<std::int64_t> source_id, supplier_id;
};
// A restock: adds the goods and, with a cost, sets the variant's cost price to the weighted average.
Status receive_goods(db::Connection& db, const Entry& entry, std::optional<std::int64_t> user);
Status restock(db::Connection& db, const RestockInput& input, std::optional<std::int64_t> user);

struct CountInput {
  std::int64_t store_id = 0, variant_id = 0;
  Quantity counted;
  std::optional<std::string> note;
};
Result<CountInput> read_count(const nlohmann::json& body);
// One adjustment of counted − book (0 when they agree).
Status count(db::Connection& db, const CountInput& input, std::optional<std::int64_t> user);

struct LossInput {
  std::int64_t store_id = 0, variant_id = 0;
  Quantity quantity;
  std::optional<std::string> reason, note;
};
Result<LossInput> read_loss(const nlohmann::json& body);
Status record_loss(db::Connection& db, const LossInput& input, std::optional<std::int64_t> user);

struct Charge {
  ChargeKind kind = ChargeKind::Transport;
  Money amount;
  std::optional<std::int64_t> category_id, account_id;
  std::optional<std::string> description;
};
struct TransferInput {
  std::int64_t source_store_id = 0, target_store_id = 0, variant_id = 0;
  Quantity quantity;
  std::optional<std::string> note;
  std::vector<Charge> charges;
};
Result<TransferInput> read_transfer(const nlohmann::json& body);
Status transfer(db::Connection& db, const TransferInput& input, std::optional<std::int64_t> user);

Status change_threshold(db::Connection& db, std::int64_t level_id, const nlohmann::json& body);

// The next number of a series ("TRF-2026-000001"), gapless, from the one counter table.
std::string next_number(db::Connection& db, const std::string& prefix);

}  // namespace zelko::stock
