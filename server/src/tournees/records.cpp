/*
 * Reads and writes the rows of tournées and their manifest lines, and sums the stock movements of
 * a tournée's mobile store. The functions work on the connection they are given and check no
 * business rule: the service decides whether a change is allowed before calling them. Tournée
 * reads share one column list and one row reader, so a new column has to be added to both.
 */
#include "tournees/records.hpp"

#include "stock/records.hpp"

#include <array>
#include <utility>

namespace zelko::tournees {

namespace {

// Used in both directions, by code() and tournee_status_of(); the texts are those the table's
// CHECK accepts.
constexpr std::array<std::pair<TourneeStatus, std::string_view>, 3> kStatuses{{
    {TourneeStatus::InProgress, "in_progress"},
    {TourneeStatus::Closed, "closed"},
    {TourneeStatus::Cancelled, "cancelled"},
}};

// Ends before any WHERE so that each query appends its own condition.
constexpr const char* kColumns =
    "SELECT id, reference, employee_id, store_id, mobile_store_id, status, started_at, closed_at, note FROM tournees";

TourneeRow read_tournee(const db::Statement& q) {
  TourneeRow t;
  t.id = q.get_int("id");
  t.reference = q.get_text("reference");
  t.employee_id = q.get_int("employee_id");
  t.store_id = q.get_int("store_id");
  t.mobile_store_id = q.get_int("mobile_store_id");
  // The CHECK on the column admits just the three known texts, so the fallback serves only to
  // unwrap the optional.
  t.status = tournee_status_of(q.get_text("status")).value_or(TourneeStatus::InProgress);
  t.started_at = q.get_text("started_at");
  t.closed_at = q.get_optional_text("closed_at");
  t.note = q.get_optional_text("note");
  return t;
}

}  // namespace

std::string_view code(TourneeStatus status) {
  for (const auto& [s, t] : kStatuses)
    if (s == status) return t;
  return {};
}

std::optional<TourneeStatus> tournee_status_of(std::string_view text) {
  for (const auto& [s, t] : kStatuses)
    if (t == text) return s;
  return std::nullopt;
}

// Ignores t.id, and leaves closed_at and note null until the tournée ends.
std::int64_t insert_tournee(db::Connection& db, const TourneeRow& t, std::optional<std::int64_t> user) {
  db::Statement(db,
                "INSERT INTO tournees (reference, employee_id, store_id, mobile_store_id, status, started_at, user_id)"
                " VALUES (?, ?, ?, ?, ?, ?, ?)")
      .bind_all(t.reference, t.employee_id, t.store_id, t.mobile_store_id, code(t.status), t.started_at, user)
      .run();
  // Has to be read before another insert on this connection replaces it.
  return db.last_insert_id();
}

std::optional<TourneeRow> load_tournee(db::Connection& db, std::int64_t id) {
  db::Statement q(db, std::string(kColumns) + " WHERE id = ?");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return read_tournee(q);
}

std::vector<TourneeRow> list_tournees(db::Connection& db, std::optional<TourneeStatus> status) {
  // ?1 is bound once and used twice: null lets every row through. The id settles the order of
  // tournées started at the same time.
  db::Statement q(db, std::string(kColumns) + " WHERE ?1 IS NULL OR status = ?1 ORDER BY started_at DESC, id DESC");
  q.bind(1, status ? std::optional<std::string>(std::string(code(*status))) : std::nullopt);
  std::vector<TourneeRow> out;
  while (q.step()) out.push_back(read_tournee(q));
  return out;
}

std::optional<TourneeRow> in_progress_of(db::Connection& db, std::int64_t employee_id) {
  db::Statement q(db, std::string(kColumns) + " WHERE employee_id = ? AND status = ?");
  q.bind_all(employee_id, code(TourneeStatus::InProgress));
  // One step is enough, since the unique index allows a single row in progress per employee.
  if (!q.step()) return std::nullopt;
  return read_tournee(q);
}

std::optional<std::int64_t> mobile_store_of(db::Connection& db, std::int64_t employee_id) {
  const auto t = in_progress_of(db, employee_id);
  if (!t) return std::nullopt;
  return t->mobile_store_id;
}

// Serves cancelling as well as closing, so closed_at is the end time in both cases. The current
// status is not tested here; callers check it first.
void close_tournee(db::Connection& db, std::int64_t id, TourneeStatus status, std::optional<std::string> note,
                   const std::string& now) {
  db::Statement(db, "UPDATE tournees SET status = ?, note = ?, closed_at = ? WHERE id = ?")
      .bind_all(code(status), note, now, id)
      .run();
}

void ensure_line(db::Connection& db, std::int64_t tournee_id, std::int64_t variant_id) {
  // A repeated article keeps its existing line and id, so replenishing can call this without
  // looking first.
  db::Statement(db, "INSERT INTO tournee_lines (tournee_id, variant_id) VALUES (?, ?) ON CONFLICT DO NOTHING")
      .bind_all(tournee_id, variant_id)
      .run();
}

std::vector<LineRow> lines_of(db::Connection& db, std::int64_t tournee_id) {
  db::Statement q(
      db,
      "SELECT l.id, l.variant_id, p.name AS product, v.name AS variant, l.quantity_returned, l.quantity_lost"
      " FROM tournee_lines l JOIN variants v ON v.id = l.variant_id JOIN products p ON p.id = v.product_id"
      " WHERE l.tournee_id = ? ORDER BY l.id");
  q.bind(1, tournee_id);
  std::vector<LineRow> out;
  while (q.step()) {
    LineRow l;
    l.id = q.get_int("id");
    l.variant_id = q.get_int("variant_id");
    l.label = q.get_text("product");
    const auto variant = q.get_text("variant");
    // "Riz" with variant "5 kg" reads "Riz — 5 kg"; a variant named "Standard" adds nothing to the
    // product name.
    if (!variant.empty() && variant != "Standard") l.label += " — " + variant;
    // Null means not closed yet, which differs from a counted zero, so the optional stays empty.
    if (!q.is_null("quantity_returned")) l.returned = q.get_quantity("quantity_returned");
    if (!q.is_null("quantity_lost")) l.lost = q.get_quantity("quantity_lost");
    out.push_back(std::move(l));
  }
  return out;
}

void set_line_result(db::Connection& db, std::int64_t line_id, Quantity returned, Quantity lost) {
  db::Statement(db, "UPDATE tournee_lines SET quantity_returned = ?, quantity_lost = ? WHERE id = ?")
      .bind_all(returned, lost, line_id)
      .run();
}

std::map<std::int64_t, Ledger> ledger_of(db::Connection& db, std::int64_t mobile_store_id) {
  // Only transfers marked "tournee" count as goods out, which covers the departure and
  // replenishments. Goods received from another tournée are marked "tournee_transfer" and stay
  // outside this sum.
  db::Statement q(db,
                  "SELECT variant_id, kind, source_type, quantity FROM stock_movements WHERE store_id = ?1"
                  " AND ((kind = ?2 AND source_type = ?3) OR kind = ?4)");
  q.bind_all(mobile_store_id, stock::code(stock::MovementKind::TransferIn), "tournee",
             stock::code(stock::MovementKind::Sale));
  std::map<std::int64_t, Ledger> out;
  while (q.step()) {
    auto& l = out[q.get_int("variant_id")];
    const auto quantity = q.get_quantity("quantity");
    if (q.get_text("kind") == stock::code(stock::MovementKind::Sale)) {
      // Stock leaving a store is a negative movement, so subtracting it counts up: a sale of -3
      // takes delivered from 0 to 3.
      if (auto d = l.delivered.minus(quantity)) l.delivered = d.value();
    } else if (auto o = l.out.plus(quantity)) {
      l.out = o.value();
    }
  }
  return out;
}

}  // namespace zelko::tournees
