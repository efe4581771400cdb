/*
 * Opens and closes cash sessions and builds the Z report from what the records hold. While a
 * session is open, its figures are computed afresh on each request. Closing computes them once
 * more with the counted cash and stores the JSON text, which later requests read back instead of
 * recalculating. Sales that reach a session after its closing are figured separately and attached
 * to the answer, so the stored report stays as it was signed off.
 */
#include "pos/cash_sessions/service.hpp"

#include "core/json.hpp"
#include "pos/records.hpp"
#include "pos/service.hpp"
#include "stores/records.hpp"

#include <map>

namespace zelko::pos {

namespace {

using nlohmann::json;

// The report's sums are shown as they are, even beyond what one amount may hold.
json money_map(const std::map<std::string, MoneyTotal>& m) {
  json out = json::object();
  for (const auto& [k, v] : m) out[k] = v.to_string();
  return out;
}

json total_or_null(const std::optional<MoneyTotal>& v) { return v ? json(v->to_string()) : json(nullptr); }

// The one shape of the Z report, used both for the live answer and for the text frozen at closing.
// A renamed key therefore changes new reports while those already stored keep the old name.
json z_json(const ZFigures& z) {
  // The quantity a JSON number as elsewhere; one beyond 64 bits only as near as a double can hold it.
  const auto items = z.items_sold.quantity();
  // The fallback works on thousandths: 2500 milli becomes 2.5.
  return {
      {"sales_count", z.sales_count},
      {"items_sold", items ? quantity_json(items.value()) : json(static_cast<double>(z.items_sold.milli()) / 1000.0)},
      {"average_basket", z.average_basket.to_string()},
      {"by_method", money_map(z.by_method)},
      {"by_channel", money_map(z.by_channel)},
      {"total_sales", z.total_sales.to_string()},
      {"total_discount", z.total_discount.to_string()},
      {"refunds", z.refunds.to_string()},
      {"returns", z.returns.to_string()},
      {"open_sales_by_method", money_map(z.open_sales_by_method)},
      {"opening_float", money_json(z.opening_float)},
      {"cash_sales", z.cash_sales.to_string()},
      {"cash_open_sales", z.open_sales_cash.to_string()},
      {"cash_refunds", z.cash_refunds.to_string()},
      {"cash_returns", z.cash_returns.to_string()},
      {"cash_other_out", z.cash_other_out.to_string()},
      {"expected_cash", z.expected_cash.to_string()},
      {"counted_cash", money_or_null(z.counted_cash)},
      {"cash_variance", total_or_null(z.cash_variance)}};
}

// Works on the sales not marked as after closing, because the queries are called with their
// default flag. That lets the same function serve an open session, the closing itself and the
// later recalculation in after_close_json.
ZFigures session_figures(db::Connection& db, const SessionRow& session, std::optional<Money> counted) {
  return z_figures(session_sales(db, session.id), session_items_sold(db, session.id), session_payments(db, session.id),
                   session.opening_float, MoneyTotal(), counted, session_paid_back(db, session.id),
                   session_open_sale_payments(db, session.id));
}

// Sales booked into the session once it was closed: their own figures, and the drawer's expected cash
// and variance with their cash in it.
json after_close_json(db::Connection& db, const SessionRow& session) {
  // The opening float is zero and no paid-out rows are passed, because session_figures already
  // takes both into account; giving them here too would count them twice.
  const auto late = z_figures(session_sales(db, session.id, true), session_items_sold(db, session.id, true),
                              session_payments(db, session.id, true), Money(), MoneyTotal(), std::nullopt);
  // Null tells z_report to add no after_close key. The test is on the number of sales, not on
  // their amount.
  if (late.sales_count == 0) return nullptr;
  auto all = session_figures(db, session, session.counted_cash);
  // The late cash raises what the drawer should have held, while the counted cash stays as
  // entered. With 500 000 expected, 500 000 counted and 20 000 of late cash, expected becomes 520
  // 000 and the variance -20 000.
  all.expected_cash.add(late.cash_sales);
  std::optional<MoneyTotal> variance;
  if (session.counted_cash) variance = MoneyTotal(*session.counted_cash).subtract(all.expected_cash);
  return {{"sales_count", late.sales_count},
          {"total_sales", late.total_sales.to_string()},
          {"by_method", money_map(late.by_method)},
          {"cash", late.cash_sales.to_string()},
          {"expected_cash", all.expected_cash.to_string()},
          {"cash_variance", total_or_null(variance)}};
}

}  // namespace

Result<SessionRow> open_session(db::Connection& db, std::int64_t store_id, std::int64_t user_id, Money opening_float) {
  if (opening_float.is_negative()) return field_error("opening_float", "Le fond de caisse ne peut pas être négatif.");
  if (!stores::is_active_store(db, store_id)) return Error::not_found("Magasin introuvable.");
  // One open session per user, whatever the store: the lookup takes no store id.
  if (open_session_of(db, user_id)) return Error::conflict("Vous avez déjà une session de caisse ouverte.");
  // Read back from the database so the caller gets the row as stored. The dereference relies on
  // the row just inserted being found.
  return *load_session(db, insert_session(db, store_id, user_id, opening_float, now_text()));
}

json z_report(db::Connection& db, const SessionRow& session) {
  // A closed session without a stored report falls through to live figures, where no counted cash
  // is passed.
  if (session.closed && session.final_report && !session.final_report->empty()) {
    auto frozen = json::parse(*session.final_report);
    // Added to the parsed copy, so the stored text is not touched and the late part is worked out
    // again at each request.
    if (auto late = after_close_json(db, session); !late.is_null()) frozen["after_close"] = std::move(late);
    return frozen;
  }
  return z_json(session_figures(db, session, std::nullopt));
}

// Gives an empty array, not null, when no open sale holds a payment.
json open_paid_sales_json(db::Connection& db, const SessionRow& session) {
  json out = json::array();
  for (const auto& s : open_sales_with_payments(db, session.id))
    out.push_back({{"id", std::to_string(s.id)},
                   {"created_at", s.created_at},
                   {"total", s.total.to_string()},
                   {"paid", s.paid.to_string()}});
  return out;
}

Result<json> close_session(db::Connection& db, const SessionRow& session, Money counted_cash,
                           const std::optional<std::string>& notes) {
  if (session.closed) return Error::conflict("Cette session de caisse est déjà clôturée.");
  if (counted_cash.is_negative())
    return field_error("counted_cash", "Les espèces comptées ne peuvent pas être négatives.");
  // Computed before the row is closed, and the same value is both stored and returned, so the
  // cashier sees exactly what later requests will read back.
  const auto report = z_json(session_figures(db, session, counted_cash));
  close_session_row(db, session.id, counted_cash, notes, report.dump(), now_text());
  return report;
}

}  // namespace zelko::pos
