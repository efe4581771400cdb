/*
 * Serves the production screens over HTTP: recipes and their plan, manufacturing orders, batches
 * with their shares, and the consolidated figures. A handler takes its id from the path, turns the
 * body or query into a checked input through the service's readers, calls the service or the
 * records, and stops at the first error it gets back. Handlers that create or change a recipe or
 * an order then load the row again and send it, so the reply shows what was stored and not what
 * was sent. No state is kept between requests; what they share is the database connection carried
 * by the request. The table at the end ties each handler to its method, path, role and mode.
 */
#include "production/routes.hpp"

#include "core/clock.hpp"
#include "core/json.hpp"
#include "http/body.hpp"
#include "production/records.hpp"
#include "production/service.hpp"

namespace zelko::production {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

// Reads the clock on each call. A writing handler calls it once and passes the text down, so the
// rows written by one request carry the same time.
std::string now() { return iso_utc(now_seconds()); }

// Gives nullopt for a request without a principal, in which case the order or the stock movements
// are written without a user.
std::optional<std::int64_t> caller(const Request& req) {
  if (!req.principal) return std::nullopt;
  return req.user_id();
}

// An id that cannot be parsed gets the same 404 as a row that does not exist, with the message of
// the resource asked for.
Result<std::int64_t> path_id(const Request& req, const char* missing) {
  auto id = http::parse_id(req.param("id"));
  if (!id) return Error::not_found(missing);
  return *id;
}

constexpr const char* kNoRecipe = "Nomenclature introuvable.";
constexpr const char* kNoOrder = "Ordre de fabrication introuvable.";
constexpr const char* kNoBatch = "Lot introuvable.";

// load_recipe also returns archived recipes, so they are turned away here: a deleted recipe
// answers 404 even though its row remains.
Result<Reply> recipe_reply(Request& req, std::int64_t id, int status) {
  auto r = load_recipe(req.db(), id);
  if (!r || r->archived) return Error::not_found(kNoRecipe);
  return Reply::json(recipe_json(*r), status);
}

Result<Reply> order_reply(Request& req, std::int64_t id, int status = 200) {
  auto o = load_order(req.db(), id);
  if (!o) return Error::not_found(kNoOrder);
  return Reply::json(order_json(*o), status);
}

// A total can outgrow a single Quantity. When it does not convert, its decimal text is parsed as
// JSON instead, so a large sum still goes out and does not fail the whole view.
nlohmann::json total_json(const QuantityTotal& t) {
  if (auto q = t.quantity()) return quantity_json(q.value());
  return nlohmann::json::parse(t.to_string());
}

Result<Reply> list_recipes(Request& req) {
  // Created as an array explicitly: a default json value is null, and an empty table would then be
  // sent as null instead of [].
  auto out = nlohmann::json::array();
  for (const auto& r : active_recipes(req.db())) out.push_back(recipe_json(r));
  return Reply::json(std::move(out));
}

Result<Reply> one_recipe(Request& req) {
  auto id = path_id(req, kNoRecipe);
  if (!id) return id.error();
  return recipe_reply(req, id.value(), 200);
}

Result<Reply> post_recipe(Request& req) {
  auto recipe = read_recipe(req.body, true);
  if (!recipe) return recipe.error();
  auto id = create_recipe(req.db(), std::move(recipe.value()), now());
  if (!id) return id.error();
  return recipe_reply(req, id.value(), 201);
}

Result<Reply> patch_recipe(Request& req) {
  auto id = path_id(req, kNoRecipe);
  if (!id) return id.error();
  // The body is read before the recipe is looked up, so a malformed body on an unknown id reports
  // the body. With false, the finished product is not read: update_recipe keeps the stored one.
  auto recipe = read_recipe(req.body, false);
  if (!recipe) return recipe.error();
  if (auto s = update_recipe(req.db(), id.value(), std::move(recipe.value()), now()); !s) return s.error();
  return recipe_reply(req, id.value(), 200);
}

Result<Reply> remove_recipe(Request& req) {
  auto id = path_id(req, kNoRecipe);
  if (!id) return id.error();
  if (auto s = delete_recipe(req.db(), id.value(), now()); !s) return s.error();
  return Reply::json({{"ok", true}});
}

Result<Reply> recipe_plan(Request& req) {
  auto id = path_id(req, kNoRecipe);
  if (!id) return id.error();
  auto quantity = read_plan_quantity(req.query("quantity"));
  if (!quantity) return quantity.error();
  // The plan is computed for the reply and nothing is stored, which is why this route can run in
  // read mode.
  auto steps = plan_of(req.db(), id.value(), quantity.value());
  if (!steps) return steps.error();
  auto out = nlohmann::json::array();
  for (const auto& s : steps.value()) {
    nlohmann::json components = nlohmann::json::array(), by_products = nlohmann::json::array();
    // Ids are sent as text because a client that holds numbers as doubles is exact only up to
    // 2^53. Components carry their amount under "needed", by-products under "quantity".
    for (const auto& c : s.components)
      components.push_back(
          {{"variant_id", std::to_string(c.variant_id)}, {"label", c.label}, {"needed", quantity_json(c.quantity)}});
    for (const auto& b : s.by_products)
      by_products.push_back(
          {{"variant_id", std::to_string(b.variant_id)}, {"label", b.label}, {"quantity", quantity_json(b.quantity)}});
    out.push_back({{"bom_id", std::to_string(s.bom_id)},
                   {"bom_name", s.bom_name},
                   {"output_quantity", quantity_json(s.output_quantity)},
                   {"components", std::move(components)},
                   {"by_products", std::move(by_products)}});
  }
  return Reply::json(std::move(out));
}

Result<Reply> list_orders(Request& req) {
  auto out = nlohmann::json::array();
  for (const auto& o : all_orders(req.db())) out.push_back(order_json(o));
  return Reply::json(std::move(out));
}

Result<Reply> post_order(Request& req) {
  auto input = read_order(req.body);
  if (!input) return input.error();
  auto id = create_order(req.db(), input.value(), caller(req), now());
  if (!id) return id.error();
  return order_reply(req, id.value(), 201);
}

// One handler body for the moves that only change a status. The transition is a template argument,
// so each instance is a plain function that fits in the route table.
template <Transition To>
Result<Reply> transition(Request& req) {
  auto id = path_id(req, kNoOrder);
  if (!id) return id.error();
  if (auto s = move_order(req.db(), id.value(), To, now()); !s) return s.error();
  return order_reply(req, id.value());
}

Result<Reply> complete(Request& req) {
  auto id = path_id(req, kNoOrder);
  if (!id) return id.error();
  // Checked before the body is read, so an unknown order answers 404 whatever was sent.
  // complete_order loads the order again and does its own status check.
  if (!load_order(req.db(), id.value())) return Error::not_found(kNoOrder);
  auto input = read_completion(req.body);
  if (!input) return input.error();
  if (auto s = complete_order(req.db(), id.value(), input.value(), caller(req), now()); !s) return s.error();
  return order_reply(req, id.value());
}

Result<Reply> list_batches(Request& req) {
  auto out = nlohmann::json::array();
  for (const auto& b : all_batches(req.db())) out.push_back(batch_json(b));
  return Reply::json(std::move(out));
}

Result<Reply> shares(Request& req) {
  auto id = path_id(req, kNoBatch);
  if (!id) return id.error();
  if (!load_batch(req.db(), id.value())) return Error::not_found(kNoBatch);
  auto out = nlohmann::json::array();
  for (const auto& s : batch_shares(req.db(), id.value()))
    out.push_back({{"id", std::to_string(s.id)},
                   {"employee_id", std::to_string(s.employee_id)},
                   {"quantity", quantity_json(s.quantity)}});
  return Reply::json(std::move(out));
}

Result<Reply> put_shares(Request& req) {
  auto id = path_id(req, kNoBatch);
  if (!id) return id.error();
  if (!load_batch(req.db(), id.value())) return Error::not_found(kNoBatch);
  auto input = read_shares(req.body);
  if (!input) return input.error();
  if (auto s = replace_shares(req.db(), id.value(), input.value(), now()); !s) return s.error();
  // Replies through the GET handler, which reads the shares back, so the client receives the ids
  // of the newly inserted rows.
  return shares(req);
}

Result<Reply> consolidated_view(Request& req) {
  auto out = nlohmann::json::array();
  for (const auto& r : consolidated(req.db()))
    out.push_back({{"variant_id", std::to_string(r.variant_id)},
                   {"label", r.label},
                   {"produced", total_json(r.produced)},
                   {"on_hand", total_json(r.on_hand)},
                   {"wholesale_sold", total_json(r.wholesale_sold)},
                   {"retail_sold", total_json(r.retail_sold)}});
  return Reply::json(std::move(out));
}

}  // namespace

std::vector<http::Route> routes() {
  // The whole table shares this minimum role. A new route that writes needs Mode::Write like the
  // other writing routes here.
  const auto manager = Access::at_least(Role::Manager);
  return {
      {Method::Get, "/api/v1/production/boms", list_recipes, manager, Mode::Read},
      {Method::Post, "/api/v1/production/boms", post_recipe, manager, Mode::Write},
      {Method::Get, "/api/v1/production/boms/{id}", one_recipe, manager, Mode::Read},
      {Method::Patch, "/api/v1/production/boms/{id}", patch_recipe, manager, Mode::Write},
      {Method::Delete, "/api/v1/production/boms/{id}", remove_recipe, manager, Mode::Write},
      {Method::Get, "/api/v1/production/boms/{id}/plan", recipe_plan, manager, Mode::Read},
      {Method::Get, "/api/v1/production/orders", list_orders, manager, Mode::Read},
      {Method::Post, "/api/v1/production/orders", post_order, manager, Mode::Write},
      {Method::Post, "/api/v1/production/orders/{id}/start", transition<Transition::Start>, manager, Mode::Write},
      {Method::Post, "/api/v1/production/orders/{id}/cancel", transition<Transition::Cancel>, manager, Mode::Write},
      {Method::Post, "/api/v1/production/orders/{id}/complete", complete, manager, Mode::Write},
      {Method::Get, "/api/v1/production/batches", list_batches, manager, Mode::Read},
      {Method::Get, "/api/v1/production/batches/{id}/contributions", shares, manager, Mode::Read},
      {Method::Put, "/api/v1/production/batches/{id}/contributions", put_shares, manager, Mode::Write},
      {Method::Get, "/api/v1/production/consolidated", consolidated_view, manager, Mode::Read},
  };
}

}  // namespace zelko::production
