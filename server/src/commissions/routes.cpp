/*
 * Exposes the commission entries to those who hold the treasury's management right: one route
 * lists them, the other pays them out. The handlers check the input, leave the work to the records
 * and the service, and write amounts through money_json.
 */
#include "commissions/routes.hpp"

#include "commissions/records.hpp"
#include "commissions/service.hpp"
#include "core/json.hpp"
#include "http/body.hpp"
#include "treasury/routes.hpp"

namespace zelko::commissions {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

Result<Reply> list(Request& req) {
  std::optional<Status> status;
  // An empty parameter counts as no filter, but an unknown status is refused rather than dropped,
  // which would list every status.
  if (auto s = req.query("status"); s && !s->empty()) {
    status = status_of(*s);
    if (!status) return Error::bad_input("Statut de commission inconnu.");
  }
  std::optional<std::int64_t> party;
  if (auto t = req.query("third_party_id"); t && !t->empty()) {
    party = http::parse_id(*t);
    if (!party) return Error::bad_input("Tiers invalide.");
  }
  nlohmann::json out = nlohmann::json::array();
  for (const auto& e : find_entries(req.db(), status, party)) out.push_back(entry_json(e));
  return Reply::json(std::move(out));
}

// The body is read in full before pay runs, so input that read_pay refuses pays nothing.
Result<Reply> pay_out(Request& req) {
  auto input = read_pay(req.body);
  if (!input) return input.error();
  auto paid = pay(req.db(), input.value(), req.user_id());
  if (!paid) return paid.error();
  return Reply::json({{"paid", paid->count}, {"total", money_json(paid->total)}});
}

}  // namespace

std::vector<http::Route> routes() {
  const auto finance = Access::with_permission(treasury::kManageRight, "Action réservée à la trésorerie.");
  return {
      {Method::Get, "/api/v1/commissions/entries", list, finance, Mode::Read},
      {Method::Post, "/api/v1/commissions/pay", pay_out, finance, Mode::Write},
  };
}

}  // namespace zelko::commissions
