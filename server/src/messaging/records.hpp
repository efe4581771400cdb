#pragma once

// Who a document may be sent to.

#include "db/database.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace zelko::messaging {

// The phone of the customer or third party a ledger entry names, the customer's first.
std::optional<std::string> ledger_entry_phone(db::Connection& db, std::int64_t entry_id);

// A sale as an invoice to send: issued (an invoice number, paid or refunded since), its customer and
// their phone. None for an unknown sale.
struct InvoiceRecipient {
  bool issued = false;
  std::optional<std::int64_t> customer_id;
  std::optional<std::string> phone;
};
std::optional<InvoiceRecipient> sale_invoice_recipient(db::Connection& db, std::int64_t sale_id);

}  // namespace zelko::messaging
