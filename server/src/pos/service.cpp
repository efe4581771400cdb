#include "pos/service.hpp"

#include "core/clock.hpp"

namespace zelko::pos {

std::string now_text() { return iso_utc(now_seconds()); }

Error field_error(const std::string& field, const std::string& message) {
  return Error::bad_input(message).field(field, message);
}

Status require_open(const SaleRow& sale) {
  if (is_open(sale.status)) return ok_status();
  return Error::conflict("Cette vente est clôturée : elle ne peut plus être modifiée.");
}

}  // namespace zelko::pos
