#include "distribution/routes.hpp"

#include "core/json.hpp"
#include "customers/records.hpp"
#include "distribution/records.hpp"
#include "distribution/rules.hpp"
#include "http/body.hpp"

namespace zelko::distribution {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

Result<Reply> invoices_of_customer(Request& req) {
  const auto id = http::parse_id(req.param("id"));
  if (!id || !customers::customer_exists(req.db(), *id)) return Error::not_found("Client introuvable.");
  nlohmann::json out = nlohmann::json::array();
  for (const auto& i : distribution::customer_invoices(req.db(), *id))
    out.push_back({{"id", std::to_string(i.id)},
                   {"kind", i.kind},
                   {"number", i.number},
                   {"order_id", std::to_string(i.order_id)},
                   {"order_reference", text_or_null(i.order_reference)},
                   {"issued_at", i.issued_at},
                   {"due_date", text_or_null(i.due_date)},
                   {"total_amount", money_json(i.total_amount)},
                   {"outstanding", money_json(i.outstanding)},
                   {"payment_status", payment_status(i.kind, i.total_amount, i.outstanding)}});
  return Reply::json(out);
}

}  // namespace

std::vector<http::Route> routes() {
  return {{Method::Get, "/api/v1/distribution/customers/{id}/invoices", invoices_of_customer,
           Access::at_least(Role::Agent), Mode::Read}};
}

}  // namespace zelko::distribution
