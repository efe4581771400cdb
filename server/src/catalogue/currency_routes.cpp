/*
 * Keeps the exchange rates against GNF and converts amounts with them. save_rate turns what the
 * form gives into rates for one unit, replaces the currency's row in currency_rates and appends a
 * line to currency_rate_history; the lists read those tables back, and convert uses the reference
 * rate alone. Rates are integers in millionths from the body to the database, and become text
 * again only in replies. mul_div does the scaling and the conversion, so rounding and overflow are
 * settled in one place.
 */
#include "catalogue/records.hpp"
#include "catalogue/routes.hpp"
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

// The base has no row in currency_rates: save_rate refuses it, available adds it by hand and
// convert gives it a rate of exactly 1.
const char* kBase = "GNF";
// Rates and quantities of currency are kept in millionths: a unit may be worth less than 1 GNF, and
// the form takes six decimals.
constexpr int kRateScale = 6;
// Has to stay 10 to the power kRateScale. A rate of 8650.5 GNF is kept as 8'650'500'000.
constexpr std::int64_t kRateOne = 1'000'000;
// No currency is worth a billion GNF: the cap keeps every product of two rates inside 128 bits.
constexpr std::int64_t kMaxRate = 1'000'000'000 * kRateOne;

std::string rate_text(std::int64_t millionths) { return format_fixed_point(millionths, kRateScale, 0); }

// buy_rate and sell_rate are null when the currency was saved with a reference rate only.
nlohmann::json rate_or_null(const db::Statement& q, std::string_view column) {
  if (q.is_null(column)) return nullptr;
  return rate_text(q.get_int(column));
}

// Holds the product of two 64-bit integers; __extension__ keeps a pedantic build from warning
// about the non-standard type.
__extension__ typedef __int128 Wide;

// a × b ÷ c, rounded half away from zero; nullopt when it does not fit.
std::optional<std::int64_t> mul_div(std::int64_t a, std::int64_t b, std::int64_t c) {
  // The cast comes before the product, which would otherwise overflow in 64 bits. c has to be
  // above 0.
  const Wide n = static_cast<Wide>(a) * b;
  const Wide half = c / 2;
  // Integer division drops the fraction, so half the divisor is first added on the side of the
  // sign: 5 ÷ 2 becomes (5 + 1) / 2 = 3, and -5 ÷ 2 becomes (-5 - 1) / 2 = -3.
  const Wide q = n >= 0 ? (n + half) / c : (n - half) / c;
  if (q > INT64_MAX || q < INT64_MIN) return std::nullopt;
  return static_cast<std::int64_t>(q);
}

// Strips spaces and tabs from both ends and raises a to z only: " usd" gives "USD", and a blank
// text gives "". Other characters are left for is_currency_code to refuse.
std::string upper_trimmed(std::string text) {
  const auto first = text.find_first_not_of(" \t");
  const auto last = text.find_last_not_of(" \t");
  text = first == std::string::npos ? std::string{} : text.substr(first, last - first + 1);
  for (auto& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

bool is_currency_code(const std::string& code) {
  if (code.size() != 3) return false;
  for (char c : code)
    if (c < 'A' || c > 'Z') return false;
  return true;
}

bool is_day(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < '0' || text[i] > '9') return false;
  // Both pairs are known to be digits by now, so stoi cannot throw.
  const int month = std::stoi(text.substr(5, 2));
  const int day = std::stoi(text.substr(8, 2));
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// A rate or a quantity of the body in millionths: absent or null gives nullopt; refused when it is
// not a decimal above 0.
std::optional<std::int64_t> read_positive(BodyReader& in, const nlohmann::json& body, const char* field,
                                          const char* label) {
  if (!body.contains(field) || body[field].is_null()) return std::nullopt;
  const auto& v = body[field];
  std::optional<std::int64_t> units;
  // An empty form field counts as absent, not as a bad number.
  if (v.is_string() && v.get_ref<const std::string&>().empty()) return std::nullopt;
  // Decimals have to come as text: "0.25" gives 250'000, while a JSON number with a fraction
  // matches neither branch and is refused. A whole number too large to scale leaves units empty
  // and is refused too.
  if (v.is_string()) units = parse_fixed_point(v.get_ref<const std::string&>(), kRateScale);
  else if (v.is_number_integer()) units = mul_div(v.get<std::int64_t>(), kRateOne, 1);
  // A refused value returns nullopt just like an absent one, so the caller has to ask in.ok()
  // before reading nullopt as "not given".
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

// rate_to_base is read without a null test because save_rate stores one each time, computed when
// it is not given.
Result<Reply> list_rates(Request& req) {
  db::Statement q(req.db(),
                  "SELECT id, currency_code, buy_rate, sell_rate, rate_to_base, rate_date FROM currency_rates"
                  " ORDER BY currency_code");
  nlohmann::json out = nlohmann::json::array();
  while (q.step()) {
    out.push_back({{"id", id_text(q.get_int("id"))},
                   {"currency_code", q.get_text("currency_code")},
                   {"buy_rate", rate_or_null(q, "buy_rate")},
                   {"sell_rate", rate_or_null(q, "sell_rate")},
                   {"rate_to_base", rate_text(q.get_int("rate_to_base"))},
                   {"rate_date", text_or_null(q.get_optional_text("rate_date"))}});
  }
  return Reply::json(out);
}

// Days are YYYY-MM-DD text, so sorting the text sorts the dates; within a day the id puts the
// latest save first. Only the first 1000 lines are returned.
Result<Reply> list_history(Request& req) {
  db::Statement q(req.db(),
                  "SELECT rate_date, currency_code, buy_rate, sell_rate, mid_rate FROM currency_rate_history"
                  " ORDER BY rate_date DESC, id DESC LIMIT 1000");
  nlohmann::json out = nlohmann::json::array();
  while (q.step()) {
    out.push_back({{"rate_date", q.get_text("rate_date")},
                   {"currency_code", q.get_text("currency_code")},
                   {"buy_rate", rate_or_null(q, "buy_rate")},
                   {"sell_rate", rate_or_null(q, "sell_rate")},
                   {"mid_rate", rate_or_null(q, "mid_rate")}});
  }
  return Reply::json(out);
}

Result<Reply> available(Request& req) {
  nlohmann::json codes = nlohmann::json::array({kBase});
  db::Statement q(req.db(), "SELECT currency_code FROM currency_rates ORDER BY currency_code");
  while (q.step()) codes.push_back(q.get_text("currency_code"));
  return Reply::json({{"base", kBase}, {"codes", codes}});
}

// Saves the current rate of a currency (replacing the one it had) and adds it to the history. Rates
// are given for `base_quantity` units and kept per unit.
Result<Reply> save_rate(Request& req) {
  if (!req.body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  BodyReader in(req.body);
  std::string code;
  if (req.body.contains("currency_code") && req.body["currency_code"].is_string())
    code = upper_trimmed(req.body["currency_code"].get<std::string>());
  // A missing code and one that is not a string both end up empty here. The chain gives at most
  // one refusal for the field.
  if (code.empty()) in.refuse("currency_code", "Choisissez la devise.");
  else if (!is_currency_code(code)) in.refuse("currency_code", "Code de devise invalide : trois lettres attendues (USD).");
  else if (code == kBase) in.refuse("currency_code", "La devise de base n'a pas de taux.");
  // The fields are all read before in.ok() decides, so one reply can report several mistakes.
  auto quantity = read_positive(in, req.body, "base_quantity", "La quantité");
  auto reference = read_positive(in, req.body, "rate_to_base", "Le taux de référence");
  auto buy = read_positive(in, req.body, "buy_rate", "Le taux d'achat");
  auto sell = read_positive(in, req.body, "sell_rate", "Le taux de vente");
  auto day = in.text("rate_date", 10);
  // in.text gives an optional inside an optional; this flattens it, so that no date is held in one
  // way only.
  std::optional<std::string> rate_date = day.value_or(std::nullopt);
  if (rate_date && !is_day(*rate_date)) in.refuse("rate_date", "Date invalide : AAAA-MM-JJ attendu.");
  // Asked only while nothing has been refused: a rate that was given but badly written would
  // otherwise be reported as missing too.
  if (in.ok() && !reference && !(buy && sell))
    in.refuse("rate_to_base", "Fournir un taux de référence, ou les taux d’achat ET de vente.");
  if (!in.ok()) return in.error();

  // Absent, null or "" counts as 1, like the form's empty field.
  const std::int64_t per = quantity.value_or(kRateOne);
  // Scales a rate given for `per` units down to one unit: 650 GNF for 100 units is 650'000'000 ×
  // 1'000'000 ÷ 100'000'000 = 6'500'000, or 6.5 GNF.
  auto per_unit = [&](std::optional<std::int64_t> rate) -> std::optional<std::int64_t> {
    if (!rate) return std::nullopt;
    // An overflow becomes a value just above the cap, which the loop below refuses; nullopt would
    // pass for a rate that was not given.
    return mul_div(*rate, kRateOne, per).value_or(kMaxRate + 1);
  };
  auto buy_unit = per_unit(buy);
  auto sell_unit = per_unit(sell);
  // A given reference wins over the mean of buy and sell. Without one, the test above has made
  // sure both are there to dereference. The + 1 rounds an odd sum up, and the cap on each rate
  // keeps the sum within 64 bits.
  auto reference_unit = reference ? per_unit(reference) : std::optional<std::int64_t>((*buy_unit + *sell_unit + 1) / 2);
  // A tiny quantity can lift a rate past what any currency is worth.
  for (auto [field, value] : {std::pair{"rate_to_base", reference_unit}, std::pair{"buy_rate", buy_unit},
                              std::pair{"sell_rate", sell_unit}}) {
    // The zero test matters to convert, which divides by the stored reference. A rate of 0.000001
    // for 10 units comes to a tenth of a millionth and rounds to 0.
    if (value && (*value > kMaxRate)) in.refuse(field, "Le taux pour 1 unité est trop grand.");
    else if (value && *value <= 0) in.refuse(field, "Le taux pour 1 unité arrondi vaut 0 : augmentez la précision.");
  }
  if (!in.ok()) return in.error();

  // The whole row is replaced: a buy rate, sell rate or date left out this time erases the one
  // stored before.
  db::Statement(req.db(),
                "INSERT INTO currency_rates (currency_code, buy_rate, sell_rate, rate_to_base, rate_date)"
                " VALUES (?, ?, ?, ?, ?) ON CONFLICT (currency_code) DO UPDATE SET buy_rate = excluded.buy_rate,"
                " sell_rate = excluded.sell_rate, rate_to_base = excluded.rate_to_base, rate_date = excluded.rate_date")
      .bind_all(code, buy_unit, sell_unit, *reference_unit, rate_date)
      .run();
  // A history line needs a day even when none was given, so the current UTC day is used; the
  // current rate keeps its null date.
  const std::string history_day = rate_date.value_or(iso_utc(now_seconds()).substr(0, 10));
  // A plain insert, so saving twice for one day leaves two lines. mid_rate takes the reference
  // rate, which is the mean of buy and sell only when no reference was given.
  db::Statement(req.db(),
                "INSERT INTO currency_rate_history (rate_date, currency_code, buy_rate, sell_rate, mid_rate)"
                " VALUES (?, ?, ?, ?, ?)")
      .bind_all(history_day, code, buy_unit, sell_unit, *reference_unit)
      .run();
  return Reply::json({{"currency_code", code}}, 201);
}

// Removes the current rate only: the history keeps the rates that were used.
Result<Reply> delete_rate(Request& req) {
  const auto code = upper_trimmed(req.param("currency_code"));
  db::Statement q(req.db(), "DELETE FROM currency_rates WHERE currency_code = ?");
  q.bind(1, code);
  q.run();
  // Has to follow the delete directly, as another write would change the count. A malformed code
  // simply matches no row and ends here too.
  if (req.db().changes() == 0) return Error::not_found("Aucun taux pour la devise " + code + ".");
  return Reply::no_content();
}

// A conversion goes through GNF with the reference rates, and is rounded to the hundredth.
Result<Reply> convert(Request& req) {
  auto amount_text = req.query("amount").value_or("");
  auto amount = Money::parse(amount_text);
  if (amount_text.empty()) return field_error("amount", "Le montant est obligatoire.");
  if (!amount || amount->is_negative()) return field_error("amount", "Montant invalide : nombre décimal positif attendu.");
  // Gives the millionths of GNF for one unit of the currency named by the query field, or the
  // refusal tied to that field.
  auto rate_of = [&](const char* field) -> Result<std::int64_t> {
    const auto code = upper_trimmed(req.query(field).value_or(""));
    if (code.empty()) return field_error(field, "Choisissez la devise.");
    if (code == kBase) return kRateOne;
    db::Statement q(req.db(), "SELECT rate_to_base FROM currency_rates WHERE currency_code = ?");
    q.bind(1, code);
    if (!q.step()) return field_error(field, "Aucun taux pour la devise " + code + ".");
    return q.get_int("rate_to_base");
  };
  auto from = rate_of("from_currency");
  if (!from) return from.error();
  auto to = rate_of("to_currency");
  if (!to) return to.error();
  // Both rates are in millionths, so the scale cancels out and only one rounding takes place.
  // 10.00 USD at 8650.5 to GNF is 1000 × 8'650'500'000 ÷ 1'000'000 = 8'650'500 cents, or 86505.00.
  const auto cents = mul_div(amount->cents(), from.value(), to.value());
  if (!cents) return field_error("amount", "Montant trop grand pour être converti.");
  return Reply::json({{"amount", amount->to_string()},
                      {"from_currency", upper_trimmed(*req.query("from_currency"))},
                      {"result", Money::from_cents(*cents).to_string()},
                      {"to_currency", upper_trimmed(*req.query("to_currency"))}});
}

}  // namespace

// The name in braces has to match the one delete_rate asks of req.param. Reading is open from
// Agent up, while saving and deleting a rate take a Manager.
std::vector<http::Route> currency_routes() {
  return {
      {Method::Get, "/api/v1/currency/rates", list_rates, kStaff, Mode::Read},
      {Method::Post, "/api/v1/currency/rates", save_rate, kManager, Mode::Write},
      {Method::Get, "/api/v1/currency/rates/history", list_history, kStaff, Mode::Read},
      {Method::Delete, "/api/v1/currency/rates/{currency_code}", delete_rate, kManager, Mode::Write},
      {Method::Get, "/api/v1/currency/available", available, kStaff, Mode::Read},
      {Method::Get, "/api/v1/currency/convert", convert, kStaff, Mode::Read},
  };
}

}  // namespace zelko::catalogue
