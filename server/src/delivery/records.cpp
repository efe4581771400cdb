/*
 * Reads and writes home deliveries and their lines, and builds the JSON list that merges them with
 * the delivery notes of sales orders. Single-row functions each run one statement and open no
 * transaction of their own, so a caller that needs several to succeed together must provide it.
 * Statuses are stored as text and pass through one table in both directions. The merged list is
 * assembled in memory: each row is written as JSON text beside its sort keys, then the rows are
 * sorted and joined.
 */
#include "delivery/records.hpp"

#include "http/json_text.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace zelko::delivery {

namespace {

// Used by both code and status_of, so the two cannot disagree. The texts must also match the CHECK
// on home_deliveries.status: a new status needs an entry here and a migration that widens that
// constraint.
constexpr std::array<std::pair<HomeStatus, std::string_view>, 6> kStatuses{{
    {HomeStatus::Pending, "pending"},
    {HomeStatus::Assigned, "assigned"},
    {HomeStatus::OutForDelivery, "out_for_delivery"},
    {HomeStatus::Delivered, "delivered"},
    {HomeStatus::Failed, "failed"},
    {HomeStatus::Cancelled, "cancelled"},
}};

// Shared by the queries that feed read_delivery, which looks columns up by name. A field added
// there must be selected here too.
constexpr const char* kColumns =
    "SELECT id, sale_id, status, employee_id, recipient_name, recipient_phone, address, city, failure_reason,"
    " delivery_fee, bonus_id, created_at, dispatched_at, closed_at FROM home_deliveries";

DeliveryRow read_delivery(const db::Statement& q) {
  DeliveryRow d;
  d.id = q.get_int("id");
  d.sale_id = q.get_int("sale_id");
  // The column's CHECK allows just the six known texts, so the Pending fallback matters only if
  // that constraint and kStatuses drift apart.
  d.status = status_of(q.get_text("status")).value_or(HomeStatus::Pending);
  d.employee_id = q.get_optional_int("employee_id");
  d.recipient_name = q.get_text("recipient_name");
  d.recipient_phone = q.get_text("recipient_phone");
  d.address = q.get_text("address");
  d.city = q.get_optional_text("city");
  d.failure_reason = q.get_optional_text("failure_reason");
  d.delivery_fee = q.get_money("delivery_fee");
  d.bonus_id = q.get_optional_int("bonus_id");
  d.created_at = q.get_text("created_at");
  d.dispatched_at = q.get_optional_text("dispatched_at");
  d.closed_at = q.get_optional_text("closed_at");
  return d;
}

}  // namespace

std::string_view code(HomeStatus status) {
  for (const auto& [s, t] : kStatuses)
    if (s == status) return t;
  // Reached only for a value missing from kStatuses.
  return {};
}

std::optional<HomeStatus> status_of(std::string_view text) {
  for (const auto& [s, t] : kStatuses)
    if (t == text) return s;
  return std::nullopt;
}

// Stores the fields known at creation. The id, employee, bonus, failure reason and the two later
// timestamps in `d` are ignored, even if filled in; they have their own setters or are stamped by
// set_status. The id returned is the connection's last one, so no other insert may come between
// the two calls.
std::int64_t insert_delivery(db::Connection& db, const DeliveryRow& d, std::optional<std::int64_t> user) {
  db::Statement(db,
                "INSERT INTO home_deliveries (sale_id, status, recipient_name, recipient_phone, address, city,"
                " delivery_fee, user_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(d.sale_id, code(d.status), d.recipient_name, d.recipient_phone, d.address, d.city, d.delivery_fee, user,
                d.created_at)
      .run();
  return db.last_insert_id();
}

void insert_line(db::Connection& db, std::int64_t delivery_id, std::int64_t sale_item_id, Quantity quantity) {
  db::Statement(db, "INSERT INTO home_delivery_lines (delivery_id, sale_item_id, quantity) VALUES (?, ?, ?)")
      .bind_all(delivery_id, sale_item_id, quantity)
      .run();
}

std::optional<DeliveryRow> load_delivery(db::Connection& db, std::int64_t id) {
  db::Statement q(db, std::string(kColumns) + " WHERE id = ?");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return read_delivery(q);
}

std::vector<DeliveryRow> all_deliveries(db::Connection& db) {
  // Deliveries created at the same instant are ordered by id, which keeps the list stable from one
  // call to the next.
  db::Statement q(db, std::string(kColumns) + " ORDER BY created_at DESC, id DESC");
  std::vector<DeliveryRow> out;
  while (q.step()) out.push_back(read_delivery(q));
  return out;
}

std::vector<LineRow> lines_of(db::Connection& db, std::int64_t delivery_id) {
  // The label is not stored with the delivery: it is read from the sale's line, so a change there
  // shows here too.
  db::Statement q(db,
                  "SELECT l.sale_item_id, i.label, l.quantity FROM home_delivery_lines l"
                  " JOIN sale_items i ON i.id = l.sale_item_id WHERE l.delivery_id = ? ORDER BY l.id");
  q.bind(1, delivery_id);
  std::vector<LineRow> out;
  while (q.step()) out.push_back({q.get_int("sale_item_id"), q.get_text("label"), q.get_quantity("quantity")});
  return out;
}

// Fetches everything in one query, sparing callers that list deliveries a lines_of call for each.
// A delivery without lines has no entry in the map, so look it up with find rather than at().
std::map<std::int64_t, std::vector<LineRow>> all_lines(db::Connection& db) {
  db::Statement q(db,
                  "SELECT l.delivery_id, l.sale_item_id, i.label, l.quantity FROM home_delivery_lines l"
                  " JOIN sale_items i ON i.id = l.sale_item_id ORDER BY l.delivery_id, l.id");
  std::map<std::int64_t, std::vector<LineRow>> out;
  while (q.step())
    out[q.get_int("delivery_id")].push_back(
        {q.get_int("sale_item_id"), q.get_text("label"), q.get_quantity("quantity")});
  return out;
}

// Stamps the time that belongs to the new status: dispatched_at on leaving, closed_at on any of
// the three endings, nothing for pending or assigned. Timestamps set earlier stay as they are,
// even when the status moves back. The previous status is not examined, so the caller decides
// which transitions are allowed.
void set_status(db::Connection& db, std::int64_t id, HomeStatus status, const std::string& now) {
  if (status == HomeStatus::OutForDelivery) {
    db::Statement(db, "UPDATE home_deliveries SET status = ?, dispatched_at = ? WHERE id = ?")
        .bind_all(code(status), now, id)
        .run();
  } else if (status == HomeStatus::Delivered || status == HomeStatus::Failed || status == HomeStatus::Cancelled) {
    db::Statement(db, "UPDATE home_deliveries SET status = ?, closed_at = ? WHERE id = ?")
        .bind_all(code(status), now, id)
        .run();
  } else {
    db::Statement(db, "UPDATE home_deliveries SET status = ? WHERE id = ?").bind_all(code(status), id).run();
  }
}

void set_employee(db::Connection& db, std::int64_t id, std::int64_t employee_id) {
  db::Statement(db, "UPDATE home_deliveries SET employee_id = ? WHERE id = ?").bind_all(employee_id, id).run();
}

void set_failure(db::Connection& db, std::int64_t id, std::optional<std::string> reason) {
  db::Statement(db, "UPDATE home_deliveries SET failure_reason = ? WHERE id = ?").bind_all(reason, id).run();
}

void set_bonus(db::Connection& db, std::int64_t id, std::int64_t bonus_id) {
  db::Statement(db, "UPDATE home_deliveries SET bonus_id = ? WHERE id = ?").bind_all(bonus_id, id).run();
}

// Adds up quantities per sale line across the sale's deliveries: two pending deliveries with 2 and
// 3 of the same line give 5. A line that nothing holds is absent from the map.
std::map<std::int64_t, Quantity> held_by_open(db::Connection& db, std::int64_t sale_id) {
  db::Statement q(
      db,
      "SELECT l.sale_item_id, l.quantity FROM home_delivery_lines l JOIN home_deliveries d ON d.id = l.delivery_id"
      " WHERE d.sale_id = ? AND d.status IN (?, ?)");
  // Goods out for delivery have left (the line counts them handed over): only those not yet gone are held.
  q.bind_all(sale_id, code(HomeStatus::Pending), code(HomeStatus::Assigned));
  std::map<std::int64_t, Quantity> out;
  while (q.step()) {
    auto& h = out[q.get_int("sale_item_id")];
    if (auto s = h.plus(q.get_quantity("quantity"))) h = s.value();
  }
  return out;
}

// Written as text from the rows: every note of both kinds is too long a list to be built as documents.
std::string shipments_json_text(db::Connection& db) {
  // The first three fields exist for sorting; `text` is the finished JSON object. `home` tells the
  // kinds apart, since their ids come from separate tables and can coincide.
  struct Row {
    std::string created_at;
    std::int64_t id;
    bool home;
    std::string text;
  };
  std::vector<Row> rows;
  {
    // The courier and the invoice are optional, hence the LEFT JOINs: with plain joins, a note
    // lacking either would vanish from the list.
    db::Statement q(db,
                    "SELECT n.id, n.number, n.created_at, n.sales_order_id, n.total_amount, n.invoice_id,"
                    " n.legacy_accounted, o.reference AS order_reference, c.full_name AS customer_name,"
                    " e.name AS courier_name, i.number AS invoice_number FROM delivery_notes n"
                    " JOIN sales_orders o ON o.id = n.sales_order_id JOIN customers c ON c.id = o.customer_id"
                    " LEFT JOIN employees e ON e.id = n.employee_id"
                    " LEFT JOIN sales_order_invoices i ON i.id = n.invoice_id");
    while (q.step()) {
      Row row{q.get_text("created_at"), q.get_int("id"), false, {}};
      // Legacy wins over invoiced when the billing state is chosen below: a note with both reads
      // "legacy", and "to_invoice" is left for notes with neither.
      const bool legacy = q.get_int("legacy_accounted") != 0;
      const bool invoiced = !q.is_null("invoice_id");
      // The record writes into row.text, so it has to be ended before the row is moved into the
      // list.
      http::JsonRecord r(row.text);
      r.id("id", row.id)
          .text("kind", "order")
          .text("reference", q.get_text("number"))
          .text("date", std::string_view(row.created_at).substr(0, 10))
          .text("created_at", row.created_at)
          .text_or_null("customer_name", q.get_optional_text("customer_name"))
          .id("source_id", q.get_int("sales_order_id"))
          .text_or_null("source_reference", q.get_optional_text("order_reference"))
          .text_or_null("courier_name", q.get_optional_text("courier_name"))
          .money("total_amount", q.get_money("total_amount"))
          .text("status", "delivered")
          .text("billing", legacy     ? "legacy"
                           : invoiced ? "invoiced"
                                      : "to_invoice")
          .text_or_null("invoice_number", q.get_optional_text("invoice_number"))
          .text("pdf_url", "/api/v1/distribution/deliveries/" + std::to_string(row.id) + "/note.pdf");
      r.end();
      rows.push_back(std::move(row));
    }
  }
  // Filled before the home deliveries are read, so that one pass over all lines replaces a query
  // per delivery.
  std::unordered_map<std::int64_t, MoneyTotal> values;
  {
    // What each home delivery carries, at the line's price.
    db::Statement q(db,
                    "SELECT l.delivery_id, l.quantity, i.unit_price FROM home_delivery_lines l"
                    " JOIN sale_items i ON i.id = l.sale_item_id");
    while (q.step()) {
      // Quantities are in thousandths: 1250 cents times 1500 thousandths, divided by 1000, gives
      // 1875 cents. Widening before the multiplication leaves room for the product, which is
      // larger than the result. The division drops fractions of a cent on each line, before the
      // lines are summed: 999 times 333 gives 332.
      const WideInt cents =
          static_cast<WideInt>(q.get_money("unit_price").cents()) * q.get_quantity("quantity").milli() / 1000;
      values[q.get_int("delivery_id")].add(MoneyTotal::from_wide(cents));
    }
  }
  {
    // The sale's reference is its invoice number when there is one and its receipt number
    // otherwise; invoice_number is also selected alone because the output carries both.
    db::Statement q(db,
                    "SELECT d.id, d.sale_id, d.status, d.recipient_name, d.created_at, d.delivery_fee,"
                    " COALESCE(s.invoice_number, s.receipt_number) AS sale_reference, s.invoice_number,"
                    " e.name AS courier_name"
                    " FROM home_deliveries d JOIN sales s ON s.id = d.sale_id"
                    " LEFT JOIN employees e ON e.id = d.employee_id");
    while (q.step()) {
      Row row{q.get_text("created_at"), q.get_int("id"), true, {}};
      // A delivery without lines gets an empty total from the map, so its amount is the delivery
      // fee alone.
      MoneyTotal total = values[row.id];
      total.add(q.get_money("delivery_fee"));
      http::JsonRecord r(row.text);
      r.id("id", row.id)
          .text("kind", "home")
          .null("reference")
          .text("date", std::string_view(row.created_at).substr(0, 10))
          .text("created_at", row.created_at)
          .text("customer_name", q.get_text("recipient_name"))
          .id("source_id", q.get_int("sale_id"))
          .text_or_null("source_reference", q.get_optional_text("sale_reference"))
          .text_or_null("courier_name", q.get_optional_text("courier_name"))
          .text("total_amount", total.to_string())
          .text("status", q.get_text("status"))
          .null("billing")
          .text_or_null("invoice_number", q.get_optional_text("invoice_number"))
          .text("pdf_url", "/api/v1/delivery/deliveries/" + std::to_string(row.id) + "/note.pdf");
      r.end();
      rows.push_back(std::move(row));
    }
  }
  // Newest first, comparing the timestamps as text, which needs both tables to store them in the
  // same format. On a tie home deliveries come before order notes, then the higher id comes first,
  // so no two rows are left in an arbitrary order.
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.created_at != b.created_at) return a.created_at > b.created_at;
    if (a.home != b.home) return a.home;
    return a.id > b.id;
  });
  // Two brackets plus one comma per row, which is one byte more than needed: texts of 10 and 20
  // bytes reserve 34 and use 33. The output is therefore built without growing again.
  std::size_t size = 2;
  for (const auto& row : rows) size += row.text.size() + 1;
  std::string out;
  out.reserve(size);
  out += '[';
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (k) out += ',';
    out += rows[k].text;
  }
  out += ']';
  return out;
}

}  // namespace zelko::delivery
