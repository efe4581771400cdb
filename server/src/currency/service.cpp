/*
 * Joins the currency rules to the stored rates: rates are reduced to one unit before they are
 * saved, and a conversion looks up both rates before it computes. Failures come back as errors
 * tied to a form field or as not found, with messages for the user.
 */
#include "currency/service.hpp"

#include "core/clock.hpp"
#include "currency/records.hpp"
#include "http/body_reader.hpp"

namespace zelko::currency {

Status save_rate(db::Connection& db, const RateInput& input) {
  auto unit = unit_rates(input.rates);
  if (!unit) return unit.error();
  // The row keeps the date as given, possibly none, while the history date falls back to the first
  // ten characters of the current UTC time, its YYYY-MM-DD part.
  const RateRow row{input.currency_code, unit->buy, unit->sell, unit->reference, input.rate_date};
  save_rate_row(db, row, input.rate_date.value_or(iso_utc(now_seconds()).substr(0, 10)));
  return ok_status();
}

Status delete_rate(db::Connection& db, const std::string& code) {
  if (!delete_rate_row(db, code)) return Error::not_found("Aucun taux pour la devise " + code + ".");
  return ok_status();
}

Result<std::int64_t> rate_of(db::Connection& db, const std::string& code, const char* field) {
  if (code.empty()) return field_error(field, "Choisissez la devise.");
  // GNF is answered before the lookup because it is the unit the other rates are expressed in: one
  // unit is worth exactly kRateOne.
  if (code == kBase) return kRateOne;
  const auto rate = reference_rate(db, code);
  if (!rate) return field_error(field, "Aucun taux pour la devise " + code + ".");
  return *rate;
}

Result<Money> convert(db::Connection& db, Money amount, const std::string& from, const std::string& to) {
  // The source is looked up first, so when both currencies lack a rate only from_currency is
  // reported.
  auto from_rate = rate_of(db, from, "from_currency");
  if (!from_rate) return from_rate.error();
  auto to_rate = rate_of(db, to, "to_currency");
  if (!to_rate) return to_rate.error();
  const auto result = convert_amount(amount, from_rate.value(), to_rate.value());
  if (!result) return field_error("amount", "Montant trop grand pour être converti.");
  return *result;
}

}  // namespace zelko::currency
