/*
 * Serves the HTTP endpoints that list, create and deactivate promotions and promo codes, and that
 * try a code on an amount. The creating and trying handlers read the whole body through a
 * BodyReader, adding refusals as they go, and test it once before using the values. Both creation
 * handlers share read_discount, which makes that test for them. Accepted input goes to the service
 * functions, whose errors become the reply.
 */
#include "promotions/routes.hpp"

#include "catalogue/handlers.hpp"
#include "catalogue/rules.hpp"
#include "core/clock.hpp"
#include "http/body.hpp"
#include "http/body_reader.hpp"
#include "promotions/service.hpp"

namespace zelko::promotions {

namespace {

using catalogue::id_text;
using catalogue::kManager;
using catalogue::kStaff;
using catalogue::not_object;
using catalogue::read_enum;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

// Call this after the caller's own fields are read: it returns nullopt if the reader holds any
// refusal, including those the caller added. A result therefore also tells the caller that its own
// required fields can be dereferenced.
std::optional<Discount> read_discount(BodyReader& in, const nlohmann::json& body) {
  Discount d;
  auto type = read_enum(in, body, "discount_type", discount_type_from);
  if (!in.has("discount_type")) in.refuse("discount_type", "Choisissez le type de remise.");
  auto value = in.money("value");
  // An empty outer optional counts as already refused by the reader, so no second message is
  // added. Percentages share the two-decimal scale of amounts: 100 is 10000 and passes, 100.01 is
  // 10001 and is refused.
  if (!in.has("value") || (value && !*value))
    in.refuse("value", "La valeur de la remise est obligatoire.");
  else if (value && *value && type == DiscountType::Percentage && (*value)->cents() > 10000)
    in.refuse("value", "Un pourcentage ne dépasse pas 100.");
  for (auto [field, target] : {std::pair{"valid_from", &d.valid_from}, std::pair{"valid_until", &d.valid_until}}) {
    auto t = in.text(field, 40);
    // An omitted bound stays unset, leaving the validity open on that side.
    if (!t || !*t) continue;
    auto n = catalogue::normalise_date_time(**t);
    if (!n)
      in.refuse(field, "Date invalide : AAAA-MM-JJTHH:MM attendu.");
    else
      *target = *n;
  }
  // Both bounds are normalised to one fixed-width form, so comparing the texts compares the times.
  // Equal bounds pass.
  if (d.valid_from && d.valid_until && *d.valid_until < *d.valid_from)
    in.refuse("valid_until", "La fin de validité précède son début.");
  if (!in.ok()) return std::nullopt;
  d.type = *type;
  d.value = (*value)->cents();
  return d;
}

Result<Reply> list_promotions(Request& req) { return Reply::json(promotions_json(req.db())); }

Result<Reply> create(Request& req) {
  if (!req.body.is_object()) return not_object();
  BodyReader in(req.body);
  auto name = in.name("name", "Le nom de la promotion est obligatoire.", 120);
  if (!in.has("name")) in.refuse("name", "Le nom de la promotion est obligatoire.");
  auto scope = read_enum(in, req.body, "scope", scope_from);
  if (!in.has("scope")) in.refuse("scope", "Choisissez la portée de la promotion.");
  auto scope_value = in.text("scope_value", 120);
  NewPromotion p;
  // Flattens the nested optional: a refused text and an absent one both become none, and the
  // refusal itself stays in the reader.
  p.scope_value = scope_value.value_or(std::nullopt);
  if (scope && *scope != Scope::All && !p.scope_value)
    in.refuse("scope_value", "Nommez la catégorie, la famille ou la marque visée.");
  auto d = read_discount(in, req.body);
  // Also covers the refusals for name and scope above, which is why both are dereferenced below
  // without a test.
  if (!d) return in.error();
  p.name = *name;
  p.scope = *scope;
  p.discount = *d;
  return Reply::json({{"id", id_text(create_promotion(req.db(), p))}}, 201);
}

// Passes a failed status on as the error; success is answered with an empty JSON object.
Result<Reply> reply_of(const Status& done) {
  if (!done) return done.error();
  return Reply::json(nlohmann::json::object());
}

Result<Reply> deactivate(Request& req) {
  // An id that does not parse becomes 0, which SQLite does not assign to these rows, so it is
  // handled like an unknown id.
  return reply_of(deactivate_promotion(req.db(), http::parse_id(req.param("id")).value_or(0)));
}

Result<Reply> list_codes(Request& req) { return Reply::json(codes_json(req.db())); }

Result<Reply> create_code_route(Request& req) {
  if (!req.body.is_object()) return not_object();
  BodyReader in(req.body);
  auto code = in.name("code", "Le code est obligatoire.", 40);
  if (!in.has("code")) in.refuse("code", "Le code est obligatoire.");
  if (code && code->find(' ') != std::string::npos) in.refuse("code", "Le code ne contient pas d'espace.");
  auto min = in.money("min_amount");
  auto uses = in.integer("max_uses");
  // The three tests are for a readable field, a number present, and its range: leaving max_uses
  // out is accepted, while 0 is refused.
  if (uses && *uses && **uses < 1) in.refuse("max_uses", "Le nombre d'utilisations est d'au moins 1.");
  auto description = in.text("description", 200);
  auto d = read_discount(in, req.body);
  if (!d) return in.error();
  NewPromoCode c;
  c.code = *code;
  c.discount = *d;
  // The column is NOT NULL, so a missing minimum becomes a default Money and not an absent value.
  c.min_amount = min && *min ? **min : Money{};
  c.max_uses = uses.value_or(std::nullopt);
  c.description = description.value_or(std::nullopt);
  auto id = create_code(req.db(), c);
  // Unlike create_promotion, create_code can refuse, so its result is tested before the id is
  // read.
  if (!id) return id.error();
  return Reply::json({{"id", id_text(id.value())}}, 201);
}

Result<Reply> deactivate_code_route(Request& req) {
  return reply_of(deactivate_code(req.db(), http::parse_id(req.param("id")).value_or(0)));
}

Result<Reply> apply_code(Request& req) {
  if (!req.body.is_object()) return not_object();
  BodyReader in(req.body);
  auto code = in.name("code", "Le code est obligatoire.", 40);
  if (!in.has("code")) in.refuse("code", "Le code est obligatoire.");
  auto amount = in.money("amount");
  if (!in.has("amount") || (amount && !*amount)) in.refuse("amount", "Le montant est obligatoire.");
  // No read_discount here, so the handler tests the reader itself before dereferencing code and
  // amount.
  if (!in.ok()) return in.error();
  auto now = iso_utc(now_seconds());
  // Drops the last character, the UTC mark, to give the time the same form as the stored validity
  // bounds; with it, a time equal to a bound would sort after it.
  now.pop_back();
  auto trial = try_code(req.db(), *code, **amount, now);
  if (!trial) return trial.error();
  return Reply::json({{"discount", trial->discount.to_string()},
                      {"final_amount", trial->final_amount.to_string()},
                      {"message", nullptr}});
}

}  // namespace

// Staff may list promotions and try a code; listing codes and making changes need kManager. Trying
// a code is a POST because it takes a body, yet it runs in Mode::Read like the lists.
std::vector<http::Route> routes() {
  return {
      {Method::Get, "/api/v1/promotions", list_promotions, kStaff, Mode::Read},
      {Method::Post, "/api/v1/promotions", create, kManager, Mode::Write},
      {Method::Post, "/api/v1/promotions/{id}/deactivate", deactivate, kManager, Mode::Write},
      {Method::Get, "/api/v1/promotions/codes", list_codes, kManager, Mode::Read},
      {Method::Post, "/api/v1/promotions/codes", create_code_route, kManager, Mode::Write},
      {Method::Post, "/api/v1/promotions/codes/{id}/deactivate", deactivate_code_route, kManager, Mode::Write},
      {Method::Post, "/api/v1/promotions/apply", apply_code, kStaff, Mode::Read},
  };
}

}  // namespace zelko::promotions
