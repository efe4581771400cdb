/*
 * Keeps a customer's points and their movements in step, prices points in money, and exchanges
 * them for a discount. Each change goes through record_points, which writes the movement row and
 * the customer's total together. An exchange runs read_redeem on the body, then redeem, which
 * checks the points held and prices them before it records anything. Refusals come back as error
 * results.
 */
#include "loyalty/service.hpp"

#include "customers/records.hpp"
#include "http/json_text.hpp"
#include "tenant/records.hpp"

#include <limits>

namespace zelko::loyalty {

Result<std::int64_t> record_points(db::Connection& db, const Movement& movement) {
  const auto held = customers::loyalty_points_of(db, movement.customer_id);
  if (!held) return Error::not_found("Client introuvable.");
  // Tested after the lookup, so an unknown customer is an error even for a movement of 0.
  if (movement.points == 0) return *held;
  std::int64_t after = 0;
  // The sum is checked before anything is written: a refused movement leaves neither a row nor a
  // new total.
  if (__builtin_add_overflow(*held, movement.points, &after)) return Error::invalid("Nombre de points trop élevé.");
  if (after < 0) return Error::invalid("Le client n'a pas assez de points.");
  insert_entry(db,
               {0, movement.customer_id, movement.type, movement.points, after, movement.sale_id, movement.created_at});
  customers::set_loyalty_points(db, movement.customer_id, after);
  return after;
}

std::int64_t points_held(db::Connection& db, std::int64_t customer_id) {
  return customers::loyalty_points_of(db, customer_id).value_or(0);
}

// The product is taken in the wide type and only then narrowed, so a result beyond 64 bits becomes
// an error instead of wrapping.
Result<Money> points_value(std::int64_t points, Money point_value) {
  const auto value = Money::from_wide(static_cast<WideInt>(points) * point_value.cents());
  if (!value) return money_overflow();
  return *value;
}

namespace {

// Points held and a point's value both fit 64 bits; their product may not, hence the cap.
Money capped_value(std::int64_t points, Money point_value) {
  // An account must still display when its value is too large, so it shows the highest amount;
  // redeem calls points_value directly and gets the error.
  const auto value = points_value(points, point_value);
  return value ? value.value() : Money::from_cents(std::numeric_limits<std::int64_t>::max());
}

}  // namespace

std::string account_json_text(db::Connection& db, std::int64_t customer_id, std::int64_t points, Money point_value) {
  std::string out;
  out.reserve(160 * kHistoryLimit);
  out += "{\"loyalty_points\":" + std::to_string(points) + ",\"value_gnf\":";
  http::append_json_string(out, capped_value(points, point_value).to_string());
  out += ",\"history\":";
  append_latest_entries_json(out, db, customer_id, kHistoryLimit);
  out += '}';
  return out;
}

Result<std::int64_t> read_redeem(const nlohmann::json& body) {
  const auto refuse = [](const std::string& message) { return Error::invalid(message).field("points", message); };
  if (!body.is_object() || !body.contains("points")) return refuse("Indiquez le nombre de points à échanger.");
  const auto& points = body["points"];
  if (!points.is_number_integer()) return refuse("Le nombre de points doit être un nombre entier.");
  // 9223372036854775808 is one above the signed maximum: converted to a signed number it would
  // turn negative and get the "at least 1" message instead of this one.
  if (points.is_number_unsigned() && points.get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max())
    return refuse("Le client n'a pas autant de points.");
  const auto n = points.get<std::int64_t>();
  if (n < 1) return refuse("Le nombre de points doit être d'au moins 1.");
  return n;
}

// Expects at least 1 point, which read_redeem ensures; only the upper bound is checked here.
Result<Money> redeem(db::Connection& db, std::int64_t customer_id, std::int64_t points, const std::string& now) {
  const auto held = points_held(db, customer_id);
  if (points > held) {
    const auto message = "Le client ne détient que " + std::to_string(held) + " points.";
    return Error::invalid(message).field("points", message);
  }
  // Priced before the movement is recorded, so an overflow takes no points.
  const auto value = points_value(points, tenant::loyalty_rates(db).point_value);
  if (!value) return value.error();
  // The sign is turned here: exchanging 50 of 120 points records -50 with 70 held after.
  if (auto s = record_points(db, {customer_id, EntryType::Redeem, -points, std::nullopt, now}); !s) return s.error();
  return value.value();
}

}  // namespace zelko::loyalty
