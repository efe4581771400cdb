#include "catalogue/pricing.hpp"

#include "catalogue/records.hpp"
#include "core/clock.hpp"

namespace zelko::catalogue {

Result<LinePrice> price_sale_line(db::Connection& db, const LineRequest& request) {
  VariantFacts v;
  {
    db::Statement q(db,
                    "SELECT v.id AS id, p.product_type AS product_type, p.quantity_precision AS quantity_precision,"
                    " COALESCE(p.category, '') AS category, COALESCE(p.family, '') AS family,"
                    " COALESCE(p.brand, '') AS brand, v.display_price AS display_price, v.floor_price AS floor_price,"
                    " v.wholesale_price AS wholesale_price, v.negotiable AS negotiable,"
                    " v.is_active AND p.is_active AS sellable FROM variants v JOIN products p ON p.id = v.product_id"
                    " WHERE v.id = ?");
    q.bind(1, request.variant_id);
    if (!q.step()) return Error::not_found("Article introuvable.");
    v.id = q.get_int("id");
    v.product_type = q.get_text("product_type");
    v.quantity_precision = static_cast<int>(q.get_int("quantity_precision"));
    v.category = q.get_text("category");
    v.family = q.get_text("family");
    v.brand = q.get_text("brand");
    v.display_price = q.get_money("display_price");
    v.floor_price = q.get_money("floor_price");
    v.wholesale_price = q.get_optional_money("wholesale_price");
    v.negotiable = q.get_bool("negotiable");
    v.is_active = q.get_bool("sellable");
  }
  if (request.wholesale) {
    db::Statement q(db, "SELECT min_quantity, unit_price FROM price_tiers WHERE variant_id = ?");
    q.bind(1, v.id);
    while (q.step()) v.tiers.push_back({q.get_quantity("min_quantity"), q.get_money("unit_price")});
  }
  PackagingFact packaging;
  if (request.packaging_id) {
    db::Statement q(db, "SELECT id, factor, display_price, floor_price FROM packagings WHERE id = ? AND variant_id = ?");
    q.bind_all(*request.packaging_id, v.id);
    if (!q.step()) return Error::not_found("Conditionnement introuvable pour cet article.");
    packaging.id = q.get_int("id");
    packaging.factor = q.get_quantity("factor");
    packaging.display_price = q.get_optional_money("display_price");
    packaging.floor_price = q.get_optional_money("floor_price");
  }
  std::vector<PromotionFact> promotions;
  if (!request.wholesale && !request.negotiated_price) {
    db::Statement q(db,
                    "SELECT id, name, discount_type, value, scope, COALESCE(scope_value, '') AS scope_value, valid_from,"
                    " valid_until FROM promotions WHERE is_active = 1 ORDER BY id");
    while (q.step()) {
      PromotionFact p;
      p.id = q.get_int("id");
      p.name = q.get_text("name");
      p.percentage = q.get_text("discount_type") == "percentage";
      p.value = q.get_int("value");
      p.scope = q.get_text("scope");
      p.scope_value = q.get_text("scope_value");
      p.valid_from = q.get_optional_text("valid_from");
      p.valid_until = q.get_optional_text("valid_until");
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
