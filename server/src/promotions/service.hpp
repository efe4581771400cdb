#pragma once

// The promotions' operations, for their handlers and for any family that needs them.

#include "core/result.hpp"
#include "db/database.hpp"
#include "promotions/records.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace zelko::promotions {

std::int64_t create_promotion(db::Connection& db, const NewPromotion& p);
// 409 when a code of that text exists.
Result<std::int64_t> create_code(db::Connection& db, const NewPromoCode& c);
// 404 when there is none of that id.
Status deactivate_promotion(db::Connection& db, std::int64_t id);
Status deactivate_code(db::Connection& db, std::int64_t id);

struct CodeTrial {
  Money discount;
  Money final_amount;
};
// A code tried on an amount at `now` ("YYYY-MM-DDTHH:MM:SS"). Counts no use: the sale that takes
// the code does. 404 for an unknown code; 422, with its reason, for a code that takes nothing off
// (inactive, not yet or no longer valid, used up, or an amount under its minimum).
Result<CodeTrial> try_code(db::Connection& db, const std::string& code, Money amount, const std::string& now);

// Codes are kept and compared in upper case.
std::string code_key(std::string text);

}  // namespace zelko::promotions
