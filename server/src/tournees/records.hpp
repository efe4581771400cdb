#pragma once

// The rows of tournées: the trip, its manifest, and what the stock ledger says of its virtual store.

#include "core/money.hpp"
#include "db/database.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelko::tournees {

enum class TourneeStatus { InProgress, Closed, Cancelled };
std::string_view code(TourneeStatus status);
std::optional<TourneeStatus> tournee_status_of(std::string_view text);

struct TourneeRow {
  std::int64_t id = 0;
  std::string reference;
  std::int64_t employee_id = 0;
  std::int64_t store_id = 0;
  std::int64_t mobile_store_id = 0;
  TourneeStatus status = TourneeStatus::InProgress;
  std::string started_at;
  std::optional<std::string> closed_at;
  std::optional<std::string> note;
};

struct LineRow {
  std::int64_t id = 0;
  std::int64_t variant_id = 0;
  std::string label;
  std::optional<Quantity> returned, lost;
};

std::int64_t insert_tournee(db::Connection& db, const TourneeRow& t, std::optional<std::int64_t> user);
std::optional<TourneeRow> load_tournee(db::Connection& db, std::int64_t id);
// Newest first; with a status, only those.
std::vector<TourneeRow> list_tournees(db::Connection& db, std::optional<TourneeStatus> status);
std::optional<TourneeRow> in_progress_of(db::Connection& db, std::int64_t employee_id);
// The mobile store of the employee's tournée in progress.
std::optional<std::int64_t> mobile_store_of(db::Connection& db, std::int64_t employee_id);
void close_tournee(db::Connection& db, std::int64_t id, TourneeStatus status, std::optional<std::string> note,
                   const std::string& now);

// The manifest's line of a variant, made when the tournée first carries it.
void ensure_line(db::Connection& db, std::int64_t tournee_id, std::int64_t variant_id);
std::vector<LineRow> lines_of(db::Connection& db, std::int64_t tournee_id);
void set_line_result(db::Connection& db, std::int64_t line_id, Quantity returned, Quantity lost);

// From the stock ledger, per variant: what came into the mobile store from the depot, and what its
// sales took out.
struct Ledger {
  Quantity out, delivered;
};
std::map<std::int64_t, Ledger> ledger_of(db::Connection& db, std::int64_t mobile_store_id);

}  // namespace zelko::tournees
