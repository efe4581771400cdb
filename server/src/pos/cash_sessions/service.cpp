#include "pos/cash_sessions/service.hpp"

#include "core/json.hpp"
#include "pos/service.hpp"
#include "pos/records.hpp"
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

json z_json(const ZFigures& z) {
  // The quantity a JSON number as elsewhere; one beyond 64 bits only as near as a double can hold it.
  const auto items = z.items_sold.quantity();
  return {{"sales_count", z.sales_count},
          {"items_sold", items ? quantity_json(items.value()) : json(static_cast<double>(z.items_sold.milli()) / 1000.0)},
          {"average_basket", z.average_basket.to_string()},
          {"by_method", money_map(z.by_method)},
          {"by_channel", money_map(z.by_channel)},
          {"total_sales", z.total_sales.to_string()},
          {"total_discount", z.total_discount.to_string()},
          {"opening_float", money_json(z.opening_float)},
          {"expected_cash", z.expected_cash.to_string()},
          {"counted_cash", money_or_null(z.counted_cash)},
          {"cash_variance", total_or_null(z.cash_variance)}};
}

ZFigures session_figures(db::Connection& db, const SessionRow& session, std::optional<Money> counted) {
  return z_figures(session_sales(db, session.id), session_items_sold(db, session.id), session_payments(db, session.id),
                   session.opening_float, session_cash_paid_out(db, session.id), counted);
}

}  // namespace

Result<SessionRow> open_session(db::Connection& db, std::int64_t store_id, std::int64_t user_id, Money opening_float) {
  if (opening_float.is_negative())
    return field_error("opening_float", "Le fond de caisse ne peut pas être négatif.");
  if (!stores::is_active_store(db, store_id)) return Error::not_found("Magasin introuvable.");
  if (open_session_of(db, user_id)) return Error::conflict("Vous avez déjà une session de caisse ouverte.");
  return *load_session(db, insert_session(db, store_id, user_id, opening_float, now_text()));
}

json z_report(db::Connection& db, const SessionRow& session) {
  if (session.closed && session.final_report && !session.final_report->empty())
    return json::parse(*session.final_report);
  return z_json(session_figures(db, session, std::nullopt));
}

Result<json> close_session(db::Connection& db, const SessionRow& session, Money counted_cash,
                           const std::optional<std::string>& notes) {
  if (session.closed) return Error::conflict("Cette session de caisse est déjà clôturée.");
  if (counted_cash.is_negative())
    return field_error("counted_cash", "Les espèces comptées ne peuvent pas être négatives.");
  const auto report = z_json(session_figures(db, session, counted_cash));
  close_session_row(db, session.id, counted_cash, notes, report.dump(), now_text());
  return report;
}

}  // namespace zelko::pos
