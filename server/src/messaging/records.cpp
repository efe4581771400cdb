#include "messaging/records.hpp"

#include "pos/kinds.hpp"

namespace zelko::messaging {

std::optional<std::string> ledger_entry_phone(db::Connection& db, std::int64_t entry_id) {
  db::Statement q(db,
                  "SELECT COALESCE(NULLIF(TRIM(c.phone), ''), NULLIF(TRIM(t.phone), '')) AS phone"
                  " FROM ledger_entries l LEFT JOIN customers c ON c.id = l.customer_id"
                  " LEFT JOIN third_parties t ON t.id = l.third_party_id WHERE l.id = ?");
  q.bind(1, entry_id);
  if (!q.step()) return std::nullopt;
  return q.get_optional_text("phone");
}

std::optional<InvoiceRecipient> sale_invoice_recipient(db::Connection& db, std::int64_t sale_id) {
  db::Statement q(db,
                  "SELECT s.invoice_number IS NOT NULL AND s.status IN (?, ?) AS issued, s.customer_id AS customer_id,"
                  " NULLIF(TRIM(c.phone), '') AS phone FROM sales s LEFT JOIN customers c ON c.id = s.customer_id"
                  " WHERE s.id = ?");
  q.bind_all(pos::code(pos::SaleStatus::Paid), pos::code(pos::SaleStatus::Refunded), sale_id);
  if (!q.step()) return std::nullopt;
  return InvoiceRecipient{q.get_bool("issued"), q.get_optional_int("customer_id"), q.get_optional_text("phone")};
}

}  // namespace zelko::messaging
