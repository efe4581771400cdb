#include "catalogue/packagings/service.hpp"

#include "catalogue/packagings/rules.hpp"
#include "catalogue/records.hpp"
#include "catalogue/rules.hpp"

namespace zelko::catalogue::packagings {

Status set_packagings(db::Connection& db, std::int64_t variant_id, const std::vector<NewPackaging>& rows) {
  if (!variant_exists(db, variant_id)) return Error::not_found("Variante introuvable.");
  if (auto refused = list_refusal(rows)) return *refused;
  // An entry keeps the id of the packaging of its name, so that an id read before the save still
  // names the same packaging; a name the list no longer has goes, or hides when a line names it.
  auto saved = saved_packagings(db, variant_id);
  std::vector<bool> kept(saved.size(), false);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto key = name_key(rows[i].name);
    std::size_t j = 0;
    while (j < saved.size() && (kept[j] || name_key(saved[j].name) != key)) ++j;
    if (j < saved.size()) {
      kept[j] = true;
      update_packaging_row(db, saved[j].id, i, rows[i]);
    } else {
      insert_packaging_row(db, variant_id, i, rows[i]);
    }
  }
  for (std::size_t j = 0; j < saved.size(); ++j) {
    if (kept[j] || saved[j].removed) continue;
    if (packaging_sold(db, saved[j].id))
      hide_packaging(db, saved[j].id);
    else
      delete_packaging_row(db, saved[j].id);
  }
  return ok_status();
}

Status set_tiers(db::Connection& db, std::int64_t variant_id, const std::vector<NewTier>& rows) {
  if (!variant_exists(db, variant_id)) return Error::not_found("Variante introuvable.");
  replace_tier_rows(db, variant_id, rows);
  return ok_status();
}

}  // namespace zelko::catalogue::packagings
