/*
 * Answers a test-only POST that prices one sale line and returns the result as JSON. The handler
 * gathers the errors of the body in one reader, stops if there are any, and only then completes
 * the line request and hands it to price_sale_line. The rights to negotiate and to go under the
 * floor come from the signed-in principal, not from the body.
 */
#include "catalogue/routes.hpp"

#include "catalogue/handlers.hpp"
#include "catalogue/pricing.hpp"
#include "catalogue/rules.hpp"
#include "http/body.hpp"

#include <algorithm>

namespace zelko::catalogue {

namespace {

// ---- the price of one line (test control) --------------------------------------------------------------

Result<Reply> price_line_control(Request& req) {
  if (!req.body.is_object()) return not_object();
  BodyReader in(req.body);
  LineRequest r;
  const auto variant = http::id_field(req.body, "variant_id");
  if (!variant) in.refuse("variant_id", "Article manquant.");
  auto qty = in.quantity("quantity");
  if (!in.has("quantity")) in.refuse("quantity", "La quantité est obligatoire.");
  if (req.body.contains("packaging_id") && !req.body["packaging_id"].is_null()) {
    r.packaging_id = http::id_field(req.body, "packaging_id");
    if (!r.packaging_id) in.refuse("packaging_id", "Conditionnement invalide.");
  }
  auto negotiated = in.money("negotiated_price");
  r.wholesale = in.boolean("wholesale").value_or(false);
  // Without a text here r.now keeps the value it was created with.
  if (auto at = in.text("at", 40); at && *at) {
    auto n = normalise_date_time(**at);
    if (!n)
      in.refuse("at", "Date invalide.");
    else
      r.now = *n;
  }
  // The dereference of variant below relies on this return: a missing variant_id has been refused
  // by now.
  if (!in.ok()) return in.error();
  r.variant_id = *variant;
  r.quantity = *qty;
  // Flattens two levels: an absent price and a null one both mean no negotiated price.
  r.negotiated_price = negotiated.value_or(std::nullopt);
  const auto& who = *req.principal;
  r.may_negotiate = who.role == Role::Admin ||
                    std::find(who.permissions.begin(), who.permissions.end(), "pos.discount") != who.permissions.end();
  r.floor_approved = who.role == Role::Manager || who.role == Role::Admin;
  auto price = price_sale_line(req.db(), r);
  if (!price) return price.error();
  return Reply::json(line_price_json(*price));
}

}  // namespace

std::vector<http::Route> test_routes() {
  return {{Method::Post, "/api/v1/test/price-line", price_line_control, kStaff, Mode::Read}};
}

}  // namespace zelko::catalogue
