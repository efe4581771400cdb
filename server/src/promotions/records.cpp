/*
 * Reads and writes promotion and promo code rows, and shapes them for three uses: JSON lists, the
 * facts pricing weighs and the terms for trying one code. Enums go into SQL as text through two
 * lookup tables, and a stored discount type comes back through stored_type. Values stay scaled
 * integers except in the JSON lists, where value_text formats them. Nothing here deletes a row:
 * deactivation clears is_active, and the lists and find_code still return the row.
 */
#include "promotions/records.hpp"

#include "catalogue/records.hpp"
#include "core/json.hpp"

#include <array>
#include <utility>

namespace zelko::promotions {

namespace {

// The texts must match the CHECK lists in the migrations, or an insert is refused. A new enum
// value needs an entry here too, since both lookups scan this table.
constexpr std::array<std::pair<DiscountType, std::string_view>, 2> kDiscountTypes = {{
    {DiscountType::Percentage, "percentage"},
    {DiscountType::Fixed, "fixed"},
}};

constexpr std::array<std::pair<Scope, std::string_view>, 4> kScopes = {{
    {Scope::All, "all"},
    {Scope::Category, "category"},
    {Scope::Family, "family"},
    {Scope::Brand, "brand"},
}};

// A stored discount type; a value no writer of ours puts there counts as a fixed amount, the
// reading pricing has always had of anything but "percentage".
DiscountType stored_type(const db::Statement& q) {
  return discount_type_from(q.get_text("discount_type")).value_or(DiscountType::Fixed);
}

// A percentage travels as "15" or "12.5" and is kept in hundredths of a per cent; an amount in
// hundredths of GNF: both are two-decimal fixed points.
std::string value_text(DiscountType type, std::int64_t value) {
  // A stored 1250 comes out as "12.5" for a percentage; as a fixed amount the same 1250 is 12.50
  // GNF and takes Money's own format.
  return type == DiscountType::Percentage ? format_fixed_point(value, 2, 0) : Money::from_cents(value).to_string();
}

bool deactivate(db::Connection& db, const char* exists_sql, const char* update_sql, std::int64_t id) {
  db::Statement q(db, exists_sql);
  q.bind(1, id);
  // Looking first tells a missing id from a row already inactive: the first gives false, the
  // second is set to 0 again and gives true, so a repeated call succeeds.
  if (!q.step()) return false;
  db::Statement(db, update_sql).bind(1, id).run();
  return true;
}

}  // namespace

std::string_view discount_type_name(DiscountType type) {
  for (const auto& [t, name] : kDiscountTypes)
    if (t == type) return name;
  // Reached only by a value outside the table; the column's constraints would refuse the empty
  // name on insert.
  return {};
}

std::optional<DiscountType> discount_type_from(std::string_view name) {
  for (const auto& [t, n] : kDiscountTypes)
    if (n == name) return t;
  // The match is exact and case-sensitive: "Percentage" gives nullopt.
  return std::nullopt;
}

std::string_view scope_name(Scope scope) {
  for (const auto& [s, name] : kScopes)
    if (s == scope) return name;
  return {};
}

std::optional<Scope> scope_from(std::string_view name) {
  for (const auto& [s, n] : kScopes)
    if (n == name) return s;
  return std::nullopt;
}

nlohmann::json promotions_json(db::Connection& db) {
  db::Statement q(db,
                  "SELECT id, name, discount_type, value, scope, scope_value, valid_from, valid_until, is_active"
                  " FROM promotions ORDER BY is_active DESC, id DESC");
  // Made an array up front so that an empty table gives [] and not null.
  nlohmann::json out = nlohmann::json::array();
  while (q.step()) {
    out.push_back({{"id", catalogue::id_text(q.get_int("id"))},
                   {"name", q.get_text("name")},
                   {"discount_type", q.get_text("discount_type")},
                   {"value", value_text(stored_type(q), q.get_int("value"))},
                   {"scope", q.get_text("scope")},
                   {"scope_value", text_or_null(q.get_optional_text("scope_value"))},
                   {"valid_from", text_or_null(q.get_optional_text("valid_from"))},
                   {"valid_until", text_or_null(q.get_optional_text("valid_until"))},
                   {"is_active", q.get_bool("is_active")}});
  }
  return out;
}

// Leaves is_active to the column default of 1, so the row starts active. The arguments are bound
// by position and must keep the order of the column list.
std::int64_t insert_promotion(db::Connection& db, const NewPromotion& p, const std::string& created_at) {
  db::Statement(db,
                "INSERT INTO promotions (name, discount_type, value, scope, scope_value, valid_from, valid_until,"
                " created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(p.name, discount_type_name(p.discount.type), p.discount.value, scope_name(p.scope), p.scope_value,
                p.discount.valid_from, p.discount.valid_until, created_at)
      .run();
  return db.last_insert_id();
}

std::vector<catalogue::PromotionFact> active_promotion_facts(db::Connection& db) {
  // Filters on is_active alone; the validity bounds travel with each fact, unchecked here.
  // COALESCE turns a NULL scope value into empty text because it is read below as plain text, not
  // as an optional.
  db::Statement q(db,
                  "SELECT id, name, discount_type, value, scope, COALESCE(scope_value, '') AS scope_value, valid_from,"
                  " valid_until FROM promotions WHERE is_active = 1 ORDER BY id");
  std::vector<catalogue::PromotionFact> out;
  while (q.step()) {
    catalogue::PromotionFact p;
    p.id = q.get_int("id");
    p.name = q.get_text("name");
    p.percentage = stored_type(q) == DiscountType::Percentage;
    // Stays in stored units: a 12.5 per cent promotion arrives with percentage true and value
    // 1250.
    p.value = q.get_int("value");
    p.scope = q.get_text("scope");
    p.scope_value = q.get_text("scope_value");
    p.valid_from = q.get_optional_text("valid_from");
    p.valid_until = q.get_optional_text("valid_until");
    out.push_back(std::move(p));
  }
  return out;
}

nlohmann::json codes_json(db::Connection& db) {
  db::Statement q(db,
                  "SELECT id, code, discount_type, value, min_amount, max_uses, used_count, valid_from, valid_until,"
                  " description, is_active FROM promo_codes ORDER BY is_active DESC, id DESC");
  nlohmann::json out = nlohmann::json::array();
  while (q.step()) {
    // Kept optional so that a code without a limit is sent as null, which a client can tell from a
    // number.
    const auto max_uses = q.get_optional_int("max_uses");
    out.push_back({{"id", catalogue::id_text(q.get_int("id"))},
                   {"code", q.get_text("code")},
                   {"discount_type", q.get_text("discount_type")},
                   {"value", value_text(stored_type(q), q.get_int("value"))},
                   {"min_amount", q.get_money("min_amount").to_string()},
                   {"max_uses", max_uses ? nlohmann::json(*max_uses) : nlohmann::json(nullptr)},
                   {"used_count", q.get_int("used_count")},
                   {"valid_from", text_or_null(q.get_optional_text("valid_from"))},
                   {"valid_until", text_or_null(q.get_optional_text("valid_until"))},
                   {"description", text_or_null(q.get_optional_text("description"))},
                   {"is_active", q.get_bool("is_active")}});
  }
  return out;
}

// Counts deactivated codes as well, as the UNIQUE constraint does, so a retired code cannot be
// issued again. The comparison is case-sensitive: pass the code in upper case, as it is stored.
bool code_exists(db::Connection& db, const std::string& code) {
  db::Statement q(db, "SELECT 1 FROM promo_codes WHERE code = ?");
  q.bind(1, code);
  return q.step();
}

// A code already in the table breaks the UNIQUE constraint, so check code_exists first. used_count
// and is_active take their defaults, 0 and 1.
std::int64_t insert_code(db::Connection& db, const NewPromoCode& c, const std::string& created_at) {
  db::Statement(db,
                "INSERT INTO promo_codes (code, discount_type, value, min_amount, max_uses, valid_from, valid_until,"
                " description, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(c.code, discount_type_name(c.discount.type), c.discount.value, c.min_amount, c.max_uses,
                c.discount.valid_from, c.discount.valid_until, c.description, created_at)
      .run();
  return db.last_insert_id();
}

std::optional<PromoCodeTerms> find_code(db::Connection& db, const std::string& code) {
  db::Statement q(db,
                  "SELECT discount_type, value, min_amount, max_uses, used_count, valid_from, valid_until, is_active"
                  " FROM promo_codes WHERE code = ?");
  q.bind(1, code);
  // One step is enough, since code is UNIQUE. An inactive code is still returned, with is_active
  // false, so the caller can tell it from an unknown one.
  if (!q.step()) return std::nullopt;
  PromoCodeTerms t;
  t.type = stored_type(q);
  t.value = q.get_int("value");
  t.min_amount = q.get_money("min_amount");
  t.max_uses = q.get_optional_int("max_uses");
  t.used_count = q.get_int("used_count");
  t.valid_from = q.get_optional_text("valid_from");
  t.valid_until = q.get_optional_text("valid_until");
  t.is_active = q.get_bool("is_active");
  return t;
}

// The promotion drops out of active_promotion_facts but stays in promotions_json, after the active
// ones.
bool deactivate_promotion_row(db::Connection& db, std::int64_t id) {
  return deactivate(db, "SELECT 1 FROM promotions WHERE id = ?", "UPDATE promotions SET is_active = 0 WHERE id = ?",
                    id);
}

// The row keeps its code and used_count, so code_exists still finds it.
bool deactivate_code_row(db::Connection& db, std::int64_t id) {
  return deactivate(db, "SELECT 1 FROM promo_codes WHERE id = ?", "UPDATE promo_codes SET is_active = 0 WHERE id = ?",
                    id);
}

}  // namespace zelko::promotions
