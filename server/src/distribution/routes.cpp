/*
 * Answers the HTTP calls on customer orders, delivery notes, order invoices and customer debts by
 * handing them to the service functions and wrapping their results as JSON or PDF. A handler for
 * one order first resolves the id in the path, then passes the caller and the current time down,
 * and returns the first error it meets unchanged. Handlers that confirm, cancel, deliver or refund
 * read the order again before replying, because the row they hold dates from before the change.
 * The table at the end ties each handler to a path, a minimum role and a read or write mode.
 */
#include "distribution/routes.hpp"

#include "customers/records.hpp"
#include "distribution/documents.hpp"
#include "distribution/records.hpp"
#include "distribution/service.hpp"
#include "http/body.hpp"
#include "pos/handlers.hpp"
#include "pos/service.hpp"

namespace zelko::distribution {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

using pos::caller;

std::string now() { return pos::now_text(); }

// Turns a bare status into an empty JSON object with the given code; an error passes through
// untouched and keeps its own code.
Result<Reply> done(Status s, int status = 200) {
  if (!s) return s.error();
  return Reply::json(nlohmann::json::object(), status);
}

// The "inline" disposition asks the browser to display the PDF rather than save it. `name` comes
// without its extension, which is added here.
Result<Reply> pdf_reply(std::string bytes, const std::string& name) {
  auto reply = Reply::file(std::move(bytes), "application/pdf");
  reply.headers.emplace_back("Content-Disposition", "inline; filename=\"" + name + ".pdf\"");
  return reply;
}

// Loads the order by id instead of taking a row, so that the reply carries the status, delivered
// quantities and money as stored after a write.
Result<Reply> order_reply(Request& req, std::int64_t id, int status = 200) {
  const auto o = load_order(req.db(), id);
  if (!o) return Error::not_found("Commande introuvable.");
  return Reply::json(order_json(req.db(), *o, now()), status);
}

// The service already returns finished JSON text, so it goes out as a file body with a JSON
// content type and is not parsed and dumped a second time.
Result<Reply> list(Request& req) {
  return Reply::file(orders_json_text(req.db(), now()), "application/json; charset=utf-8");
}

// Prices the lines and the discount through the same price_order as creation, but stores no order.
// With `true`, read_order stops before the store and the customer, so a half-filled form can be
// priced.
Result<Reply> preview(Request& req) {
  auto in = read_order(req.body, true);
  if (!in) return in.error();
  auto priced = price_order(req.db(), in->lines, in->discount);
  if (!priced) return priced.error();
  return Reply::json(preview_json(priced.value()));
}

// The role travels with the user id because create_order restricts an agent to the store of the
// current tournée.
Result<Reply> create(Request& req) {
  auto in = read_order(req.body, false);
  if (!in) return in.error();
  const Caller who{caller(req), req.principal ? req.principal->role : Role::Manager};
  auto id = create_order(req.db(), in.value(), who, now());
  if (!id) return id.error();
  return order_reply(req, id.value(), 201);
}

Result<Reply> show(Request& req) {
  auto o = find_order(req.db(), req.param("id"));
  if (!o) return o.error();
  return Reply::json(order_json(req.db(), o.value(), now()));
}

Result<Reply> confirm_call(Request& req) {
  auto o = find_order(req.db(), req.param("id"));
  if (!o) return o.error();
  if (auto s = confirm(req.db(), o->id, now()); !s) return s.error();
  return order_reply(req, o->id);
}

Result<Reply> cancel_call(Request& req) {
  auto o = find_order(req.db(), req.param("id"));
  if (!o) return o.error();
  auto cancelled = cancel(req.db(), o->id, caller(req), now());
  if (!cancelled) return cancelled.error();
  return order_reply(req, o->id);
}

// adjust returns the row it has updated, so no reload is needed. The refund due is repeated beside
// the order: an order paid 100 000 and adjusted down to 60 000 replies with 40 000.
Result<Reply> adjust_call(Request& req) {
  auto o = find_order(req.db(), req.param("id"));
  if (!o) return o.error();
  auto adjusted = adjust(req.db(), o->id, caller(req), now());
  if (!adjusted) return adjusted.error();
  auto order = order_json(req.db(), adjusted.value(), now());
  return Reply::json({{"order", order}, {"refund_due", order["refund_due"]}});
}

// The service gives back the id of the new note, but the reply is the whole order, whose status
// and remaining quantities the delivery has changed.
Result<Reply> deliver_call(Request& req) {
  auto o = find_order(req.db(), req.param("id"));
  if (!o) return o.error();
  auto in = read_delivery(req.body);
  if (!in) return in.error();
  auto id = deliver(req.db(), o->id, in.value(), caller(req), now());
  if (!id) return id.error();
  return order_reply(req, o->id, 201);
}

// The body goes down unread: the service compares the whole of it with the stored request when a
// key comes back.
Result<Reply> refund_call(Request& req) {
  auto o = find_order(req.db(), req.param("id"));
  if (!o) return o.error();
  if (auto s = refund(req.db(), o->id, req.body, caller(req), now()); !s) return s.error();
  return order_reply(req, o->id);
}

Result<Reply> settlement(Request& req) {
  auto o = find_order(req.db(), req.param("id"));
  if (!o) return o.error();
  return Reply::json(settlement_json(req.db(), o.value()));
}

Result<Reply> payments(Request& req) {
  auto o = find_order(req.db(), req.param("id"));
  if (!o) return o.error();
  return Reply::json(payments_json(req.db(), o.value()));
}

// A payment replayed with the same key and body gets the same 201 as the first call, so a client
// may retry after a lost reply.
Result<Reply> pay(Request& req) {
  auto o = find_order(req.db(), req.param("id"));
  if (!o) return o.error();
  return done(add_payment(req.db(), o->id, req.body, caller(req), now()), 201);
}

Result<Reply> invoices(Request& req) {
  auto o = find_order(req.db(), req.param("id"));
  if (!o) return o.error();
  return Reply::json(invoices_json(req.db(), o.value()));
}

// Bills the notes that have no invoice yet, all on one invoice; upfront_call instead bills the
// whole order before any delivery.
Result<Reply> invoice_call(Request& req) {
  auto o = find_order(req.db(), req.param("id"));
  if (!o) return o.error();
  auto i = invoice_deliveries(req.db(), o->id, now());
  if (!i) return i.error();
  return Reply::json(invoice_json(req.db(), i.value()), 201);
}

Result<Reply> upfront_call(Request& req) {
  auto o = find_order(req.db(), req.param("id"));
  if (!o) return o.error();
  auto i = invoice_upfront(req.db(), o->id, now());
  if (!i) return i.error();
  return Reply::json(invoice_json(req.db(), i.value()), 201);
}

// An order without a reference is named after its id, for example "commande-12".
Result<Reply> quote(Request& req) {
  auto o = find_order(req.db(), req.param("id"));
  if (!o) return o.error();
  return pdf_reply(quote_pdf(req.db(), o.value()), o->reference.value_or("commande-" + std::to_string(o->id)));
}

// An installation of this server never had the former single invoice of an order.
Result<Reply> legacy_invoice(Request& req) {
  // The order is looked up first so that an unknown id gets its own message; a known order still
  // ends in a not-found reply.
  auto o = find_order(req.db(), req.param("id"));
  if (!o) return o.error();
  return Error::not_found("Cette commande n'a pas de facture unique de l'ancien système.");
}

// An id that does not parse and an id that matches no row give the same not-found reply.
Result<Reply> invoice_document(Request& req) {
  const auto id = http::parse_id(req.param("id"));
  const auto i = id ? load_invoice(req.db(), *id) : std::nullopt;
  if (!i) return Error::not_found("Facture introuvable.");
  return pdf_reply(invoice_pdf(req.db(), *i), i->number);
}

Result<Reply> note_document(Request& req) {
  const auto id = http::parse_id(req.param("id"));
  const auto d = id ? load_delivery(req.db(), *id) : std::nullopt;
  if (!d) return Error::not_found("Bon de livraison introuvable.");
  return pdf_reply(delivery_note_pdf(req.db(), *d), d->number);
}

// The id in this path is that of the delivery note, not of the bonus.
Result<Reply> bonus(Request& req) { return done(remove_bonus(req.db(), req.param("id"))); }

Result<Reply> customers_list(Request& req) { return Reply::json(customers_json(req.db())); }

// The existence check separates an unknown customer, which is an error, from a customer without
// invoices, who gets an empty list.
Result<Reply> invoices_of_customer(Request& req) {
  const auto id = http::parse_id(req.param("id"));
  if (!id || !customers::customer_exists(req.db(), *id)) return Error::not_found("Client introuvable.");
  return Reply::json(customer_invoices_json(req.db(), *id));
}

Result<Reply> repayment(Request& req) {
  const auto id = http::parse_id(req.param("id"));
  if (!id || !customers::customer_exists(req.db(), *id)) return Error::not_found("Client introuvable.");
  return done(repay(req.db(), *id, req.body, caller(req), now()), 201);
}

Result<Reply> outstanding(Request& req) { return Reply::json(outstanding_json(req.db(), now())); }

}  // namespace

// Preview is the one POST in read mode, since it stores nothing. Creation is open from the agent
// upwards but shuts out the cashier by name, with a message of its own.
std::vector<http::Route> routes() {
  const auto manager = Access::at_least(Role::Manager);
  const auto staff = Access::at_least(Role::Agent);
  const std::string o = "/api/v1/distribution/orders";
  return {
      {Method::Get, o, list, manager, Mode::Read},
      {Method::Post, o + "/preview", preview, staff, Mode::Read},
      {Method::Post, o, create,
       Access::at_least(Role::Agent)
           .except(Role::Cashier, "Les commandes clients se prennent par un responsable ou en tournée."),
       Mode::Write},
      {Method::Get, o + "/{id}", show, manager, Mode::Read},
      {Method::Post, o + "/{id}/confirm", confirm_call, manager, Mode::Write},
      {Method::Post, o + "/{id}/cancel", cancel_call, manager, Mode::Write},
      {Method::Post, o + "/{id}/deliver", deliver_call, manager, Mode::Write},
      {Method::Post, o + "/{id}/adjust", adjust_call, manager, Mode::Write},
      {Method::Post, o + "/{id}/refund", refund_call, manager, Mode::Write},
      {Method::Get, o + "/{id}/settlement", settlement, manager, Mode::Read},
      {Method::Get, o + "/{id}/payments", payments, manager, Mode::Read},
      {Method::Post, o + "/{id}/payments", pay, manager, Mode::Write},
      {Method::Get, o + "/{id}/invoices", invoices, manager, Mode::Read},
      {Method::Post, o + "/{id}/invoices", invoice_call, manager, Mode::Write},
      {Method::Post, o + "/{id}/invoice-upfront", upfront_call, manager, Mode::Write},
      {Method::Get, o + "/{id}/quote.pdf", quote, manager, Mode::Read},
      {Method::Get, o + "/{id}/invoice.pdf", legacy_invoice, manager, Mode::Read},
      {Method::Get, "/api/v1/distribution/order-invoices/{id}/invoice.pdf", invoice_document, staff, Mode::Read},
      {Method::Get, "/api/v1/distribution/deliveries/{id}/note.pdf", note_document, manager, Mode::Read},
      {Method::Delete, "/api/v1/distribution/deliveries/{id}/bonus", bonus, manager, Mode::Write},
      {Method::Get, "/api/v1/distribution/customers", customers_list, manager, Mode::Read},
      {Method::Get, "/api/v1/distribution/customers/{id}/invoices", invoices_of_customer, staff, Mode::Read},
      {Method::Post, "/api/v1/distribution/customers/{id}/repayment", repayment, manager, Mode::Write},
      {Method::Get, "/api/v1/distribution/outstanding", outstanding, manager, Mode::Read},
  };
}

}  // namespace zelko::distribution
