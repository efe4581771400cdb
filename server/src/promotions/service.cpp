/*
 * Checks and normalises what the handlers send, then leaves the reading and writing of rows to the
 * record functions. A missing or duplicate row comes back as an error with a French message. Codes
 * go through code_key both when created and when tried, so the two texts meet in one form.
 */
#include "promotions/service.hpp"

#include "core/clock.hpp"

namespace zelko::promotions {

namespace {

std::string now_text() { return iso_utc(now_seconds()); }

}  // namespace

std::string code_key(std::string text) {
  // Only the bytes a to z change, whatever the locale: "promo-é5" becomes "PROMO-é5".
  for (auto& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::int64_t create_promotion(db::Connection& db, const NewPromotion& p) {
  NewPromotion row = p;
  // With Scope::All a value that came along is dropped, so the inserted row carries none.
  if (row.scope == Scope::All) row.scope_value.reset();
  return insert_promotion(db, row, now_text());
}

Result<std::int64_t> create_code(db::Connection& db, const NewPromoCode& c) {
  NewPromoCode row = c;
  row.code = code_key(row.code);
  if (code_exists(db, row.code)) return Error::conflict("Ce code existe déjà.").field("code", "Ce code existe déjà.");
  return insert_code(db, row, now_text());
}

Status deactivate_promotion(db::Connection& db, std::int64_t id) {
  if (!deactivate_promotion_row(db, id)) return Error::not_found("Promotion introuvable.");
  return ok_status();
}

Status deactivate_code(db::Connection& db, std::int64_t id) {
  if (!deactivate_code_row(db, id)) return Error::not_found("Code promo introuvable.");
  return ok_status();
}

Result<CodeTrial> try_code(db::Connection& db, const std::string& code, Money amount, const std::string& now) {
  const auto terms = find_code(db, code_key(code));
  if (!terms) return Error::not_found("Code promo inconnu.").field("code", "Code promo inconnu.");
  if (!terms->is_active) return Error::invalid("Ce code n'est plus actif.");
  if (terms->valid_from && now < *terms->valid_from) return Error::invalid("Ce code n'est pas encore valable.");
  // ISO texts of one format sort in time order. Both ends are inclusive: a code still works in the
  // very second of valid_until.
  if (terms->valid_until && now > *terms->valid_until) return Error::invalid("Ce code a expiré.");
  if (terms->max_uses && terms->used_count >= *terms->max_uses)
    return Error::invalid("Ce code a atteint son nombre d'utilisations.");
  if (amount < terms->min_amount)
    return Error::invalid("Montant minimum non atteint : " + catalogue::format_gnf(terms->min_amount) + ".");
  CodeTrial out;
  // The result of apply_discount is taken as the price left to pay: if 8 500 is left of 10 000,
  // discount is 1 500 and final_amount 8 500.
  out.discount =
      amount.less_floor_zero(catalogue::apply_discount(amount, terms->type == DiscountType::Percentage, terms->value));
  out.final_amount = amount.less_floor_zero(out.discount);
  return out;
}

}  // namespace zelko::promotions
