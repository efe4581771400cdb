#pragma once

// What the register's domain functions share: the instant, a field's refusal, the open-sale check.

#include "core/result.hpp"
#include "pos/records.hpp"

#include <string>

namespace zelko::pos {

std::string now_text();
Error field_error(const std::string& field, const std::string& message);
// A sale still taking lines and payments (409 otherwise).
Status require_open(const SaleRow& sale);

// A paid sale's ticket or invoice, registered for the verification page once, at checkout (its
// number, lines, customer and total); its status then follows what the sale still owes on credit.
void register_verification(db::Connection& db, const SaleRow& sale);
void follow_verification(db::Connection& db, SaleId id);

}  // namespace zelko::pos
