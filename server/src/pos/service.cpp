/*
 * Holds the small helpers the sale functions share and keeps the public verification record of a
 * sale in step with it. Registering builds the document and stores its token on the sale;
 * following later uses that token to refresh the status alone.
 */
#include "pos/service.hpp"

#include "core/clock.hpp"
#include "customers/records.hpp"
#include "pos/rules.hpp"
#include "verify/records.hpp"

namespace zelko::pos {

std::string now_text() { return iso_utc(now_seconds()); }

Error field_error(const std::string& field, const std::string& message) {
  return Error::bad_input(message).field(field, message);
}

Status require_open(const SaleRow& sale) {
  if (is_open(sale.status)) return ok_status();
  return Error::conflict("Cette vente est clôturée : elle ne peut plus être modifiée.");
}

void register_verification(db::Connection& db, const SaleRow& sale) {
  verify::VerifiableDocument d;
  d.kind_label = sale.invoice_number ? "Facture" : "Ticket de caisse";
  // The invoice number wins over the receipt number, matching the label chosen above.
  d.number = sale.invoice_number ? sale.invoice_number : sale.receipt_number;
  // Keeps the day of the timestamp: 2024-03-05T14:30:00Z gives 2024-03-05.
  d.date = sale.created_at.substr(0, 10);
  if (sale.customer_id) d.party = customer_full_name(db, *sale.customer_id);
  d.amount = sale.total;
  const auto state = paid_status(sale.total, customers::sale_outstanding(db, sale.id));
  d.status = state.status;
  d.tone = state.tone;
  for (const auto& i : load_items(db, sale.id)) d.lines.push_back({i.label, i.quantity.to_string(), i.line_total});
  set_verification_token(db, sale.id, verify::issue_verification(db, d));
}

void follow_verification(db::Connection& db, SaleId id) {
  const auto token = verification_token(db, id);
  auto sale = load_sale(db, id);
  // A sale without a token was not registered, so there is nothing to update and no error is
  // raised.
  if (!token || !sale) return;
  const auto state = paid_status(sale->total, customers::sale_outstanding(db, id));
  verify::update_verification_status(db, *token, state.status, state.tone);
}

}  // namespace zelko::pos
