#pragma once

// Production's business operations, on the caller's connection (its transaction). Stock moves
// through stock::move, bonuses through payroll::add_piece_bonus.

#include "core/money.hpp"
#include "core/result.hpp"
#include "db/database.hpp"
#include "production/records.hpp"
#include "production/rules.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelko::production {

// A recipe as sent: `output_variant_id` only when creating (an edit keeps the output).
Result<Recipe> read_recipe(const nlohmann::json& body, bool creating);
Result<std::int64_t> create_recipe(db::Connection& db, Recipe recipe, const std::string& now);
Status update_recipe(db::Connection& db, std::int64_t id, Recipe recipe, const std::string& now);
// Archives the recipe; refused while draft or started orders use it.
Status delete_recipe(db::Connection& db, std::int64_t id, const std::string& now);

// The plan's `quantity`: a number above 0 (400 otherwise).
Result<Quantity> read_plan_quantity(const std::optional<std::string>& text);
Result<std::vector<PlanStep>> plan_of(db::Connection& db, std::int64_t bom_id, Quantity quantity);

struct OrderInput {
  std::int64_t bom_id = 0, store_id = 0;
  Quantity planned_quantity;
};
Result<OrderInput> read_order(const nlohmann::json& body);
Result<std::int64_t> create_order(db::Connection& db, const OrderInput& input, std::optional<std::int64_t> user,
                                  const std::string& now);
Status move_order(db::Connection& db, std::int64_t id, Transition to, const std::string& now);

struct CompletionInput {
  Quantity produced;
  std::vector<Correction> consumptions, by_products;
};
Result<CompletionInput> read_completion(const nlohmann::json& body);
// In one transaction: the components out, the output and by-products in (stock::move), the costs,
// the batch, and the draft order of the next step when the recipe has one.
Status complete_order(db::Connection& db, std::int64_t id, const CompletionInput& input,
                      std::optional<std::int64_t> user, const std::string& now);

struct ShareInput {
  std::int64_t employee_id = 0;
  Quantity quantity;
};
Result<std::vector<ShareInput>> read_shares(const nlohmann::json& body);
// Replaces the batch's shares and their bonuses; a share whose bonus a pay run has taken must stay
// as it is (409 naming the employee).
Status replace_shares(db::Connection& db, std::int64_t batch_id, const std::vector<ShareInput>& shares,
                      const std::string& now);

}  // namespace zelko::production
