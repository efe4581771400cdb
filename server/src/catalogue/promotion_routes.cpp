/*
 * Serves promotions and promo codes: listing, creation, deactivation, and trying a code on an
 * amount. Both kinds of discount share read_discount, so their type, value and validity dates
 * follow the same rules and are stored in the same form. Creation collects refusals in one
 * BodyReader and inserts only when there are none. Rows are switched off here, not deleted. Codes
 * are put in capitals both when saved and when looked up, which makes them match whatever the case
 * typed.
 */
#include "catalogue/records.hpp"
#include "catalogue/routes.hpp"
#include "catalogue/rules.hpp"
#include "core/clock.hpp"
#include "core/json.hpp"
#include "http/body.hpp"

namespace zelko::catalogue {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

const Access kStaff = Access::at_least(Role::Agent);
const Access kManager = Access::at_least(Role::Manager);

// A percentage travels as "15" or "12.5" and is kept in hundredths of a per cent; an amount in
// hundredths of GNF: both are two-decimal fixed points.
std::string value_text(const std::string& type, std::int64_t value) {
  // A stored 1250 reads as "12.5" for a percentage, but as 12.50 GNF for a fixed amount, so the
  // type must always come from the same row as the value.
  return type == "percentage" ? format_fixed_point(value, 2, 0) : Money::from_cents(value).to_string();
}

// The checked discount, ready to be stored. The value is in hundredths for both types, and a
// missing bound leaves that side of the validity open.
struct Discount {
  std::string type;
  std::int64_t value = 0;
  std::optional<std::string> valid_from, valid_until;
};

// Call it after the caller's own checks: it gives nullopt if the reader holds any refusal, not
// just one about the discount. A result therefore also tells the caller that its own required
// fields passed.
std::optional<Discount> read_discount(BodyReader& in, const nlohmann::json& body) {
  Discount d;
  auto type = in.choice("discount_type", {"percentage", "fixed"});
  if (!in.has("discount_type")) in.refuse("discount_type", "Choisissez le type de remise.");
  // Percentages go through the money reader too, since both are kept in hundredths: "12.5" gives
  // 1250, and the ceiling of 100 per cent is 10000 below.
  auto value = in.money("value");
  // Absent and null are both refused here. A value that is present but unreadable matches neither
  // test, which leaves its refusal to in.money.
  if (!in.has("value") || (value && !*value)) in.refuse("value", "La valeur de la remise est obligatoire.");
  else if (value && *value && type == "percentage" && (*value)->cents() > 10000)
    in.refuse("value", "Un pourcentage ne dépasse pas 100.");
  // Each field name is paired with the member it fills, so both bounds get the same treatment. An
  // absent or null date is skipped and stays nullopt.
  for (auto [field, target] : {std::pair{"valid_from", &d.valid_from}, std::pair{"valid_until", &d.valid_until}}) {
    auto t = in.text(field, 40);
    if (!t || !*t) continue;
    auto n = normalise_date_time(**t);
    if (!n) in.refuse(field, "Date invalide : AAAA-MM-JJTHH:MM attendu.");
    else *target = *n;
  }
  (void)body;
  // Both texts come from normalise_date_time, and their order as strings is taken as their order
  // in time. Equal bounds are accepted.
  if (d.valid_from && d.valid_until && *d.valid_until < *d.valid_from)
    in.refuse("valid_until", "La fin de validité précède son début.");
  if (!in.ok()) return std::nullopt;
  // Type and value can be dereferenced only because in.ok() held.
  d.type = *type;
  d.value = (*value)->cents();
  return d;
}


Result<Reply> list_promotions(Request& req) {
  // Active promotions come first, then the highest id, so the newest leads within each group.
  db::Statement q(req.db(),
                  "SELECT id, name, discount_type, value, scope, scope_value, valid_from, valid_until, is_active"
                  " FROM promotions ORDER BY is_active DESC, id DESC");
  nlohmann::json out = nlohmann::json::array();
  while (q.step()) {
    // Kept in a local because it is needed twice: in the reply and to choose how the value is
    // written.
    const auto type = q.get_text("discount_type");
    out.push_back({{"id", id_text(q.get_int("id"))},
                   {"name", q.get_text("name")},
                   {"discount_type", type},
                   {"value", value_text(type, q.get_int("value"))},
                   {"scope", q.get_text("scope")},
                   {"scope_value", text_or_null(q.get_optional_text("scope_value"))},
                   {"valid_from", text_or_null(q.get_optional_text("valid_from"))},
                   {"valid_until", text_or_null(q.get_optional_text("valid_until"))},
                   {"is_active", q.get_bool("is_active")}});
  }
  return Reply::json(out);
}

Result<Reply> create_promotion(Request& req) {
  if (!req.body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  BodyReader in(req.body);
  auto name = in.name("name", "Le nom de la promotion est obligatoire.", 120);
  // in.name checks a name that is given; its absence has to be refused separately.
  if (!in.has("name")) in.refuse("name", "Le nom de la promotion est obligatoire.");
  auto scope = in.choice("scope", {"all", "category", "family", "brand"});
  if (!in.has("scope")) in.refuse("scope", "Choisissez la portée de la promotion.");
  auto scope_value = in.text("scope_value", 120);
  // Folds two levels into one: a field left out and a field sent as null both become nullopt.
  std::optional<std::string> value_of_scope = scope_value.value_or(std::nullopt);
  if (scope && *scope != "all" && !value_of_scope)
    in.refuse("scope_value", "Nommez la catégorie, la famille ou la marque visée.");
  auto d = read_discount(in, req.body);
  // Covers the refusals on name and scope as well, so *name and *scope below hold values.
  if (!d) return in.error();
  // A scope_value sent along with "all" is dropped, so such a row stores NULL.
  if (*scope == "all") value_of_scope.reset();
  db::Statement(req.db(),
                "INSERT INTO promotions (name, discount_type, value, scope, scope_value, valid_from, valid_until,"
                " created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(*name, d->type, d->value, *scope, value_of_scope, d->valid_from, d->valid_until, iso_utc(now_seconds()))
      .run();
  return Reply::json({{"id", id_text(req.db().last_insert_id())}}, 201);
}

// The table name is joined into the SQL, so it must stay a literal from the two wrappers below and
// never come from a request. Only the row's existence is tested: deactivating twice succeeds
// twice.
Result<Reply> deactivate(Request& req, const char* table, const char* missing) {
  const auto id = http::parse_id(req.param("id"));
  db::Statement q(req.db(), std::string("SELECT 1 FROM ") + table + " WHERE id = ?");
  // The 0 only fills the bind when the id is unreadable; the !id test below refuses that case
  // before the query is stepped.
  q.bind(1, id.value_or(0));
  if (!id || !q.step()) return Error::not_found(missing);
  db::Statement(req.db(), std::string("UPDATE ") + table + " SET is_active = 0 WHERE id = ?").bind(1, *id).run();
  return Reply::json(nlohmann::json::object());
}

Result<Reply> deactivate_promotion(Request& req) { return deactivate(req, "promotions", "Promotion introuvable."); }
Result<Reply> deactivate_code(Request& req) { return deactivate(req, "promo_codes", "Code promo introuvable."); }

// Changes ASCII letters only and leaves other bytes as they are: in UTF-8, "été10" becomes
// "éTé10". Codes already stored went through it, so another rule here would stop some of them from
// being found.
std::string upper(std::string text) {
  for (auto& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

Result<Reply> list_codes(Request& req) {
  db::Statement q(req.db(),
                  "SELECT id, code, discount_type, value, min_amount, max_uses, used_count, valid_from, valid_until,"
                  " description, is_active FROM promo_codes ORDER BY is_active DESC, id DESC");
  nlohmann::json out = nlohmann::json::array();
  while (q.step()) {
    const auto type = q.get_text("discount_type");
    // NULL means no limit on uses and is sent as null, not as 0.
    const auto max_uses = q.get_optional_int("max_uses");
    out.push_back({{"id", id_text(q.get_int("id"))},
                   {"code", q.get_text("code")},
                   {"discount_type", type},
                   {"value", value_text(type, q.get_int("value"))},
                   {"min_amount", q.get_money("min_amount").to_string()},
                   {"max_uses", max_uses ? nlohmann::json(*max_uses) : nlohmann::json(nullptr)},
                   {"used_count", q.get_int("used_count")},
                   {"valid_from", text_or_null(q.get_optional_text("valid_from"))},
                   {"valid_until", text_or_null(q.get_optional_text("valid_until"))},
                   {"description", text_or_null(q.get_optional_text("description"))},
                   {"is_active", q.get_bool("is_active")}});
  }
  return Reply::json(out);
}

Result<Reply> create_code(Request& req) {
  if (!req.body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  BodyReader in(req.body);
  auto code = in.name("code", "Le code est obligatoire.", 40);
  if (!in.has("code")) in.refuse("code", "Le code est obligatoire.");
  // A space inside the code is refused, not removed, so the manager sees the code exactly as
  // customers must type it.
  if (code && code->find(' ') != std::string::npos) in.refuse("code", "Le code ne contient pas d'espace.");
  auto min = in.money("min_amount");
  auto uses = in.integer("max_uses");
  // Absent and null both pass and are stored as NULL; 0 is refused, as such a code could never be
  // used.
  if (uses && *uses && **uses < 1) in.refuse("max_uses", "Le nombre d'utilisations est d'au moins 1.");
  auto description = in.text("description", 200);
  auto d = read_discount(in, req.body);
  if (!d) return in.error();
  // Capitals come before the duplicate check, so "promo10" collides with a stored "PROMO10".
  const auto text = upper(*code);
  db::Statement dup(req.db(), "SELECT 1 FROM promo_codes WHERE code = ?");
  dup.bind(1, text);
  // The query ignores is_active, so a deactivated code still blocks its text from being used
  // again.
  if (dup.step()) return Error::conflict("Ce code existe déjà.").field("code", "Ce code existe déjà.");
  // A missing minimum is stored as 0. The use count is not listed, so its start is left to the
  // table.
  db::Statement(req.db(),
                "INSERT INTO promo_codes (code, discount_type, value, min_amount, max_uses, valid_from, valid_until,"
                " description, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(text, d->type, d->value, min && *min ? (*min)->cents() : std::int64_t{0}, uses.value_or(std::nullopt),
                d->valid_from, d->valid_until, description.value_or(std::nullopt), iso_utc(now_seconds()))
      .run();
  return Reply::json({{"id", id_text(req.db().last_insert_id())}}, 201);
}

// Tries a code on an amount. Never counts a use: the sale that takes the code does.
Result<Reply> apply_code(Request& req) {
  if (!req.body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  BodyReader in(req.body);
  auto code = in.name("code", "Le code est obligatoire.", 40);
  if (!in.has("code")) in.refuse("code", "Le code est obligatoire.");
  auto amount = in.money("amount");
  // With in.ok() below, this makes **amount valid: absent and null are both refused.
  if (!in.has("amount") || (amount && !*amount)) in.refuse("amount", "Le montant est obligatoire.");
  if (!in.ok()) return in.error();
  const Money total = **amount;
  db::Statement q(req.db(),
                  "SELECT discount_type, value, min_amount, max_uses, used_count, valid_from, valid_until, is_active"
                  " FROM promo_codes WHERE code = ?");
  q.bind(1, upper(*code));
  // An unknown code is an error, while a known code that cannot be used gets a normal reply with a
  // message.
  if (!q.step()) return Error::not_found("Code promo inconnu.").field("code", "Code promo inconnu.");
  auto now = iso_utc(now_seconds());
  // Cuts the zone mark that iso_utc puts last, so that now can be compared as text with the stored
  // bounds.
  now.pop_back();
  std::optional<std::string> refusal;
  const auto max_uses = q.get_optional_int("max_uses");
  const Money minimum = q.get_money("min_amount");
  // The first reason that applies is the one reported, so an inactive code that has also expired
  // is called inactive. Both bounds are inclusive. With max_uses at 5, a used_count of 4 still
  // passes and 5 is refused; an amount equal to the minimum passes.
  if (!q.get_bool("is_active")) refusal = "Ce code n'est plus actif.";
  else if (auto from = q.get_optional_text("valid_from"); from && now < *from) refusal = "Ce code n'est pas encore valable.";
  else if (auto until = q.get_optional_text("valid_until"); until && now > *until) refusal = "Ce code a expiré.";
  else if (max_uses && q.get_int("used_count") >= *max_uses) refusal = "Ce code a atteint son nombre d'utilisations.";
  else if (total < minimum) refusal = "Montant minimum non atteint : " + minimum.to_string() + " GNF.";
  Money discount;
  // apply_discount gives the reduced amount, so the discount is the difference: if 1000 comes down
  // to 875, discount is 125 and final_amount is 875.
  if (!refusal) discount = total - apply_discount(total, q.get_text("discount_type") == "percentage", q.get_int("value"));
  return Reply::json({{"discount", discount.to_string()},
                      {"final_amount", (total - discount).to_string()},
                      {"message", refusal ? nlohmann::json(*refusal) : nlohmann::json(nullptr)}});
}

}  // namespace

// Agents can see promotions and try a code, but the list of codes takes a manager. The apply route
// is a POST for its body, yet runs in Mode::Read because it only selects.
std::vector<http::Route> promotion_routes() {
  return {
      {Method::Get, "/api/v1/promotions", list_promotions, kStaff, Mode::Read},
      {Method::Post, "/api/v1/promotions", create_promotion, kManager, Mode::Write},
      {Method::Post, "/api/v1/promotions/{id}/deactivate", deactivate_promotion, kManager, Mode::Write},
      {Method::Get, "/api/v1/promotions/codes", list_codes, kManager, Mode::Read},
      {Method::Post, "/api/v1/promotions/codes", create_code, kManager, Mode::Write},
      {Method::Post, "/api/v1/promotions/codes/{id}/deactivate", deactivate_code, kManager, Mode::Write},
      {Method::Post, "/api/v1/promotions/apply", apply_code, kStaff, Mode::Read},
  };
}

}  // namespace zelko::catalogue
