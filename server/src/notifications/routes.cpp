/*
 * Answers the notification list by computing it afresh from customer balances and stock levels;
 * nothing is stored. Alerts are sorted into three groups as they are found, then joined with the
 * urgent ones first.
 */
#include "notifications/routes.hpp"

#include "notifications/records.hpp"
#include "notifications/rules.hpp"
#include "stock/records.hpp"

namespace zelko::notifications {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

// This limit covers danger and warning alerts together. As debtors come largest first, the ones
// left out are those who owe least.
constexpr int kMaxCreditAlerts = 20;
constexpr int kMaxStockAlerts = 20;

Result<Reply> list(Request& req) {
  nlohmann::json urgent = nlohmann::json::array(), watch = nlohmann::json::array(), info = nlohmann::json::array();

  const auto threshold = high_credit_threshold(req.db());
  for (const auto& d : high_debtors(req.db(), threshold, kMaxCreditAlerts)) {
    // With a threshold of 1 000 000 GNF, a debt of 2 000 000 is urgent and one of 1 999 999 is
    // only watched.
    const bool danger = credit_level(d.balance, threshold) == CreditLevel::Danger;
    (danger ? urgent : watch)
        .push_back({{"type", "high_credit"},
                    {"severity", danger ? "danger" : "warning"},
                    {"title", "Créance élevée : " + d.full_name},
                    {"message", d.full_name + " doit " + gnf_text(d.balance) + "."},
                    {"customer_id", std::to_string(d.id)}});
  }

  for (const auto& l : stock::low_levels(req.db(), kMaxStockAlerts)) {
    // The variant is named only when it tells something: an empty one or "Standard" leaves the
    // product alone.
    const auto label = l.variant.empty() || l.variant == "Standard" ? l.product : l.product + " " + l.variant;
    watch.push_back(
        {{"type", "low_stock"},
         {"severity", "warning"},
         {"title", "Stock bas : " + label},
         {"message", label + " : " + l.quantity.to_string() + " en stock (seuil " + l.threshold.to_string() + ")."}});
  }

  // Counts everyone who owes something, including those below the threshold or beyond the limit
  // above.
  if (const auto summary = credit_summary(req.db()); summary.count > 0) {
    info.push_back(
        {{"type", "credit_summary"},
         {"severity", "info"},
         {"title", "Créances clients"},
         {"message", std::to_string(summary.count) + (summary.count > 1 ? " clients doivent" : " client doit") +
                         " au total " + gnf_text(summary.total) + "."}});
  }

  // The order of the groups is the order of the answer, and each group keeps the order in which it
  // was filled.
  nlohmann::json out = nlohmann::json::array();
  for (auto* group : {&urgent, &watch, &info})
    for (auto& n : *group) out.push_back(std::move(n));
  return Reply::json(out);
}

}  // namespace

std::vector<http::Route> routes() {
  // The bell is not a cashier's: the register has its own screens.
  return {{Method::Get, "/api/v1/notifications", list,
           Access::at_least(Role::Agent).except(Role::Cashier, "Accès refusé : les alertes ne sont pas pour ce rôle."),
           Mode::Read}};
}

}  // namespace zelko::notifications
