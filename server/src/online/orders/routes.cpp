/*
 * Serves the web shop's orders to staff: list, read, hand over, cancel. Each handler on a single
 * order parses the id through order_param and leaves the rest to the order service, whose result
 * becomes the reply. The route that creates orders is returned apart, by test_routes.
 */
#include "online/orders/routes.hpp"

#include "http/body.hpp"
#include "online/orders/service.hpp"
#include "pos/handlers.hpp"

namespace zelko::online {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;
using nlohmann::json;

// An id that does not parse gets the same "not found" as an order that does not exist.
Result<pos::SaleId> order_param(Request& req) {
  const auto id = http::parse_id(req.param("id"));
  if (!id) return Error::not_found("Commande introuvable.");
  return *id;
}

Result<Reply> list_orders(Request& req) {
  // The online filter keeps sales of other channels out, and one answer lists at most 500. An
  // empty status means no filter.
  pos::SaleQuery query;
  query.online = true;
  query.limit = 500;
  if (const auto status = req.query("status"); status && !status->empty()) query.status = *status;
  return Reply::json_text(pos::sales_json_text(req.db(), pos::find_sales(req.db(), query)));
}

Result<Reply> get_order(Request& req) {
  auto id = order_param(req);
  if (!id) return id.error();
  return pos::sale_reply(req, load_order(req.db(), id.value()));
}

Result<Reply> fulfill(Request& req) {
  auto id = order_param(req);
  if (!id) return id.error();
  return pos::sale_reply(req, fulfill_order(req.db(), id.value(), pos::caller(req)));
}

Result<Reply> cancel(Request& req) {
  auto id = order_param(req);
  if (!id) return id.error();
  return pos::sale_reply(req, cancel_order(req.db(), id.value()));
}

Result<Reply> make_order(Request& req) {
  if (auto s = pos::require_object(req); !s) return s.error();
  const auto store = http::id_field(req.body, "store_id");
  if (!store) return pos::field_error("store_id", "Magasin manquant.");
  // Unlike the store, the customer may be missing: the order is then placed without one.
  const auto customer = http::id_field(req.body, "customer_id");
  std::vector<OrderLine> lines;
  // Without "items" the list stays empty and the order is still placed, though fulfill_order will
  // refuse it for having no article.
  for (const auto& i : req.body.value("items", json::array())) {
    const auto v = http::id_field(i, "variant_id");
    // An element that is not an object is read as a null quantity, because calling value() on it
    // would throw.
    auto q = http::quantity_value(i.is_object() ? i.value("quantity", json()) : json(), "Article invalide.");
    if (!q) return pos::field_error("items", q.error().message);
    // Zero and negative quantities are refused. The whole list is read before place_order runs, so
    // one bad line means no order at all.
    if (!v || q->milli() <= 0) return pos::field_error("items", "Article invalide.");
    lines.push_back({*v, q.value()});
  }
  return pos::sale_reply(req, place_order(req.db(), *store, customer, lines), 201);
}

}  // namespace

std::vector<http::Route> routes() {
  const auto seller = Access::at_least(Role::Agent);
  return {
      {Method::Get, "/api/v1/online/orders", list_orders, seller, Mode::Read},
      {Method::Get, "/api/v1/online/orders/{id}", get_order, seller, Mode::Read},
      {Method::Post, "/api/v1/online/orders/{id}/fulfill", fulfill, seller, Mode::Write},
      {Method::Post, "/api/v1/online/orders/{id}/cancel", cancel, seller, Mode::Write},
  };
}

std::vector<http::Route> test_routes() {
  return {{Method::Post, "/api/v1/test/online-orders", make_order, Access::at_least(Role::Agent), Mode::Write}};
}

}  // namespace zelko::online
