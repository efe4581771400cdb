#include "messaging/service.hpp"

#include "messaging/records.hpp"

namespace zelko::messaging {

std::string_view code(SendStatus status) {
  switch (status) {
    case SendStatus::Simulated:
      return "simulated";
  }
  return "simulated";
}

Result<SendStatus> send_sale_invoice(db::Connection& db, std::int64_t sale_id) {
  const auto invoice = sale_invoice_recipient(db, sale_id);
  if (!invoice) return Error::not_found("Facture introuvable.");
  if (!invoice->issued) return Error::invalid("Seule une facture émise s'envoie par WhatsApp.");
  if (!invoice->customer_id) return Error::invalid("Cette facture n'a pas de client à qui l'envoyer.");
  if (!invoice->phone) return Error::invalid("Aucun destinataire WhatsApp pour cette facture.");
  // WhatsApp has no settings on this installation yet: nothing leaves, and the caller is told so.
  return SendStatus::Simulated;
}

}  // namespace zelko::messaging
