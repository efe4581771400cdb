/*
 * Reads from the database what the credit alerts need: the threshold, the largest debtors and the
 * total owed. The threshold is found first and then handed to high_debtors.
 */
#include "notifications/records.hpp"

namespace zelko::notifications {

namespace {

constexpr std::int64_t kDefaultHighCreditGnf = 1'000'000;

}  // namespace

Money high_credit_threshold(db::Connection& db) {
  db::Statement q(db, "SELECT value FROM settings WHERE key = 'alert_high_credit_gnf'");
  if (q.step()) {
    // A value that does not parse, is zero or negative, or exceeds 10^12 is ignored, and the
    // default applies.
    if (auto v = parse_fixed_point(q.get_text("value"), 0); v && *v > 0 && *v <= 1'000'000'000'000)
      return Money::from_units(*v);
  }
  return Money::from_units(kDefaultHighCreditGnf);
}

std::vector<Debtor> high_debtors(db::Connection& db, Money threshold, int limit) {
  // Equal balances are ordered by id, so the limit cuts at the same place from one call to the
  // next.
  db::Statement q(db,
                  "SELECT id, full_name, credit_balance FROM customers WHERE credit_balance >= ?"
                  " ORDER BY credit_balance DESC, id LIMIT ?");
  q.bind_all(threshold, limit);
  std::vector<Debtor> out;
  while (q.step()) out.push_back({q.get_int("id"), q.get_text("full_name"), q.get_money("credit_balance")});
  return out;
}

CreditSummary credit_summary(db::Connection& db) {
  // Summed here: SQLite's SUM stops with an error on an overflow.
  db::Statement q(db, "SELECT credit_balance FROM customers WHERE credit_balance > 0");
  CreditSummary out;
  while (q.step()) {
    ++out.count;
    out.total.add(q.get_money("credit_balance"));
  }
  return out;
}

}  // namespace zelko::notifications
