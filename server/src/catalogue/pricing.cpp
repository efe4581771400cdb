/*
 * Gathers what the price of a sale line depends on and leaves the decision to price_line. The
 * variant's facts come first, then tiers, packaging and promotions where the request calls for
 * them. line_price_json turns the result into a reply, with amounts as text.
 */
#include "catalogue/pricing.hpp"

#include "catalogue/records.hpp"
#include "core/clock.hpp"
#include "promotions/records.hpp"

namespace zelko::catalogue {

Result<LinePrice> price_sale_line(db::Connection& db, const LineRequest& request) {
  auto facts = variant_facts(db, request.variant_id);
  if (!facts) return Error::not_found("Article introuvable.");
  VariantFacts& v = *facts;
  if (request.wholesale) v.tiers = price_tier_facts(db, v.id);
  std::optional<PackagingFact> packaging;
  if (request.packaging_id) {
    packaging = packaging_fact(db, *request.packaging_id, v.id);
    if (!packaging) return Error::not_found("Conditionnement introuvable pour cet article.");
  }
  std::vector<PromotionFact> promotions;
  // A wholesale line, or one with a negotiated price, reaches price_line with an empty list, so no
  // promotion can apply to it.
  if (!request.wholesale && !request.negotiated_price) promotions = promotions::active_promotion_facts(db);
  LineAsk ask;
  ask.quantity = request.quantity;
  // Points into the local above, which outlives the price_line call.
  ask.packaging = packaging ? &*packaging : nullptr;
  ask.wholesale = request.wholesale;
  ask.negotiated_price = request.negotiated_price;
  ask.may_negotiate = request.may_negotiate;
  ask.floor_approved = request.floor_approved;
  ask.now = request.now;
  if (ask.now.empty()) {
    ask.now = iso_utc(now_seconds());
    // The default time carries no zone mark, like the time apply_code compares.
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
