#pragma once

// A variant's packagings and price tiers, each list replaced whole.

#include "catalogue/packagings/records.hpp"
#include "core/result.hpp"

namespace zelko::catalogue::packagings {

// 404 for an unknown variant.
Status set_packagings(db::Connection& db, std::int64_t variant_id, const std::vector<NewPackaging>& rows);
Status set_tiers(db::Connection& db, std::int64_t variant_id, const std::vector<NewTier>& rows);

}  // namespace zelko::catalogue::packagings
