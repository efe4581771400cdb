#pragma once

// The rows of home deliveries and the unified list of delivery notes.

#include "core/money.hpp"
#include "db/database.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelko::delivery {

enum class HomeStatus { Pending, Assigned, OutForDelivery, Delivered, Failed, Cancelled };
std::string_view code(HomeStatus status);
std::optional<HomeStatus> status_of(std::string_view text);

struct DeliveryRow {
  std::int64_t id = 0;
  std::int64_t sale_id = 0;
  HomeStatus status = HomeStatus::Pending;
  std::optional<std::int64_t> employee_id;
  std::string recipient_name, recipient_phone, address;
  std::optional<std::string> city, failure_reason;
  Money delivery_fee;
  std::optional<std::int64_t> bonus_id;
  std::string created_at;
  std::optional<std::string> dispatched_at, closed_at;
};

struct LineRow {
  std::int64_t sale_item_id = 0;
  std::string label;
  Quantity quantity;
};

std::int64_t insert_delivery(db::Connection& db, const DeliveryRow& d, std::optional<std::int64_t> user);
void insert_line(db::Connection& db, std::int64_t delivery_id, std::int64_t sale_item_id, Quantity quantity);
std::optional<DeliveryRow> load_delivery(db::Connection& db, std::int64_t id);
// Newest first.
std::vector<DeliveryRow> all_deliveries(db::Connection& db);
std::vector<LineRow> lines_of(db::Connection& db, std::int64_t delivery_id);
// Lines of every delivery, by delivery id.
std::map<std::int64_t, std::vector<LineRow>> all_lines(db::Connection& db);
void set_status(db::Connection& db, std::int64_t id, HomeStatus status, const std::string& now);
void set_employee(db::Connection& db, std::int64_t id, std::int64_t employee_id);
void set_failure(db::Connection& db, std::int64_t id, std::optional<std::string> reason);
void set_bonus(db::Connection& db, std::int64_t id, std::int64_t bonus_id);
// What open deliveries (pending, assigned, out for delivery) hold of each line of the sale.
std::map<std::int64_t, Quantity> held_by_open(db::Connection& db, std::int64_t sale_id);

// One row of the unified list, either kind, newest first, as it goes on the wire.
std::string shipments_json_text(db::Connection& db);

}  // namespace zelko::delivery
