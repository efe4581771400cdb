/*
 * Serves the managers' reports over HTTP: the day's summary and the trends of a window as JSON,
 * and the sales, journal and debt lists as CSV files. The JSON handlers take figures already
 * worked out by the service and only shape them. The CSV handlers check any dates first, then give
 * csv_reply a producer, which runs later on its own database reader and sends its rows through a
 * CsvWriter in pieces. Every route is a GET in read mode with the same minimum role.
 */
#include "reports/routes.hpp"

#include "core/json.hpp"
#include "reports/kept.hpp"
#include "reports/service.hpp"

namespace zelko::reports {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

// The caller picks the field names, so one shape serves channels ("channel", "revenue") and
// payment methods ("method", "amount"). They are part of the JSON clients read.
nlohmann::json groups_json(const std::vector<Group>& groups, const char* key, const char* amount) {
  // Made an array explicitly: a default json value is null, so an empty list would go out as null
  // instead of [].
  nlohmann::json out = nlohmann::json::array();
  for (const auto& g : groups)
    out.push_back({{key, text_or_null(g.code)}, {"count", g.count}, {amount, g.amount.to_string()}});
  return out;
}

// Amounts go out as decimal strings, so no reader rounds them through a floating-point number. The
// payment entries carry no count, unlike those of groups_json.
nlohmann::json summary_json(const Summary& s) {
  nlohmann::json methods = nlohmann::json::array();
  for (const auto& g : s.payments_by_method)
    methods.push_back({{"method", text_or_null(g.code)}, {"amount", g.amount.to_string()}});
  nlohmann::json top = nlohmann::json::array();
  for (const auto& p : s.top_products)
    top.push_back({{"label", product_label(p.product, p.variant)}, {"revenue", p.revenue.to_string()}});
  nlohmann::json cities = nlohmann::json::array();
  for (const auto& c : s.by_city)
    cities.push_back({{"city", c.city},
                      {"store_count", c.store_count},
                      {"sales_count", c.sales_count},
                      {"revenue", c.revenue.to_string()}});
  nlohmann::json low = nlohmann::json::array();
  for (const auto& l : s.low_stock)
    low.push_back({{"product", l.product},
                   {"variant", l.variant},
                   {"quantity", quantity_json(l.quantity)},
                   {"threshold", quantity_json(l.threshold)}});
  return {{"revenue", s.totals.revenue.to_string()},
          {"sales_count", s.totals.count},
          {"average_basket", money_json(s.average_basket)},
          {"credit_outstanding", s.credit_outstanding.to_string()},
          {"estimated_margin", s.estimated_margin.to_string()},
          {"estimated_margin_rate", rate_json(s.margin_rate_tenths)},
          {"payments_by_method", std::move(methods)},
          {"top_products", std::move(top)},
          {"by_city", std::move(cities)},
          {"low_stock_count", s.low_stock_count},
          {"low_stock", std::move(low)}};
}

Result<Reply> summary(Request& req) {
  auto& db = req.db();
  // Read once and used both for the kept reply and for the figures, so a request that crosses
  // midnight cannot file one day's figures under another.
  const auto day = today();
  return Reply::file(
      kept_day_reply(
          db, day,
          [&] {
            // The replace handler puts a substitute character for invalid UTF-8; with the default
            // one, a single bad byte in a stored name would make dump throw. The lambda holds db
            // and day by reference, so it has to run before summary returns.
            return summary_json(day_summary(db, day)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
          }),
      "application/json; charset=utf-8");
}

Result<Reply> sales_trends(Request& req) {
  auto window = trend_window(req.query("from"), req.query("to"), today());
  // A refused window returns here, before the connection is asked for.
  if (!window) return window.error();
  const auto t = trends(req.db(), window.value());
  nlohmann::json series = nlohmann::json::array();
  for (const auto& d : t.series) series.push_back({{"date", d.date}, {"revenue", d.amount.to_string()}});
  nlohmann::json top = nlohmann::json::array();
  for (const auto& p : t.top_products)
    top.push_back({{"label", product_label(p.product, p.variant)},
                   {"quantity", quantity_json(p.quantity)},
                   {"revenue", p.revenue.to_string()}});
  return Reply::json({{"from", t.window.from},
                      {"to", t.window.to},
                      {"total_revenue", t.totals.revenue.to_string()},
                      {"total_sales", t.totals.count},
                      {"average_basket", money_json(t.average_basket)},
                      {"series", std::move(series)},
                      {"by_channel", groups_json(t.by_channel, "channel", "revenue")},
                      {"by_payment_method", groups_json(t.by_payment_method, "method", "amount")},
                      {"top_products", std::move(top)}});
}

// A file written as it is read, on a reader of its own once the call has let its connection go.
using Producer = std::function<void(db::Connection&, CsvWriter&)>;

// The stream callback outlives this call, so it takes the database and not the request. The header
// is kept as a bare pointer and must point to text that lasts, such as a constant. The file name
// goes between the quotes unescaped, so it must hold no quote or line break.
Reply csv_reply(Request& req, const char* header, Producer produce, const std::string& file_name) {
  auto reply = Reply::streamed(
      [&database = req.database(), header, produce = std::move(produce)](const Reply::Write& write) {
        // The lease is held until the callback ends, as the producer reads rows while it writes
        // them.
        auto lease = database.read();
        CsvWriter out(write, header);
        produce(*lease, out);
        // Sends the last partial piece. For an export without rows, this is what sends the header.
        out.finish();
      },
      "text/csv; charset=utf-8");
  reply.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + file_name + "\"");
  return reply;
}

// "ventes_2026-12-01_2026-12-16.csv": the period's sides as given, an open one empty.
std::string ranged_name(const char* stem, const Period& p) {
  return std::string(stem) + "_" + p.from.value_or("") + "_" + p.to.value_or("") + ".csv";
}

using RangedWriter = void (*)(db::Connection&, const Period&, CsvWriter&);

Result<Reply> ranged_csv(Request& req, const char* stem, const char* header, RangedWriter write) {
  auto period = export_period(req.query("from"), req.query("to"));
  if (!period) return period.error();
  // Copied out so that the producer owns its dates when it runs after this handler has returned.
  // Bad dates are refused above, while an error reply is still possible.
  const Period p = period.value();
  return csv_reply(
      req, header, [p, write](db::Connection& db, CsvWriter& out) { write(db, p, out); }, ranged_name(stem, p));
}

Result<Reply> sales_csv(Request& req) { return ranged_csv(req, "ventes", kSalesHeader, write_sales); }
Result<Reply> journal_csv(Request& req) { return ranged_csv(req, "journal", kJournalHeader, write_journal); }
Result<Reply> syscohada_csv(Request& req) { return ranged_csv(req, "syscohada", kSyscohadaHeader, write_syscohada); }
Result<Reply> credit_csv(Request& req) { return csv_reply(req, kCreditHeader, write_credit, "creances.csv"); }
Result<Reply> payables_csv(Request& req) {
  return csv_reply(req, kPayablesHeader, write_payables, "dettes_fournisseurs.csv");
}

}  // namespace

std::vector<http::Route> routes() {
  const auto manager = Access::at_least(Role::Manager);
  return {
      {Method::Get, "/api/v1/dashboard/summary", summary, manager, Mode::Read},
      {Method::Get, "/api/v1/reports/trends", sales_trends, manager, Mode::Read},
      {Method::Get, "/api/v1/reports/sales.csv", sales_csv, manager, Mode::Read},
      {Method::Get, "/api/v1/reports/journal.csv", journal_csv, manager, Mode::Read},
      {Method::Get, "/api/v1/reports/syscohada.csv", syscohada_csv, manager, Mode::Read},
      {Method::Get, "/api/v1/reports/credit.csv", credit_csv, manager, Mode::Read},
      {Method::Get, "/api/v1/reports/supplier-payables.csv", payables_csv, manager, Mode::Read},
  };
}

}  // namespace zelko::reports
