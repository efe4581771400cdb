#include "messaging/records.hpp"

namespace zelko::messaging {

std::optional<std::string> ledger_entry_phone(db::Connection& db, std::int64_t entry_id) {
  db::Statement q(db,
                  "SELECT COALESCE(NULLIF(TRIM(c.phone), ''), NULLIF(TRIM(t.phone), ''), NULLIF(TRIM(s.phone), ''))"
                  " AS phone FROM ledger_entries l LEFT JOIN customers c ON c.id = l.customer_id"
                  " LEFT JOIN third_parties t ON t.id = l.third_party_id LEFT JOIN suppliers s ON s.id = l.supplier_id"
                  " WHERE l.id = ?");
  q.bind(1, entry_id);
  if (!q.step()) return std::nullopt;
  return q.get_optional_text("phone");
}

}  // namespace zelko::messaging
