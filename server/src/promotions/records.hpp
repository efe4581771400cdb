#pragma once

// Automatic promotions and promo codes: their rows, the statements and their JSON.

#include "catalogue/rules.hpp"
#include "core/money.hpp"
#include "db/database.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelko::promotions {

// How a promotion or a code takes off: a percentage (kept in hundredths of a per cent) or a fixed
// amount in hundredths of GNF.
enum class DiscountType { Percentage, Fixed };
std::string_view discount_type_name(DiscountType type);
std::optional<DiscountType> discount_type_from(std::string_view name);

// Which products an automatic promotion covers.
enum class Scope { All, Category, Family, Brand };
std::string_view scope_name(Scope scope);
std::optional<Scope> scope_from(std::string_view name);

struct Discount {
  DiscountType type = DiscountType::Percentage;
  std::int64_t value = 0;
  std::optional<std::string> valid_from, valid_until;  // "YYYY-MM-DDTHH:MM:SS"
};

struct NewPromotion {
  std::string name;
  Scope scope = Scope::All;
  std::optional<std::string> scope_value;  // none for Scope::All
  Discount discount;
};

struct NewPromoCode {
  std::string code;  // upper case
  Discount discount;
  Money min_amount;
  std::optional<std::int64_t> max_uses;
  std::optional<std::string> description;
};

// What trying a code needs of its row.
struct PromoCodeTerms {
  DiscountType type = DiscountType::Percentage;
  std::int64_t value = 0;
  Money min_amount;
  std::optional<std::int64_t> max_uses;
  std::int64_t used_count = 0;
  std::optional<std::string> valid_from, valid_until;
  bool is_active = true;
};

// Every promotion, the active ones first, the newest first.
nlohmann::json promotions_json(db::Connection& db);
std::int64_t insert_promotion(db::Connection& db, const NewPromotion& p, const std::string& created_at);
// The active promotions as pricing weighs them, in creation order.
std::vector<catalogue::PromotionFact> active_promotion_facts(db::Connection& db);

nlohmann::json codes_json(db::Connection& db);
bool code_exists(db::Connection& db, const std::string& code);
std::int64_t insert_code(db::Connection& db, const NewPromoCode& c, const std::string& created_at);
std::optional<PromoCodeTerms> find_code(db::Connection& db, const std::string& code);

// Deactivate a row; false when there is none of that id.
bool deactivate_promotion_row(db::Connection& db, std::int64_t id);
bool deactivate_code_row(db::Connection& db, std::int64_t id);

}  // namespace zelko::promotions
