#include "messaging/routes.hpp"

#include "http/body.hpp"
#include "messaging/records.hpp"
#include "messaging/service.hpp"
#include "treasury/records.hpp"
#include "treasury/routes.hpp"

namespace zelko::messaging {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

// Nothing is sent yet: the call says whether the receipt has somewhere to go.
Result<Reply> ledger_receipt(Request& req) {
  auto id = http::parse_id(req.param("id"));
  if (!id || !treasury::load_entry(req.db(), *id)) return Error::not_found("Écriture introuvable.");
  if (!ledger_entry_phone(req.db(), *id)) return Error::invalid("Aucun destinataire WhatsApp pour cette écriture.");
  return Reply::json({{"status", "simulated"}});
}

Result<Reply> sale_invoice(Request& req) {
  if (!req.body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  const auto id = http::parse_id(req.param("id"));
  if (!id) return Error::not_found("Facture introuvable.");
  auto sent = send_sale_invoice(req.db(), *id);
  if (!sent) return sent.error();
  return Reply::json({{"status", code(sent.value())}});
}

}  // namespace

std::vector<http::Route> routes() {
  const auto finance = Access::with_permission(treasury::kManageRight, "Action réservée à la trésorerie.");
  return {
      {Method::Post, "/api/v1/messaging/whatsapp/ledger-receipt/{id}", ledger_receipt, finance, Mode::Write},
      {Method::Post, "/api/v1/messaging/whatsapp/sale-invoice/{id}", sale_invoice, Access::at_least(Role::Manager),
       Mode::Write},
  };
}

}  // namespace zelko::messaging
