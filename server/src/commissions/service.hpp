#pragma once

// Commissions: accrued when business brought by an introducer is invoiced, paid out of a GNF
// treasury account in one posting.

#include "commissions/records.hpp"
#include "core/result.hpp"
#include "db/database.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelko::commissions {

struct Accrual {
  std::optional<std::int64_t> employee_id;
  std::optional<std::int64_t> third_party_id;
  std::optional<std::int64_t> customer_id;
  std::optional<std::string> reference;
  Money base;                        // the total before VAT
  std::optional<std::int64_t> rate;  // ten-thousandths of a per cent (5 % is 50000)
  std::optional<Money> fixed;        // instead of a rate
};
// Records a payable commission; refused without exactly one beneficiary.
Result<EntryRow> accrue(db::Connection& db, const Accrual& accrual);

enum class Beneficiary { Employee, ThirdParty };
struct PayInput {
  Beneficiary type = Beneficiary::Employee;
  std::int64_t beneficiary_id = 0;
  std::vector<std::int64_t> entry_ids;
  std::int64_t account_id = 0;
};
Result<PayInput> read_pay(const nlohmann::json& body);
struct Paid {
  int count = 0;
  Money total;
};
// Pays the entries whole or not at all: each must be payable and the beneficiary's own.
Result<Paid> pay(db::Connection& db, const PayInput& input, std::optional<std::int64_t> user);

}  // namespace zelko::commissions
