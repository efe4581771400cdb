/*
 * Stores commission entries and reads them back. Both loaders start from kColumns and pass each
 * row to read_entry, so they give the same EntryRow, which entry_json turns into the API's form.
 * Statuses cross between enum and text through code and status_of.
 */
#include "commissions/records.hpp"

#include "core/json.hpp"

namespace zelko::commissions {

namespace {

// Left joins keep an entry whichever of the two beneficiary ids is empty; COALESCE takes the
// employee's name first, then the third party's. The text stops before WHERE so that each loader
// adds its own.
constexpr const char* kColumns =
    "SELECT c.id, c.employee_id, c.third_party_id, COALESCE(e.name, t.name) AS beneficiary_name, c.customer_id,"
    " c.reference, c.base_amount, c.amount, c.status, c.created_at FROM commission_entries c"
    " LEFT JOIN employees e ON e.id = c.employee_id LEFT JOIN third_parties t ON t.id = c.third_party_id";

// A status text that status_of does not know reads as Cancelled, so it is not taken for payable.
EntryRow read_entry(const db::Statement& q) {
  return {q.get_int("id"),
          q.get_optional_int("employee_id"),
          q.get_optional_int("third_party_id"),
          q.get_optional_text("beneficiary_name"),
          q.get_optional_int("customer_id"),
          q.get_optional_text("reference"),
          q.get_money("base_amount"),
          q.get_money("amount"),
          status_of(q.get_text("status")).value_or(Status::Cancelled),
          q.get_text("created_at")};
}

}  // namespace

// These words are stored in the table, whose CHECK accepts no others, and sent in the JSON.
std::string_view code(Status s) {
  switch (s) {
    case Status::Payable:
      return "payable";
    case Status::Paid:
      return "paid";
    case Status::Cancelled:
      return "cancelled";
  }
  return {};
}

// Searches through code, so the words are written once; the match is exact, case included.
std::optional<Status> status_of(std::string_view t) {
  for (auto s : {Status::Payable, Status::Paid, Status::Cancelled})
    if (code(s) == t) return s;
  return std::nullopt;
}

// The id and beneficiary_name of the row passed in are ignored: the table assigns the one and the
// joins supply the other.
std::int64_t insert_entry(db::Connection& db, const EntryRow& e) {
  db::Statement(db,
                "INSERT INTO commission_entries (employee_id, third_party_id, customer_id, reference, base_amount,"
                " amount, status, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(e.employee_id, e.third_party_id, e.customer_id, e.reference, e.base_amount, e.amount, code(e.status),
                e.created_at)
      .run();
  return db.last_insert_id();
}

std::optional<EntryRow> load_entry(db::Connection& db, std::int64_t id) {
  db::Statement q(db, std::string(kColumns) + " WHERE c.id = ?");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return read_entry(q);
}

std::vector<EntryRow> find_entries(db::Connection& db, std::optional<Status> status,
                                   std::optional<std::int64_t> third_party_id) {
  // WHERE 1 is always true, so each filter can be appended with AND whether or not the other is
  // there.
  std::string sql = std::string(kColumns) + " WHERE 1";
  if (status) sql += " AND c.status = ?";
  if (third_party_id) sql += " AND c.third_party_id = ?";
  sql += " ORDER BY c.id";
  db::Statement q(db, sql);
  // Binds in the order the conditions were appended: with both filters the third party is
  // parameter 2, alone it is parameter 1.
  int i = 0;
  if (status) q.bind(++i, code(*status));
  if (third_party_id) q.bind(++i, *third_party_id);
  std::vector<EntryRow> out;
  while (q.step()) out.push_back(read_entry(q));
  return out;
}

nlohmann::json entry_json(const EntryRow& e) {
  return {{"id", std::to_string(e.id)},
          {"employee_id", id_or_null(e.employee_id)},
          {"third_party_id", id_or_null(e.third_party_id)},
          {"beneficiary_name", e.beneficiary_name.value_or("")},
          {"customer_id", id_or_null(e.customer_id)},
          {"reference", text_or_null(e.reference)},
          {"base_amount", money_json(e.base_amount)},
          {"amount", money_json(e.amount)},
          {"status", code(e.status)},
          {"created_at", e.created_at}};
}

// Sets the status, ledger entry and payment time in one statement, so a row is not left half paid.
// The current status is not looked at: the caller chooses an entry that may be paid.
void mark_paid(db::Connection& db, std::int64_t id, std::int64_t ledger_entry_id, const std::string& now) {
  db::Statement(db, "UPDATE commission_entries SET status = ?, ledger_entry_id = ?, paid_at = ? WHERE id = ?")
      .bind_all(code(Status::Paid), ledger_entry_id, now, id)
      .run();
}

std::optional<std::string> employee_name(db::Connection& db, std::int64_t id) {
  db::Statement q(db, "SELECT name FROM employees WHERE id = ?");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return q.get_text("name");
}

}  // namespace zelko::commissions
