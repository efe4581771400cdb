#include "notifications/routes.hpp"

#include "core/money.hpp"

namespace zelko::notifications {

namespace {

using http::Access;
using http::Method;
using http::Reply;
using http::Request;

// A customer owing this much (in GNF) is an alert; twice as much is urgent. The setting
// "alert_high_credit_gnf" of the settings table overrides it.
constexpr std::int64_t kDefaultHighCreditGnf = 1'000'000;
constexpr int kMaxCreditAlerts = 20;

std::int64_t high_credit_threshold(db::Connection& db) {
  db::Statement q(db, "SELECT value FROM settings WHERE key = 'alert_high_credit_gnf'");
  if (q.step()) {
    if (auto v = parse_fixed_point(q.get_text(0), 0); v && *v > 0) return *v;
  }
  return kDefaultHighCreditGnf;
}

std::string gnf(std::int64_t cents) { return group_digits((cents + (cents >= 0 ? 50 : -50)) / 100) + " GNF"; }

Result<Reply> list(Request& req) {
  // The bell is not a cashier's: the register has its own screens.
  if (req.principal->role == "cashier") return Error::forbidden("Accès refusé : les alertes ne sont pas pour ce rôle.");
  nlohmann::json urgent = nlohmann::json::array(), watch = nlohmann::json::array(), info = nlohmann::json::array();

  const auto threshold = high_credit_threshold(req.db) * 100;
  db::Statement high(req.db,
                     "SELECT id, full_name, credit_balance FROM customers WHERE credit_balance >= ?"
                     " ORDER BY credit_balance DESC, id LIMIT ?");
  high.bind_all(threshold, kMaxCreditAlerts);
  while (high.step()) {
    const auto balance = high.get_int(2);
    nlohmann::json n = {{"type", "high_credit"},
                        {"severity", balance >= 2 * threshold ? "danger" : "warning"},
                        {"title", "Créance élevée : " + high.get_text(1)},
                        {"message", high.get_text(1) + " doit " + gnf(balance) + "."},
                        {"customer_id", std::to_string(high.get_int(0))}};
    (balance >= 2 * threshold ? urgent : watch).push_back(std::move(n));
  }

  db::Statement summary(req.db, "SELECT COUNT(*), COALESCE(SUM(credit_balance), 0) FROM customers WHERE credit_balance > 0");
  if (summary.step() && summary.get_int(0) > 0) {
    const auto count = summary.get_int(0);
    info.push_back({{"type", "credit_summary"},
                    {"severity", "info"},
                    {"title", "Créances clients"},
                    {"message", std::to_string(count) + (count > 1 ? " clients doivent" : " client doit") +
                                    " au total " + gnf(summary.get_int(1)) + "."}});
  }

  nlohmann::json out = nlohmann::json::array();
  for (auto* group : {&urgent, &watch, &info})
    for (auto& n : *group) out.push_back(std::move(n));
  return Reply::json(out);
}

}  // namespace

std::string group_digits(std::int64_t units) {
  const bool negative = units < 0;
  std::string digits = std::to_string(negative ? -units : units);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ' ';
    out += digits[i];
  }
  return negative ? "-" + out : out;
}

std::vector<http::Route> routes() {
  return {{Method::Get, "/api/v1/notifications", list, Access::role("agent")}};
}

}  // namespace zelko::notifications
