/*
 * Reads and writes cash sessions, and gathers the raw figures for a session's closing report. The
 * session functions share one column list and one row reader. The report functions return rows for
 * the caller to total, except the item count, which is summed here. Sales that count are split
 * from those still open by their status, and most figures are split again by whether the sale was
 * booked after the close.
 */
#include "pos/cash_sessions/records.hpp"
#include "treasury/records.hpp"

namespace zelko::pos {

namespace {

// Columns are read by name, so their order here is free, but each name read_session asks for must
// stay in the list.
constexpr const char* kSessionColumns =
    "SELECT id, store_id, opened_at, opening_float, user_id, closed_at, counted_cash, final_report FROM cash_sessions";

// The values fill SessionRow by position, so they must follow the order of its fields. A session
// counts as closed as soon as closed_at is set.
SessionRow read_session(const db::Statement& q) {
  return {q.get_int("id"),
          q.get_int("store_id"),
          q.get_int("user_id"),
          q.get_text("opened_at"),
          q.get_money("opening_float"),
          !q.is_null("closed_at"),
          q.get_optional_text("final_report"),
          q.get_optional_money("counted_cash")};
}

}  // namespace

std::optional<SessionRow> load_session(db::Connection& db, std::int64_t id) {
  db::Statement q(db, std::string(kSessionColumns) + " WHERE id = ?");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return read_session(q);
}

// Takes the first row without any ordering, so it relies on a user having at most one open
// session.
std::optional<SessionRow> current_session_of(db::Connection& db, std::int64_t user_id) {
  db::Statement q(db, std::string(kSessionColumns) + " WHERE user_id = ? AND closed_at IS NULL");
  q.bind(1, user_id);
  if (!q.step()) return std::nullopt;
  return read_session(q);
}

std::int64_t insert_session(db::Connection& db, std::int64_t store_id, std::int64_t user_id, Money opening_float,
                            const std::string& now) {
  db::Statement(db, "INSERT INTO cash_sessions (store_id, user_id, opened_at, opening_float) VALUES (?, ?, ?, ?)")
      .bind_all(store_id, user_id, now, opening_float)
      .run();
  // Must follow the insert directly: another insert on this connection would change the id.
  return db.last_insert_id();
}

// The update is keyed on the id alone and replaces earlier closing values, so whether the session
// is still open is for the caller to check first.
void close_session_row(db::Connection& db, std::int64_t id, Money counted_cash, const std::optional<std::string>& notes,
                       const std::string& final_report, const std::string& now) {
  db::Statement(db,
                "UPDATE cash_sessions SET closed_at = ?, counted_cash = ?, notes = ?, final_report = ? WHERE id = ?")
      .bind_all(now, counted_cash, notes, final_report, id)
      .run();
}

// Every figure of the report is read row by row and summed in C++ on 128 bits: SQLite's SUM stops with
// an error on an overflow, and a session whose report cannot be made could never be closed.
std::vector<ZSale> session_sales(db::Connection& db, std::int64_t session_id, bool after_close) {
  // Refunded sales stay in the list beside paid ones, as they were sold in this session; the money
  // given back is read separately by session_paid_back. after_close picks one side of
  // booked_after_close, so a sale falls in one of the two lists and not in both.
  db::Statement q(db,
                  "SELECT s.channel, s.total_amount, s.discount_amount FROM sales s"
                  " WHERE s.cash_session_id = ? AND s.status IN (?, ?) AND s.booked_after_close = ?");
  q.bind_all(session_id, code(SaleStatus::Paid), code(SaleStatus::Refunded), after_close);
  std::vector<ZSale> out;
  while (q.step()) out.push_back({q.get_text("channel"), q.get_money("total_amount"), q.get_money("discount_amount")});
  return out;
}

QuantityTotal session_items_sold(db::Connection& db, std::int64_t session_id, bool after_close) {
  // The LEFT JOINs keep lines that have no variant or product; COALESCE then treats them as not
  // weighed, and their quantity counts as it stands.
  db::Statement q(db,
                  "SELECT i.quantity, COALESCE(p.sold_by_weight, 0) AS weighed FROM sale_items i"
                  " JOIN sales s ON s.id = i.sale_id LEFT JOIN variants v ON v.id = i.variant_id"
                  " LEFT JOIN products p ON p.id = v.product_id"
                  " WHERE s.cash_session_id = ? AND s.status IN (?, ?) AND s.booked_after_close = ?");
  q.bind_all(session_id, code(SaleStatus::Paid), code(SaleStatus::Refunded), after_close);
  QuantityTotal items;
  // 2.5 kg of rice is one article, not two and a half.
  while (q.step()) items.add(q.get_bool("weighed") ? Quantity::from_units(1) : q.get_quantity("quantity"));
  return items;
}

// A payment counts in the session it was booked into; one recorded before payments carried their
// session counts in its sale's.
std::vector<ZPayment> session_payments(db::Connection& db, std::int64_t session_id, bool after_close) {
  db::Statement q(db,
                  "SELECT p.method, p.amount, p.change_given FROM sale_payments p JOIN sales s ON s.id = p.sale_id"
                  " WHERE COALESCE(p.cash_session_id, s.cash_session_id) = ? AND s.status IN (?, ?)"
                  " AND s.booked_after_close = ?");
  q.bind_all(session_id, code(SaleStatus::Paid), code(SaleStatus::Refunded), after_close);
  std::vector<ZPayment> out;
  // A method that is not recognised counts as cash, so the payment stays in the report instead of
  // dropping out.
  while (q.step())
    out.push_back({payment_method_of(q.get_text("method")).value_or(PaymentMethod::Cash), q.get_money("amount"),
                   q.get_money("change_given")});
  return out;
}

// Money taken on sales that are not finished yet. Unlike session_payments, it matches the
// payment's own session alone, with no fallback to the sale's, and these statuses do not overlap
// with the ones counted there.
std::vector<ZPayment> session_open_sale_payments(db::Connection& db, std::int64_t session_id) {
  db::Statement q(db,
                  "SELECT p.method, p.amount, p.change_given FROM sale_payments p JOIN sales s ON s.id = p.sale_id"
                  " WHERE p.cash_session_id = ? AND s.status IN (?, ?)");
  q.bind_all(session_id, code(SaleStatus::Draft), code(SaleStatus::AwaitingPayment));
  std::vector<ZPayment> out;
  while (q.step())
    out.push_back({payment_method_of(q.get_text("method")).value_or(PaymentMethod::Cash), q.get_money("amount"),
                   q.get_money("change_given")});
  return out;
}

std::vector<ZOut> session_paid_back(db::Connection& db, std::int64_t session_id) {
  // Negative ledger entries are the money that went out. An account without a payment method key
  // is treated as not cash, where a bare comparison with NULL would give NULL.
  db::Statement q(db,
                  "SELECT l.amount, l.piece_type, COALESCE(a.payment_method_key, '') = ? AS cash FROM ledger_entries l"
                  " JOIN treasury_accounts a ON a.id = l.account_id WHERE l.cash_session_id = ? AND l.amount < 0");
  // The cash code is bound first because its placeholder stands in the SELECT list, ahead of the
  // one for the session.
  q.bind_all(code(PaymentMethod::Cash), session_id);
  std::vector<ZOut> out;
  while (q.step()) {
    // Money out of a sale is a refund; a credit note's, a return.
    const auto piece = treasury::piece_type_of(q.get_text("piece_type"));
    // An entry with any other piece type, or one not recognised, is kept as Other, so the money
    // still shows as having gone out.
    const auto kind = piece == treasury::PieceType::Sale         ? ZOut::Kind::Refund
                      : piece == treasury::PieceType::CreditNote ? ZOut::Kind::Return
                                                                 : ZOut::Kind::Other;
    // Amounts stay within what one amount holds, so the opposite of an entry is one too.
    if (auto back = q.get_money("amount").negated()) out.push_back({kind, back.value(), q.get_bool("cash")});
  }
  return out;
}

// EXISTS lists a sale once however many payments it took in this session; a join would repeat it
// for each. paid_amount is read from the sale, not summed from this session's payments.
std::vector<OpenPaidSale> open_sales_with_payments(db::Connection& db, std::int64_t session_id) {
  db::Statement q(db,
                  "SELECT s.id, s.created_at, s.total_amount, s.paid_amount FROM sales s"
                  " WHERE s.status IN (?, ?)"
                  " AND EXISTS (SELECT 1 FROM sale_payments p WHERE p.sale_id = s.id AND p.cash_session_id = ?)"
                  " ORDER BY s.id");
  q.bind_all(code(SaleStatus::Draft), code(SaleStatus::AwaitingPayment), session_id);
  std::vector<OpenPaidSale> out;
  while (q.step())
    out.push_back({q.get_int("id"), q.get_text("created_at"), q.get_money("total_amount"), q.get_money("paid_amount")});
  return out;
}

}  // namespace zelko::pos
