#pragma once

// The history takeover: the go-live date, the opening inventory, the documents open at go-live, and
// the lock after which no opening entry is taken any more. Each write lands in its own family's
// records through that family's functions, marked as opening.

#include "core/money.hpp"
#include "core/result.hpp"
#include "db/database.hpp"
#include "distribution/service.hpp"
#include "pos/sales/service.hpp"
#include "suppliers/service.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelko::reprise {

using User = std::optional<std::int64_t>;

// Every opening write calls it first, the customers' and suppliers' opening balances included: once
// locked, a 409 and nothing written.
Status ensure_open(db::Connection& db);

// `RepriseStatus`, the counts read from the families' records.
nlohmann::json status_json(db::Connection& db);
// `RepriseDocuments`.
nlohmann::json documents_json(db::Connection& db);

Result<std::string> read_go_live_date(const nlohmann::json& body);
Status set_go_live_date(db::Connection& db, const std::string& date);
// Needs a saved go-live date; for good.
Status close(db::Connection& db);

struct InventoryLine {
  std::int64_t variant_id = 0;
  Quantity quantity;  // the level to set, 0 or more
};
struct Inventory {
  std::int64_t store_id = 0;
  std::vector<InventoryLine> lines;
};
Result<Inventory> read_inventory(const nlohmann::json& body);
// Sets each line's level with one `opening` movement for the difference (even when it is 0), valued
// at the variant's cost price. Gives the number of lines applied.
Result<int> apply_inventory(db::Connection& db, const Inventory& inventory, User user, const std::string& now);

Result<suppliers::OpeningInvoice> read_supplier_invoice(const nlohmann::json& body);
Status add_supplier_invoice(db::Connection& db, std::int64_t supplier_id, const suppliers::OpeningInvoice& invoice);

Result<suppliers::OpeningOrder> read_purchase_order(const nlohmann::json& body);
Result<std::int64_t> add_purchase_order(db::Connection& db, std::int64_t supplier_id,
                                        const suppliers::OpeningOrder& order, User user);

Result<distribution::OpeningOrder> read_customer_order(const nlohmann::json& body);
Result<std::int64_t> add_customer_order(db::Connection& db, const distribution::OpeningOrder& order, User user,
                                        const std::string& now);

Result<pos::OpeningSale> read_pos_sale(const nlohmann::json& body);
Result<std::int64_t> add_pos_sale(db::Connection& db, const pos::OpeningSale& sale, User user, const std::string& now);

}  // namespace zelko::reprise
