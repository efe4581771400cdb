#include "catalogue/packagings/service.hpp"

#include "catalogue/records.hpp"

namespace zelko::catalogue::packagings {

Status set_packagings(db::Connection& db, std::int64_t variant_id, const std::vector<NewPackaging>& rows) {
  if (!variant_exists(db, variant_id)) return Error::not_found("Variante introuvable.");
  replace_packaging_rows(db, variant_id, rows);
  return ok_status();
}

Status set_tiers(db::Connection& db, std::int64_t variant_id, const std::vector<NewTier>& rows) {
  if (!variant_exists(db, variant_id)) return Error::not_found("Variante introuvable.");
  replace_tier_rows(db, variant_id, rows);
  return ok_status();
}

}  // namespace zelko::catalogue::packagings
