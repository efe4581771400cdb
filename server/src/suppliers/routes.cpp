/*
 * Answers the HTTP requests on suppliers, their orders, invoices, payments and forecasts by
 * calling the service, records and document functions and turning what they return into JSON or
 * PDF replies. `routes()` at the end binds each handler to a method, path, role and mode. Handlers
 * keep no state: connection, body and user come from the request. The usual path is to parse the
 * id or filter, return the first error as it stands, then make the call. Ids and amounts built
 * into JSON here go out as strings and through `money_json`.
 */
#include "suppliers/routes.hpp"

#include "core/json.hpp"
#include "http/body.hpp"
#include "suppliers/documents.hpp"
#include "suppliers/records.hpp"
#include "suppliers/service.hpp"

namespace zelko::suppliers {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

// Passes a failure on unchanged; success has nothing to show, so the client gets an empty object
// with `status`, 200 unless the caller names another.
Result<Reply> done(Status s, int status = 200) {
  if (!s) return s.error();
  return Reply::json(nlohmann::json::object(), status);
}

// A malformed id is answered as not found, not as bad input, so the client sees the same kind of
// error as for a record that does not exist. `missing` names the record that the route's `{id}`
// stands for.
Result<std::int64_t> path_id(Request& req, const char* missing) {
  const auto id = http::parse_id(req.param("id"));
  if (!id) return Error::not_found(missing);
  return *id;
}

// Two layers to check: the Result fails on a malformed id, while the optional inside is empty when
// no filter was asked for. `?supplier_id=` with no value counts as no filter, so it lists
// everything rather than failing.
Result<std::optional<std::int64_t>> supplier_filter(Request& req) {
  if (auto s = req.query("supplier_id"); s && !s->empty()) {
    const auto id = http::parse_id(*s);
    if (!id) return Error::bad_input("Fournisseur invalide.");
    return std::optional<std::int64_t>(*id);
  }
  return std::optional<std::int64_t>();
}

Result<Reply> list(Request& req) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& s : all_suppliers(req.db())) out.push_back(supplier_json(s));
  return Reply::json(out);
}

// Passes true to `read_supplier` where `patch` passes false; both get the same SupplierFields
// back. The new id goes out as a string.
Result<Reply> create(Request& req) {
  auto fields = read_supplier(req.body, true);
  if (!fields) return fields.error();
  auto id = create_supplier(req.db(), fields.value());
  if (!id) return id.error();
  return Reply::json({{"id", std::to_string(id.value())}}, 201);
}

Result<Reply> show(Request& req) {
  auto id = path_id(req, "Fournisseur introuvable.");
  if (!id) return id.error();
  const auto s = load_supplier(req.db(), id.value());
  if (!s) return Error::not_found("Fournisseur introuvable.");
  return Reply::json(supplier_json(*s));
}

// SupplierFields holds optionals, so a field left out differs from one that was given. Phone,
// email and notes are doubly optional and can also tell a given null from an absent field.
Result<Reply> patch(Request& req) {
  auto id = path_id(req, "Fournisseur introuvable.");
  if (!id) return id.error();
  auto fields = read_supplier(req.body, false);
  if (!fields) return fields.error();
  return done(change_supplier(req.db(), id.value(), fields.value()));
}

Result<Reply> codes(Request& req) { return Reply::json({{"assigned", assign_codes(req.db())}}); }

Result<Reply> opening(Request& req) {
  auto id = path_id(req, "Fournisseur introuvable.");
  if (!id) return id.error();
  return done(opening_balance(req.db(), id.value(), req.body));
}

Result<Reply> supplier_ledger(Request& req) {
  auto id = path_id(req, "Fournisseur introuvable.");
  if (!id) return id.error();
  // `ledger` returns a plain list, which cannot say that the supplier is unknown; without this
  // check such an id would look like a supplier with no entries.
  if (!supplier_exists(req.db(), id.value())) return Error::not_found("Fournisseur introuvable.");
  nlohmann::json out = nlohmann::json::array();
  // Entries are recorded by size, so `amount` does not show the direction; the move in
  // `balance_after` from one entry to the next does.
  for (const auto& e : ledger(req.db(), id.value()))
    out.push_back({{"id", std::to_string(e.id)},
                   {"entry_date", e.entry_date},
                   {"entry_type", code(e.type)},
                   {"amount", money_json(e.amount)},
                   {"balance_after", money_json(e.balance_after)},
                   {"note", text_or_null(e.note)}});
  return Reply::json(out);
}

// The filter is only checked for form. Unlike the ledger route, this one does not look up whether
// the supplier exists before listing.
Result<Reply> list_invoices(Request& req) {
  auto filter = supplier_filter(req);
  if (!filter) return filter.error();
  nlohmann::json out = nlohmann::json::array();
  for (const auto& i : invoices(req.db(), filter.value())) out.push_back(invoice_json(i));
  return Reply::json(out);
}

// The `{id}` is the supplier's. The reply is 201 with an empty object and does not carry the new
// invoice's id.
Result<Reply> new_invoice(Request& req) {
  auto id = path_id(req, "Fournisseur introuvable.");
  if (!id) return id.error();
  return done(add_invoice(req.db(), id.value(), req.body), 201);
}

// Here the `{id}` is the invoice's own, hence the other not-found message.
Result<Reply> cancel_invoice_route(Request& req) {
  auto id = path_id(req, "Facture introuvable.");
  if (!id) return id.error();
  return done(cancel_invoice(req.db(), id.value()));
}

Result<Reply> list_orders(Request& req) {
  auto filter = supplier_filter(req);
  if (!filter) return filter.error();
  nlohmann::json out = nlohmann::json::array();
  for (const auto& o : orders(req.db(), filter.value())) out.push_back(order_json(o));
  return Reply::json(out);
}

Result<Reply> new_order(Request& req) {
  auto id = create_order(req.db(), req.body, req.user_id());
  if (!id) return id.error();
  // Reads the order back by its id, so the reply shows what was stored, lines included, and not
  // what the body asked for.
  return Reply::json(order_json(*load_order(req.db(), id.value())), 201);
}

Result<Reply> patch_order(Request& req) {
  auto id = path_id(req, "Commande introuvable.");
  if (!id) return id.error();
  return done(change_order(req.db(), id.value(), req.body));
}

Result<Reply> send(Request& req) {
  auto id = path_id(req, "Commande introuvable.");
  if (!id) return id.error();
  return done(send_order(req.db(), id.value(), req.body));
}

Result<Reply> cancel(Request& req) {
  auto id = path_id(req, "Commande introuvable.");
  if (!id) return id.error();
  return done(cancel_order(req.db(), id.value()));
}

// The user is handed on with the body, as in `new_order` and `pay`; sending and cancelling an
// order do not pass one.
Result<Reply> receive(Request& req) {
  auto id = path_id(req, "Commande introuvable.");
  if (!id) return id.error();
  return done(receive_order(req.db(), id.value(), req.body, req.user_id()));
}

Result<Reply> pay(Request& req) {
  auto id = path_id(req, "Fournisseur introuvable.");
  if (!id) return id.error();
  auto paid = pay_supplier(req.db(), id.value(), req.body, req.user_id());
  if (!paid) return paid.error();
  // `pay_supplier` yields only an id; the payment is loaded to give the client its reference too.
  const auto p = load_payment(req.db(), paid.value());
  return Reply::json({{"id", std::to_string(p->id)}, {"reference", p->reference}});
}

Result<Reply> list_payments(Request& req) {
  auto filter = supplier_filter(req);
  if (!filter) return filter.error();
  nlohmann::json out = nlohmann::json::array();
  for (const auto& p : payments(req.db(), filter.value()))
    out.push_back({{"id", std::to_string(p.id)},
                   {"reference", p.reference},
                   {"supplier_id", std::to_string(p.supplier_id)},
                   {"amount", money_json(p.amount)},
                   {"method", text_or_null(p.method)},
                   {"payment_date", p.payment_date},
                   {"note", text_or_null(p.note)},
                   {"fx_currency", text_or_null(p.fx_currency)},
                   {"fx_amount", p.fx_amount ? money_json(*p.fx_amount) : nlohmann::json(nullptr)},
                   {"exchange_result", money_json(p.exchange_result)}});
  return Reply::json(out);
}

// Daily sales, days remaining and the recommended quantity are decimal texts, parsed so that they
// go out as JSON numbers with the same digits; the parse throws on text that is no valid JSON,
// such as an empty one. Quantity on hand stays a string. Days remaining and preferred supplier are
// null when the row has none.
nlohmann::json forecast_json(const ForecastRow& f) {
  return {{"store_id", std::to_string(f.store_id)},
          {"variant_id", std::to_string(f.variant_id)},
          {"label", f.label},
          {"quantity_on_hand", f.on_hand.to_string()},
          {"daily_sales", nlohmann::json::parse(f.daily_sales)},
          {"days_remaining", f.days_remaining ? nlohmann::json::parse(*f.days_remaining) : nlohmann::json(nullptr)},
          {"recommended_quantity", nlohmann::json::parse(f.recommended.to_string())},
          {"unit_cost", money_json(f.unit_cost)},
          {"preferred_supplier_id", f.preferred_supplier_id ? nlohmann::json(std::to_string(*f.preferred_supplier_id))
                                                            : nlohmann::json(nullptr)}};
}

Result<Reply> list_forecast(Request& req) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& f : forecast(req.db())) out.push_back(forecast_json(f));
  return Reply::json(out);
}

// `made` holds order ids and forecast rows. Each order is loaded in full for the reply, and the
// unassigned rows take the same shape as in `list_forecast`, so a client can read both alike.
Result<Reply> reorder(Request& req) {
  auto made = auto_reorder(req.db(), req.body, req.user_id());
  if (!made) return made.error();
  nlohmann::json orders_out = nlohmann::json::array(), unassigned = nlohmann::json::array();
  for (const auto id : made->orders) orders_out.push_back(order_json(*load_order(req.db(), id)));
  for (const auto& f : made->unassigned) unassigned.push_back(forecast_json(f));
  return Reply::json({{"orders", orders_out}, {"unassigned", unassigned}});
}

// The document builders give no bytes when there is nothing to print, whatever the reason, so
// `missing` has to cover every case at once, as in "introuvable ou annulé". The bytes are moved
// into the reply to spare a copy of the whole PDF.
Result<Reply> pdf_reply(std::optional<std::string> bytes, const char* missing) {
  if (!bytes) return Error::not_found(missing);
  return Reply::file(std::move(*bytes), "application/pdf");
}

Result<Reply> order_pdf(Request& req) {
  auto id = path_id(req, "Commande introuvable.");
  if (!id) return id.error();
  return pdf_reply(purchase_order_pdf(req.db(), id.value()), "Bon de commande introuvable ou annulé.");
}

// Only a malformed id gets the message about the order; whenever the builder returns nothing, the
// answer is that there is no reception.
Result<Reply> receipt_pdf(Request& req) {
  auto id = path_id(req, "Commande introuvable.");
  if (!id) return id.error();
  return pdf_reply(receipt_voucher_pdf(req.db(), id.value()), "Aucune réception pour cette commande.");
}

Result<Reply> statement(Request& req) {
  auto id = path_id(req, "Fournisseur introuvable.");
  if (!id) return id.error();
  return pdf_reply(statement_pdf(req.db(), id.value()), "Fournisseur introuvable.");
}

Result<Reply> acknowledgment(Request& req) {
  auto id = path_id(req, "Facture introuvable.");
  if (!id) return id.error();
  return pdf_reply(debt_acknowledgment_pdf(req.db(), id.value()), "Facture introuvable ou annulée.");
}

Result<Reply> voucher(Request& req) {
  auto id = path_id(req, "Règlement introuvable.");
  if (!id) return id.error();
  return pdf_reply(payment_voucher_pdf(req.db(), id.value()), "Règlement introuvable.");
}

}  // namespace

// Every route asks for a manager or above; GET routes run in Read mode and the others in Write, so
// a handler that starts to write must change mode too. GET `/suppliers/invoices`, `/orders`,
// `/payments` and `/forecast` have the same shape as GET `/suppliers/{id}` and stand ahead of it:
// matched there, the word "forecast" would be taken for an id.
std::vector<http::Route> routes() {
  const auto manager = Access::at_least(Role::Manager);
  return {
      {Method::Get, "/api/v1/suppliers", list, manager, Mode::Read},
      {Method::Post, "/api/v1/suppliers", create, manager, Mode::Write},
      {Method::Post, "/api/v1/suppliers/assign-codes", codes, manager, Mode::Write},
      {Method::Get, "/api/v1/suppliers/invoices", list_invoices, manager, Mode::Read},
      {Method::Post, "/api/v1/suppliers/invoices/{id}/cancel", cancel_invoice_route, manager, Mode::Write},
      {Method::Get, "/api/v1/suppliers/orders", list_orders, manager, Mode::Read},
      {Method::Get, "/api/v1/suppliers/payments", list_payments, manager, Mode::Read},
      {Method::Get, "/api/v1/suppliers/forecast", list_forecast, manager, Mode::Read},
      {Method::Get, "/api/v1/suppliers/orders/{id}/purchase-order.pdf", order_pdf, manager, Mode::Read},
      {Method::Get, "/api/v1/suppliers/orders/{id}/receipt-voucher.pdf", receipt_pdf, manager, Mode::Read},
      {Method::Get, "/api/v1/suppliers/{id}/statement.pdf", statement, manager, Mode::Read},
      {Method::Get, "/api/v1/suppliers/invoices/{id}/debt-acknowledgment.pdf", acknowledgment, manager, Mode::Read},
      {Method::Get, "/api/v1/suppliers/payments/{id}/voucher.pdf", voucher, manager, Mode::Read},
      {Method::Post, "/api/v1/suppliers/auto-reorder", reorder, manager, Mode::Write},
      {Method::Post, "/api/v1/suppliers/{id}/payments", pay, manager, Mode::Write},
      {Method::Post, "/api/v1/suppliers/orders", new_order, manager, Mode::Write},
      {Method::Patch, "/api/v1/suppliers/orders/{id}", patch_order, manager, Mode::Write},
      {Method::Post, "/api/v1/suppliers/orders/{id}/send", send, manager, Mode::Write},
      {Method::Post, "/api/v1/suppliers/orders/{id}/cancel", cancel, manager, Mode::Write},
      {Method::Post, "/api/v1/suppliers/orders/{id}/receive", receive, manager, Mode::Write},
      {Method::Get, "/api/v1/suppliers/{id}", show, manager, Mode::Read},
      {Method::Patch, "/api/v1/suppliers/{id}", patch, manager, Mode::Write},
      {Method::Post, "/api/v1/suppliers/{id}/opening-balance", opening, manager, Mode::Write},
      {Method::Get, "/api/v1/suppliers/{id}/ledger", supplier_ledger, manager, Mode::Read},
      {Method::Post, "/api/v1/suppliers/{id}/invoices", new_invoice, manager, Mode::Write},
  };
}

}  // namespace zelko::suppliers
