/*
 * Serves the messaging settings, the message log and the sending of texts and documents over HTTP.
 * Each sending handler checks its identifiers, builds a draft and hands it to deliver, which runs
 * the send and turns its outcome into a reply. The outcome can be an error, a refusal that still
 * leaves a log row, or a status. Access is set per route in the table at the end.
 */
#include "messaging/routes.hpp"

#include "http/body.hpp"
#include "messaging/records.hpp"
#include "messaging/service.hpp"
#include "treasury/routes.hpp"

namespace zelko::messaging {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

// The settings are read by the page only: no copy of them stays in a cache.
Reply config_reply(const ConfigRow& config) {
  auto reply = Reply::json(config_json(config));
  reply.headers.emplace_back("Cache-Control", "no-store");
  return reply;
}

// Both settings handlers reply through config_reply, so the token stays out of the answer and
// no-store is set on each.
Result<Reply> get_config(Request& req) { return config_reply(load_config(req.db())); }

Result<Reply> put_config(Request& req) {
  // The body is validated before the database is touched. The reply is then built from the row
  // update_config returns, so the page sees what was saved rather than what it sent.
  auto input = read_config(req.body);
  if (!input) return input.error();
  auto saved = update_config(req.db(), input.value());
  if (!saved) return saved.error();
  return config_reply(saved.value());
}

// Capped at the 500 newest rows, whatever the size of the log.
Result<Reply> messages(Request& req) { return Reply::json(recent_messages_json(req.db(), 500)); }

// The read before the provider's call on a reader of its own, the log row on the call's writer.
Result<Reply> deliver(Request& req, const Draft& draft) {
  // The first callback lends a reader only while the work runs, so nothing read may keep a
  // reference to that connection. The second asks for the request's own connection only when it is
  // called. Both capture the request by reference and must not outlive this function.
  const Connections via{
      [&](const std::function<void(db::Connection&)>& work) { req.read([&](db::Connection& db) { work(db); }); },
      [&]() -> db::Connection& { return req.db(); }};
  auto delivery = send(via, draft, req.user_id());
  // An error here returns without keep_changes_on_error, unlike a refusal, which must keep its
  // row.
  if (!delivery) return delivery.error();
  if (delivery->refusal) {
    // The failed row stays in the log although the call is refused.
    req.keep_changes_on_error = true;
    // Returned as an error, so the client sees a failed request, not a reply carrying a failed
    // status.
    return *delivery->refusal;
  }
  return Reply::json({{"status", code(delivery->status)}});
}

// The object check comes first, because the field readers below look up names in the body. The
// customer is checked before the text, so a body missing both reports the customer.
Result<Reply> send_text(Request& req) {
  if (!req.body.is_object()) return Error::bad_input("Un objet JSON est attendu.");
  const auto customer = http::id_field(req.body, "customer_id");
  if (!customer) return Error::invalid("Choisissez un client.").field("customer_id", "Choisissez un client.");
  auto text = read_text(req.body);
  if (!text) return text.error();
  return deliver(req, text_draft(*customer, std::move(text.value())));
}

// An id that does not parse gets the same kind of not-found answer as a missing document would,
// and no draft is built.
Result<Reply> sale_invoice(Request& req) {
  const auto id = http::parse_id(req.param("id"));
  if (!id) return Error::not_found("Document introuvable.");
  const auto host = req.header("Host");
  return deliver(req, sale_invoice_draft(*id, "http://" + (host.empty() ? std::string("localhost") : host)));
}

Result<Reply> ledger_receipt(Request& req) {
  const auto id = http::parse_id(req.param("id"));
  if (!id) return Error::not_found("Écriture introuvable.");
  return deliver(req, ledger_receipt_draft(*id));
}

Result<Reply> supplier_payment(Request& req) {
  const auto id = http::parse_id(req.param("id"));
  if (!id) return Error::not_found("Règlement introuvable.");
  return deliver(req, supplier_payment_draft(*id));
}

}  // namespace

// Managers may read the settings, but changing them takes the settings permission. Ledger receipts
// ask for the treasury right instead of a role. The sending routes are declared Write although
// they begin by reading, because each may add a row to the log.
std::vector<http::Route> routes() {
  const auto manager = Access::at_least(Role::Manager);
  const auto settings = Access::with_permission("settings.manage",
                                                "Seul un responsable des réglages de l'entreprise"
                                                " peut modifier l'envoi WhatsApp.");
  const auto finance = Access::with_permission(treasury::kManageRight, "Action réservée à la trésorerie.");
  return {
      {Method::Get, "/api/v1/messaging/config", get_config, manager, Mode::Read},
      {Method::Put, "/api/v1/messaging/config", put_config, settings, Mode::Write},
      {Method::Get, "/api/v1/messaging/messages", messages, manager, Mode::Read},
      {Method::Post, "/api/v1/messaging/send", send_text, manager, Mode::Write},
      {Method::Post, "/api/v1/messaging/whatsapp/sale-invoice/{id}", sale_invoice, manager, Mode::Write},
      {Method::Post, "/api/v1/messaging/whatsapp/ledger-receipt/{id}", ledger_receipt, finance, Mode::Write},
      {Method::Post, "/api/v1/messaging/whatsapp/supplier-payment/{id}", supplier_payment, manager, Mode::Write},
  };
}

}  // namespace zelko::messaging
