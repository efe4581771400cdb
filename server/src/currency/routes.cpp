/*
 * Serves the currency endpoints: listing current and past rates, saving or deleting a rate, and
 * converting an amount. The handlers check the shape of the input and build the reply; saving,
 * deleting and converting go through the service, while the lists come directly from the records.
 * In save, refusals gather in one BodyReader, so the client can learn of several bad fields at
 * once. The table in routes() ties each handler to its path, lowest role and database mode.
 */
#include "currency/routes.hpp"

#include "currency/records.hpp"
#include "currency/service.hpp"
#include "http/body_reader.hpp"

namespace zelko::currency {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

// A rate or a quantity of the body in millionths: absent or null gives nullopt; refused when it is
// not a decimal above 0.
std::optional<std::int64_t> read_positive(BodyReader& in, const nlohmann::json& body, const char* field,
                                          const char* label) {
  // Nullopt also comes back after a refusal, so the caller must look at in.ok() before it takes
  // nullopt for an absent field.
  if (!body.contains(field) || body[field].is_null()) return std::nullopt;
  const auto& v = body[field];
  std::optional<std::int64_t> units;
  if (v.is_string() && v.get_ref<const std::string&>().empty()) return std::nullopt;
  // A string is read as a decimal and an integer is scaled up, so 8600 becomes 8600000000
  // millionths. A JSON number such as 1.5 matches neither branch and is refused; it has to be sent
  // as "1.5".
  if (v.is_string())
    units = parse_fixed_point(v.get_ref<const std::string&>(), kRateScale);
  else if (v.is_number_integer())
    units = mul_div(v.get<std::int64_t>(), kRateOne, 1);
  if (!units) {
    in.refuse(field, std::string(label) + " : nombre décimal attendu (6 décimales au plus).");
    return std::nullopt;
  }
  if (*units <= 0) {
    in.refuse(field, std::string(label) + " doit être un nombre supérieur à 0.");
    return std::nullopt;
  }
  if (*units > kMaxRate) {
    in.refuse(field, std::string(label) + " dépasse un milliard.");
    return std::nullopt;
  }
  return units;
}

Result<Reply> list_rates(Request& req) { return Reply::json(rates_json(req.db())); }
Result<Reply> list_history(Request& req) { return Reply::json(history_json(req.db())); }
Result<Reply> available(Request& req) { return Reply::json(available_json(req.db())); }

// Rates are given for `base_quantity` units and kept per unit.
Result<Reply> save(Request& req) {
  // Checked before the fields, because the lookups below expect an object.
  if (!req.body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  BodyReader in(req.body);
  RateInput input;
  // A code that is missing or not a string leaves currency_code empty, which the first test below
  // reports as no currency chosen.
  if (req.body.contains("currency_code") && req.body["currency_code"].is_string())
    input.currency_code = code_of(req.body["currency_code"].get<std::string>());
  const auto& code = input.currency_code;
  // The tests form one chain, so the code gets a single message, the most basic one first.
  if (code.empty())
    in.refuse("currency_code", "Choisissez la devise.");
  else if (!is_currency_code(code))
    in.refuse("currency_code", "Code de devise invalide : trois lettres attendues (USD).");
  else if (code == kBase)
    in.refuse("currency_code", "La devise de base n'a pas de taux.");
  // Absent, null or "" quantity counts as 1, like the form's empty field.
  input.rates.base_quantity = read_positive(in, req.body, "base_quantity", "La quantité");
  input.rates.reference = read_positive(in, req.body, "rate_to_base", "Le taux de référence");
  input.rates.buy = read_positive(in, req.body, "buy_rate", "Le taux d'achat");
  input.rates.sell = read_positive(in, req.body, "sell_rate", "Le taux de vente");
  auto day = in.text("rate_date", 10);
  // A date that is absent, null or refused ends up as no date; a refusal is still held by the
  // reader.
  input.rate_date = day.value_or(std::nullopt);
  if (input.rate_date && !is_day(*input.rate_date)) in.refuse("rate_date", "Date invalide : AAAA-MM-JJ attendu.");
  // Tested only when nothing was refused so far: a mistyped reference rate is nullopt too, and
  // would otherwise draw a second, misleading message. Buy 8500 with sell 8700 is enough without a
  // reference; buy alone is not.
  if (in.ok() && !input.rates.reference && !(input.rates.buy && input.rates.sell))
    in.refuse("rate_to_base", "Fournir un taux de référence, ou les taux d’achat ET de vente.");
  if (!in.ok()) return in.error();
  auto saved = save_rate(req.db(), input);
  if (!saved) return saved.error();
  // The same 201 answers a first rate and the replacement of an existing one.
  return Reply::json({{"currency_code", code}}, 201);
}

Result<Reply> remove(Request& req) {
  // The code from the path goes through code_of as in save, so both look for the same form of it.
  auto done = delete_rate(req.db(), code_of(req.param("currency_code")));
  if (!done) return done.error();
  return Reply::no_content();
}

Result<Reply> convert_route(Request& req) {
  auto amount_text = req.query("amount").value_or("");
  auto amount = Money::parse(amount_text);
  // An empty amount has its own message, ahead of the one for malformed or negative amounts. Zero
  // passes both tests.
  if (amount_text.empty()) return field_error("amount", "Le montant est obligatoire.");
  if (!amount || amount->is_negative())
    return field_error("amount", "Montant invalide : nombre décimal positif attendu.");
  // A missing currency is passed on as the code of an empty text; any error from convert is
  // returned as it is.
  const auto from = code_of(req.query("from_currency").value_or(""));
  const auto to = code_of(req.query("to_currency").value_or(""));
  auto result = convert(req.db(), *amount, from, to);
  if (!result) return result.error();
  // The amount is written back from its parsed value, not from the query's own text.
  return Reply::json(
      {{"amount", amount->to_string()}, {"from_currency", from}, {"result", result->to_string()}, {"to_currency", to}});
}

}  // namespace

std::vector<http::Route> routes() {
  // Reading and converting are open from Agent up, changing rates from Manager up; the two
  // changing routes are also the ones in Write mode.
  const Access staff = Access::at_least(Role::Agent);
  const Access manager = Access::at_least(Role::Manager);
  return {
      {Method::Get, "/api/v1/currency/rates", list_rates, staff, Mode::Read},
      {Method::Post, "/api/v1/currency/rates", save, manager, Mode::Write},
      {Method::Get, "/api/v1/currency/rates/history", list_history, staff, Mode::Read},
      {Method::Delete, "/api/v1/currency/rates/{currency_code}", remove, manager, Mode::Write},
      {Method::Get, "/api/v1/currency/available", available, staff, Mode::Read},
      {Method::Get, "/api/v1/currency/convert", convert_route, staff, Mode::Read},
  };
}

}  // namespace zelko::currency
