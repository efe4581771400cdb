#pragma once

// Tournées: an employee leaves a depot with a manifest carried in a virtual store of the tournée's
// own, sells on the way (customer orders on that store), is replenished or passes goods to another
// tournée, and comes back: what returns goes back to the depot, what is missing is a loss.

#include "core/money.hpp"
#include "core/result.hpp"
#include "db/database.hpp"
#include "tournees/records.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelko::tournees {

struct ManifestLine {
  std::int64_t variant_id = 0;
  Quantity quantity;
};
// Lines of {variant_id, quantity above 0}, each variant once, under `field`.
Result<std::vector<ManifestLine>> read_manifest(const nlohmann::json& body, const char* field,
                                                const char* quantity_key = "quantity");

struct StartInput {
  std::int64_t employee_id = 0;
  std::int64_t store_id = 0;
  std::vector<ManifestLine> lines;
};
Result<StartInput> read_start(const nlohmann::json& body);
Result<std::int64_t> start(db::Connection& db, const StartInput& input, std::optional<std::int64_t> user,
                           const std::string& now);
Status replenish(db::Connection& db, std::int64_t id, const std::vector<ManifestLine>& lines,
                 std::optional<std::int64_t> user, const std::string& now);
Status transfer(db::Connection& db, std::int64_t id, const nlohmann::json& body, std::optional<std::int64_t> user,
                const std::string& now);
Status close(db::Connection& db, std::int64_t id, const nlohmann::json& body, std::optional<std::int64_t> user,
             const std::string& now);
Status cancel(db::Connection& db, std::int64_t id, std::optional<std::int64_t> user, const std::string& now);

Result<TourneeRow> find_tournee(db::Connection& db, std::string_view id_text);
nlohmann::json tournee_json(db::Connection& db, const TourneeRow& t);

}  // namespace zelko::tournees
