/*
 * Exposes payments, checkout and a customer's open credit notes over HTTP. The two writing
 * handlers load the sale from the path, parse the body, call the service and pass its result to
 * sale_reply. Each stops at the first error, so nothing is written before the input has been read
 * in full.
 */
#include "pos/payments/routes.hpp"

#include "http/body.hpp"
#include "pos/handlers.hpp"
#include "pos/payments/records.hpp"
#include "pos/payments/service.hpp"

namespace zelko::pos::payments {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;
using nlohmann::json;

Result<Reply> add_payment(Request& req) {
  if (auto s = require_object(req); !s) return s.error();
  auto sale = path_sale(req);
  if (!sale) return sale.error();
  auto payment = read_payment(req.body);
  if (!payment) return payment.error();
  // The pos:: prefix is needed: the plain name would find this handler.
  return sale_reply(req, pos::add_payment(req.db(), sale->id, payment.value(), caller(req)));
}

Result<Reply> checkout(Request& req) {
  // An absent body is accepted, since read_delivery then takes the goods as handed over now.
  if (!req.body.is_null() && !req.body.is_object())
    return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  auto sale = path_sale(req);
  if (!sale) return sale.error();
  auto delivery = read_delivery(req.body);
  if (!delivery) return delivery.error();
  return sale_reply(req, check_out(req.db(), sale->id, delivery.value(), caller(req)));
}

Result<Reply> credit_notes(Request& req) {
  const auto customer = http::parse_id(req.param("customerId"));
  // An unknown customer is answered as not found, which keeps it apart from a known customer with
  // an empty list.
  if (!customer || !customer_exists(req.db(), *customer)) return Error::not_found("Client introuvable.");
  json out = json::array();
  // Ids and balances leave as strings, so a JSON client does not round them.
  for (const auto& note : open_credit_notes(req.db(), *customer))
    out.push_back(
        {{"id", std::to_string(note.id)}, {"credit_note_number", note.number}, {"balance", note.balance.to_string()}});
  return Reply::json(out);
}

}  // namespace

std::vector<http::Route> routes() {
  const auto seller = Access::at_least(Role::Agent);
  return {
      {Method::Get, "/api/v1/pos/customers/{customerId}/credit-notes", credit_notes, seller, Mode::Read},
      {Method::Post, "/api/v1/pos/sales/{id}/payments", add_payment, seller, Mode::Write},
      {Method::Post, "/api/v1/pos/sales/{id}/checkout", checkout, seller, Mode::Write},
  };
}

}  // namespace zelko::pos::payments
