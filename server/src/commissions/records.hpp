/*
 * Declares the commission entry and the calls that store, find, pay and present it. An entry
 * starts as Payable unless told otherwise, and mark_paid ties it to its ledger entry.
 */
#pragma once

// Commission entries: what an employee or a third party earned for bringing business.

#include "core/money.hpp"
#include "db/database.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelko::commissions {

enum class Status { Payable, Paid, Cancelled };
std::string_view code(Status status);
// The inverse of code; nullopt for any other text.
std::optional<Status> status_of(std::string_view text);

struct EntryRow {
  std::int64_t id = 0;
  std::optional<std::int64_t> employee_id;
  std::optional<std::int64_t> third_party_id;
  // Filled from the joined tables on reading, and not written by insert_entry.
  std::optional<std::string> beneficiary_name;
  std::optional<std::int64_t> customer_id;
  std::optional<std::string> reference;
  Money base_amount;
  Money amount;
  Status status = Status::Payable;
  std::string created_at;
};

std::int64_t insert_entry(db::Connection& db, const EntryRow& entry);
// nullopt when no entry has that id.
std::optional<EntryRow> load_entry(db::Connection& db, std::int64_t id);
// In creation order.
std::vector<EntryRow> find_entries(db::Connection& db, std::optional<Status> status,
                                   std::optional<std::int64_t> third_party_id);
nlohmann::json entry_json(const EntryRow& entry);
void mark_paid(db::Connection& db, std::int64_t id, std::int64_t ledger_entry_id, const std::string& now);

std::optional<std::string> employee_name(db::Connection& db, std::int64_t id);

}  // namespace zelko::commissions
