/*
 * Serves the invoicing pages over HTTP: listing, creating, editing, converting and cancelling
 * documents, recording deliveries, and producing PDFs and price quotes. A handler checks the shape
 * of the body, resolves the {id} of the path to a document, reads the input into a typed value,
 * then calls the service, and the first error ends the request. Business rules stay in the
 * service; what is decided here is the input format, the reply and the approval of discounts. The
 * table at the end ties each handler to its path, role and database mode.
 */
#include "invoicing/routes.hpp"

#include "core/clock.hpp"
#include "distribution/service.hpp"
#include "http/body.hpp"
#include "invoicing/service.hpp"
#include "pos/handlers.hpp"
#include "pos/items/approval.hpp"
#include "pos/items/records.hpp"
#include "verify/records.hpp"

namespace zelko::invoicing {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

// A discount from someone without the discount right needs a manager's PIN, checked as the register
// checks it: hashes compared before the write transaction, wrong PINs throttled per caller.
Status approve_discount(Request& req, std::optional<pos::SaleId> edited, const std::optional<DiscountInput>& d) {
  // Without a discount, or with the right to give one, no PIN is asked and the database is not
  // read for it.
  if (!d || pos::has_permission(req, "pos.discount")) return ok_status();
  // `edited` is empty for a new document and holds the document's id for a change.
  const bool needed = req.read([&](db::Connection& db) { return discount_needs_pin(db, edited, *d); });
  if (!needed) return ok_status();
  if (!d->manager_pin) return Error::forbidden("PIN gérant requis pour cette remise.");
  // Wrong PINs are counted per caller, not per manager; requests without a known caller share the
  // key of 0.
  const auto key = auth::Throttle::key("manager-pin:", std::to_string(pos::caller(req).value_or(0)));
  auto& throttle = pos::items::manager_pin_throttle();
  // Tested before the PIN is compared, so a blocked caller is turned away even with the right one.
  if (throttle.blocked(key)) return Error::throttled(pos::items::kTooManyPins);
  auto found = pos::items::manager_with_pin(req, *d->manager_pin);
  if (!found) return found.error();
  // The match was made ahead of the write transaction, so it is confirmed through req.db() in case
  // the manager changed meanwhile. Only a PIN that matches nobody, or fails this second look,
  // counts against the caller; an error of the lookup itself does not.
  if (!found.value() || !pos::is_manager_with_pin(req.db(), *found.value())) {
    throttle.record(key);
    return Error::forbidden("PIN gérant invalide.");
  }
  return ok_status();
}

Result<Reply> list(Request& req) {
  return Reply::json(documents_json(req.db(), verify::address_base(req.db(), req.header("Host"))));
}

// The discount is approved before create_document writes anything, so a refused PIN leaves no
// document behind.
Result<Reply> create(Request& req) {
  if (auto s = pos::require_object(req); !s) return s.error();
  auto input = read_document(req.body, true);
  if (!input) return input.error();
  if (auto s = approve_discount(req, std::nullopt, input->discount); !s) return s.error();
  auto id = create_document(req.db(), input.value(), pos::caller(req));
  if (!id) return id.error();
  return Reply::json({{"id", std::to_string(id.value())}}, 201);
}

Result<Reply> patch(Request& req) {
  if (auto s = pos::require_object(req); !s) return s.error();
  const auto id_text = req.param("id");
  // Looked up with req.read, unlike in the other handlers, because the PIN must be compared before
  // req.db() starts the write transaction.
  auto known = req.read([&](db::Connection& db) { return find_document(db, id_text); });
  if (!known) return known.error();
  auto input = read_document(req.body, false);
  if (!input) return input.error();
  if (auto s = approve_discount(req, known->id, input->discount); !s) return s.error();
  if (auto s = update_proforma(req.db(), known->id, input.value()); !s) return s.error();
  return Reply::json({{"id", std::to_string(known->id)}});
}

// The three ids are all read before anything is written, so one bad id changes none of them.
Result<Reply> set_customer(Request& req) {
  if (auto s = pos::require_object(req); !s) return s.error();
  auto doc = find_document(req.db(), req.param("id"));
  if (!doc) return doc.error();
  std::optional<std::int64_t> ids[3];
  // Same order as the arguments of set_parties: swapping two names here would swap the parties
  // without any error.
  const char* names[3] = {"customer_id", "payer_customer_id", "project_id"};
  for (int i = 0; i < 3; ++i) {
    auto id = pos::optional_id(req.body, names[i], "Identifiant invalide.");
    if (!id) return id.error();
    ids[i] = id.value();
  }
  if (auto s = set_parties(req.db(), doc->id, ids[0], ids[1], ids[2]); !s) return s.error();
  return Reply::json({{"id", std::to_string(doc->id)}});
}

// The invoice stays on the same sale, so the reply repeats the document's id and only the invoice
// number is new.
Result<Reply> convert_document(Request& req) {
  if (auto s = pos::require_object(req); !s) return s.error();
  auto doc = find_document(req.db(), req.param("id"));
  if (!doc) return doc.error();
  auto issue = read_issue(req.body);
  if (!issue) return issue.error();
  auto number = convert(req.db(), doc->id, issue.value(), pos::caller(req));
  if (!number) return number.error();
  return Reply::json({{"id", std::to_string(doc->id)}, {"invoice_number", number.value()}});
}

// The proforma of a professional customer becomes a customer order of the distribution family.
Result<Reply> to_order(Request& req) {
  if (auto s = pos::require_object(req); !s) return s.error();
  auto doc = find_document(req.db(), req.param("id"));
  if (!doc) return doc.error();
  bool on_credit = false;
  // Absent and null both mean false. Any other type, such as the text "true", is refused rather
  // than guessed.
  if (req.body.contains("on_credit") && !req.body["on_credit"].is_null()) {
    if (!req.body["on_credit"].is_boolean())
      return Error::bad_input("Ce champ doit valoir true ou false.")
          .field("on_credit", "Ce champ doit valoir true ou false.");
    on_credit = req.body["on_credit"].get<bool>();
  }
  auto id = distribution::order_from_proforma(req.db(), doc->id, on_credit, pos::caller(req), iso_utc(now_seconds()));
  if (!id) return id.error();
  // This is the id of the new order, not of the proforma named in the path.
  return Reply::json({{"id", std::to_string(id.value())}});
}

// A DELETE carries no input here, so no body is required.
Result<Reply> cancel(Request& req) {
  auto doc = find_document(req.db(), req.param("id"));
  if (!doc) return doc.error();
  if (auto s = cancel_proforma(req.db(), doc->id); !s) return s.error();
  return Reply::no_content();
}

Result<Reply> introducer(Request& req) {
  if (auto s = pos::require_object(req); !s) return s.error();
  auto doc = find_document(req.db(), req.param("id"));
  if (!doc) return doc.error();
  auto input = read_introducer(req.body);
  if (!input) return input.error();
  if (auto s = set_introducer(req.db(), doc->id, input.value()); !s) return s.error();
  return Reply::no_content();
}

// What was handed over is read from the body in full before hand_over records it.
Result<Reply> delivered(Request& req) {
  if (auto s = pos::require_object(req); !s) return s.error();
  auto doc = find_document(req.db(), req.param("id"));
  if (!doc) return doc.error();
  auto input = read_hand_over(req.body);
  if (!input) return input.error();
  if (auto s = hand_over(req.db(), doc->id, input.value(), pos::caller(req)); !s) return s.error();
  return Reply::no_content();
}

// Shared by both PDF routes: `invoice` chooses the document drawn and the name of the file.
Result<Reply> pdf(Request& req, bool invoice) {
  auto doc = find_document(req.db(), req.param("id"));
  if (!doc) return doc.error();
  auto bytes = document_pdf(req.db(), doc->id, invoice, verify::address_base(req.db(), req.header("Host")));
  if (!bytes) return bytes.error();
  auto reply = Reply::file(std::move(bytes.value()), "application/pdf");
  // The name is built from the numeric id rather than the path's text, so nothing typed by the
  // client enters the header. Document 42 gives facture-42.pdf or proforma-42.pdf, and "inline"
  // lets the browser show it instead of saving it.
  reply.headers.emplace_back(
      "Content-Disposition",
      std::string("inline; filename=\"") + (invoice ? "facture-" : "proforma-") + std::to_string(doc->id) + ".pdf\"");
  return reply;
}
Result<Reply> proforma_pdf(Request& req) { return pdf(req, false); }
Result<Reply> invoice_pdf(Request& req) { return pdf(req, true); }

// Computes a price without storing anything. Zero and negative quantities are refused before the
// price is looked up.
Result<Reply> quote(Request& req) {
  const auto variant = http::parse_id(req.query("variant_id").value_or(""));
  if (!variant) return Error::not_found("Article introuvable.");
  const auto quantity = Quantity::parse(req.query("quantity").value_or(""));
  if (!quantity || *quantity <= Quantity())
    return Error::bad_input("Quantité invalide : un nombre supérieur à 0.").field("quantity", "Quantité invalide.");
  // Retail is the default, but an unknown mode is an error, so that a typing mistake does not
  // return a retail price as if it were wholesale.
  const auto mode = req.query("pricing_mode").value_or("retail");
  if (mode != "retail" && mode != "wholesale")
    return Error::bad_input("Tarif inconnu : « retail » ou « wholesale ».").field("pricing_mode", "Inconnu.");
  auto price = invoicing::price_quote(req.db(), *variant, *quantity, mode == "wholesale");
  if (!price) return price.error();
  return Reply::json({{"unit_price", price->to_string()}});
}

}  // namespace

// The name in braces must stay "id", which the handlers ask for. Handlers that change data are
// declared with Mode::Write and the others with Mode::Read.
std::vector<http::Route> routes() {
  // The role opens the route but does not settle discounts: approve_discount looks at the separate
  // pos.discount permission.
  const auto manager = Access::at_least(Role::Manager);
  return {
      {Method::Get, "/api/v1/invoicing/documents", list, manager, Mode::Read},
      {Method::Post, "/api/v1/invoicing/documents", create, manager, Mode::Write},
      {Method::Patch, "/api/v1/invoicing/documents/{id}", patch, manager, Mode::Write},
      {Method::Delete, "/api/v1/invoicing/documents/{id}", cancel, manager, Mode::Write},
      {Method::Post, "/api/v1/invoicing/documents/{id}/customer", set_customer, manager, Mode::Write},
      {Method::Post, "/api/v1/invoicing/documents/{id}/convert", convert_document, manager, Mode::Write},
      {Method::Post, "/api/v1/invoicing/documents/{id}/introducer", introducer, manager, Mode::Write},
      {Method::Post, "/api/v1/invoicing/documents/{id}/delivered", delivered, manager, Mode::Write},
      {Method::Post, "/api/v1/invoicing/documents/{id}/to-order", to_order, manager, Mode::Write},
      {Method::Get, "/api/v1/invoicing/documents/{id}/proforma.pdf", proforma_pdf, manager, Mode::Read},
      {Method::Get, "/api/v1/invoicing/documents/{id}/invoice.pdf", invoice_pdf, manager, Mode::Read},
      {Method::Get, "/api/v1/pos/price-quote", quote, manager, Mode::Read},
  };
}

}  // namespace zelko::invoicing
