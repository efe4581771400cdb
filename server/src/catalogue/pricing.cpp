#include "catalogue/pricing.hpp"

#include "catalogue/records.hpp"
#include "core/clock.hpp"

namespace zelko::catalogue {

namespace {

std::optional<Money> optional_money(const db::Statement& q, int column) {
  if (q.is_null(column)) return std::nullopt;
  return Money::from_cents(q.get_int(column));
}

}  // namespace

Result<LinePrice> price_sale_line(db::Connection& db, const LineRequest& request) {
  VariantFacts v;
  {
    db::Statement q(db,
                    "SELECT v.id, p.product_type, p.quantity_precision, COALESCE(p.category, ''), COALESCE(p.family, ''),"
                    " COALESCE(p.brand, ''), v.display_price, v.floor_price, v.wholesale_price, v.negotiable,"
                    " v.is_active AND p.is_active FROM variants v JOIN products p ON p.id = v.product_id WHERE v.id = ?");
    q.bind(1, request.variant_id);
    if (!q.step()) return Error::not_found("Article introuvable.");
    v.id = q.get_int(0);
    v.product_type = q.get_text(1);
    v.quantity_precision = static_cast<int>(q.get_int(2));
    v.category = q.get_text(3);
    v.family = q.get_text(4);
    v.brand = q.get_text(5);
    v.display_price = Money::from_cents(q.get_int(6));
    v.floor_price = Money::from_cents(q.get_int(7));
    v.wholesale_price = optional_money(q, 8);
    v.negotiable = q.get_int(9) != 0;
    v.is_active = q.get_int(10) != 0;
  }
  if (request.wholesale) {
    db::Statement q(db, "SELECT min_quantity, unit_price FROM price_tiers WHERE variant_id = ?");
    q.bind(1, v.id);
    while (q.step()) v.tiers.push_back({Quantity::from_milli(q.get_int(0)), Money::from_cents(q.get_int(1))});
  }
  PackagingFact packaging;
  if (request.packaging_id) {
    db::Statement q(db, "SELECT id, factor, display_price, floor_price FROM packagings WHERE id = ? AND variant_id = ?");
    q.bind_all(*request.packaging_id, v.id);
    if (!q.step()) return Error::not_found("Conditionnement introuvable pour cet article.");
    packaging.id = q.get_int(0);
    packaging.factor = Quantity::from_milli(q.get_int(1));
    packaging.display_price = optional_money(q, 2);
    packaging.floor_price = optional_money(q, 3);
  }
  std::vector<PromotionFact> promotions;
  if (!request.wholesale && !request.negotiated_price) {
    db::Statement q(db,
                    "SELECT id, name, discount_type, value, scope, COALESCE(scope_value, ''), valid_from, valid_until"
                    " FROM promotions WHERE is_active = 1 ORDER BY id");
    while (q.step()) {
      PromotionFact p;
      p.id = q.get_int(0);
      p.name = q.get_text(1);
      p.percentage = q.get_text(2) == "percentage";
      p.value = q.get_int(3);
      p.scope = q.get_text(4);
      p.scope_value = q.get_text(5);
      p.valid_from = q.get_optional_text(6);
      p.valid_until = q.get_optional_text(7);
      promotions.push_back(std::move(p));
    }
  }
  LineAsk ask;
  ask.quantity = request.quantity;
  ask.packaging = request.packaging_id ? &packaging : nullptr;
  ask.wholesale = request.wholesale;
  ask.negotiated_price = request.negotiated_price;
  ask.may_negotiate = request.may_negotiate;
  ask.floor_approved = request.floor_approved;
  ask.now = request.now;
  if (ask.now.empty()) {
    ask.now = iso_utc(now_seconds());
    if (!ask.now.empty() && ask.now.back() == 'Z') ask.now.pop_back();
  }
  return price_line(v, promotions, ask);
}

nlohmann::json line_price_json(const LinePrice& p) {
  return {
      {"list_price", p.list_price.to_string()},
      {"unit_price", p.unit_price.to_string()},
      {"floor_price", p.floor_price.to_string()},
      {"line_total", p.line_total.to_string()},
      {"source", p.source},
      {"promotion_id", p.promotion_id ? nlohmann::json(id_text(*p.promotion_id)) : nlohmann::json(nullptr)},
      {"promotion_name", p.promotion_id ? nlohmann::json(p.promotion_name) : nlohmann::json(nullptr)},
  };
}

}  // namespace zelko::catalogue
