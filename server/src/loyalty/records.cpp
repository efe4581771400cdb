/*
 * Stores loyalty movements and writes a customer's latest ones out as JSON. One table pairs each
 * entry type with its stored text and serves both directions, so writing and reading cannot drift
 * apart. Rows go in through a plain insert that checks nothing: the caller has already computed
 * the points held after the movement.
 */
#include "loyalty/records.hpp"

#include "core/json.hpp"
#include "http/json_text.hpp"

#include <array>
#include <utility>

namespace zelko::loyalty {

namespace {

constexpr std::array<std::pair<EntryType, std::string_view>, 3> kEntryTypes = {{
    {EntryType::Earn, "earn"},
    {EntryType::Redeem, "redeem"},
    {EntryType::Adjustment, "adjustment"},
}};

}  // namespace

std::string_view code(EntryType type) {
  for (const auto& [t, text] : kEntryTypes)
    if (t == type) return text;
  // Reached only by a type absent from the table, so a new enumerator needs its pair there and its
  // text in the column's CHECK.
  return {};
}

std::optional<EntryType> entry_type_of(std::string_view text) {
  for (const auto& [t, name] : kEntryTypes)
    if (name == text) return t;
  return std::nullopt;
}

// The row's own id is ignored: the database assigns one, read back on the same connection just
// after the insert.
std::int64_t insert_entry(db::Connection& db, const EntryRow& e) {
  db::Statement(db,
                "INSERT INTO loyalty_entries (customer_id, sale_id, points, entry_type, balance_after, created_at)"
                " VALUES (?, ?, ?, ?, ?, ?)")
      .bind_all(e.customer_id, e.sale_id, e.points, code(e.type), e.balance_after, e.created_at)
      .run();
  return db.last_insert_id();
}

namespace {

// The index on (customer_id, id) lets this walk back from the newest row and stop at the limit.
constexpr const char* kLatestSql =
    "SELECT id, customer_id, sale_id, points, entry_type, balance_after, created_at FROM loyalty_entries"
    " WHERE customer_id = ? ORDER BY id DESC LIMIT ?";

EntryRow read_entry(db::Statement& q) {
  EntryRow e;
  e.id = q.get_int("id");
  e.customer_id = q.get_int("customer_id");
  e.sale_id = q.get_optional_int("sale_id");
  e.points = q.get_int("points");
  e.type = entry_type_of(q.get_text("entry_type")).value_or(EntryType::Adjustment);
  e.balance_after = q.get_int("balance_after");
  e.created_at = q.get_text("created_at");
  return e;
}

}  // namespace

void append_latest_entries_json(std::string& out, db::Connection& db, std::int64_t customer_id, int limit) {
  db::Statement q(db, kLatestSql);
  q.bind_all(customer_id, limit);
  out += '[';
  bool first = true;
  while (q.step()) {
    // The comma goes before each record but the first, so a customer without movements yields
    // "[]".
    if (!first) out += ',';
    first = false;
    const auto e = read_entry(q);
    http::JsonRecord(out)
        .id("id", e.id)
        .text("entry_type", code(e.type))
        .number("points", e.points)
        .number("balance_after", e.balance_after)
        .id_or_null("sale_id", e.sale_id)
        .text("created_at", e.created_at)
        .end();
  }
  out += ']';
}

}  // namespace zelko::loyalty
