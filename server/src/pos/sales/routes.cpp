/*
 * Serves the HTTP calls on a sale: opening, listing, reading, discount, customer, cancelling,
 * handover, receipt and invoice. A handler checks the request, finds the sale from the path where
 * there is one, and passes checked values to the domain functions, returning the first error it
 * meets. Calls that change a sale answer through sale_reply, so the client gets the same kind of
 * reply from each. The table at the end binds handlers to paths, roles and modes.
 */
#include "pos/sales/routes.hpp"

#include "http/body.hpp"
#include "pos/documents.hpp"
#include "pos/handlers.hpp"
#include "pos/sales/service.hpp"
#include "verify/records.hpp"

#include <algorithm>
#include <map>

namespace zelko::pos::sales {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;
using nlohmann::json;

// The store is required, while a missing channel falls back to "pos_cashier". Success answers 201
// as a sale is created.
Result<Reply> create_sale(Request& req) {
  if (auto s = require_object(req); !s) return s.error();
  const auto store = http::id_field(req.body, "store_id");
  if (!store) return field_error("store_id", "Choisissez le magasin de la vente.");
  const auto channel = http::text_field(req.body, "channel").value_or("pos_cashier");
  return sale_reply(req, open_sale(req.db(), *store, channel, caller(req)), 201);
}

// The Result of path_sale goes to sale_reply unopened, so a failed lookup needs no check here.
Result<Reply> get_sale(Request& req) { return sale_reply(req, path_sale(req)); }

// Tests the shape YYYY-MM-DD. The length comes first because the indexes 4 and 7 rely on it.
bool is_iso_date(const std::string& d) {
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
  for (std::size_t i = 0; i < d.size(); ++i)
    if (i != 4 && i != 7 && (d[i] < '0' || d[i] > '9')) return false;
  return true;
}

// Each filter is optional, and one left out keeps the default of SaleQuery. A malformed one
// refuses the call instead of being ignored, so a typing error cannot widen the list.
Result<Reply> list_sales(Request& req) {
  SaleQuery query;
  if (auto l = req.query("limit")) {
    auto n = http::parse_id(*l);
    if (!n) return Error::bad_input("Paramètre « limit » invalide.");
    // A larger request is cut down, not refused: limit=5000 reads 1000.
    query.limit = std::min<std::int64_t>(*n, 1000);
  }
  // An empty parameter, as in "store_id=", counts as absent. This holds for the status and the
  // dates too, but not for the limit above.
  if (auto s = req.query("store_id"); s && !s->empty()) {
    query.store_id = http::parse_id(*s);
    if (!query.store_id) return Error::bad_input("Magasin invalide.");
  }
  if (auto s = req.query("status"); s && !s->empty()) query.status = *s;
  if (auto d = req.query("date_from"); d && !d->empty()) {
    if (!is_iso_date(*d)) return Error::bad_input("Date de début invalide (AAAA-MM-JJ).");
    query.date_from = *d;
  }
  if (auto d = req.query("date_to"); d && !d->empty()) {
    if (!is_iso_date(*d)) return Error::bad_input("Date de fin invalide (AAAA-MM-JJ).");
    query.date_to = *d;
  }
  return Reply::json_text(sales_json_text(req.db(), find_sales(req.db(), query)));
}

Result<Reply> set_discount(Request& req) {
  if (auto s = require_object(req); !s) return s.error();
  // The right is checked before the sale is looked up, so a caller without it gets the same
  // refusal whatever the id. It comes on top of the role set in the route table.
  if (!has_permission(req, "pos.discount")) return Error::forbidden("Vous n'avez pas le droit d'accorder une remise.");
  auto sale = open_path_sale(req);
  if (!sale) return sale.error();
  auto amount = money_field(req.body, "amount", "Indiquez le montant de la remise.");
  if (!amount) return amount.error();
  // The pos:: prefix names the domain function; this handler bears the same name.
  return sale_reply(req, pos::set_discount(req.db(), sale->id, amount.value()));
}

Result<Reply> set_customer(Request& req) {
  if (auto s = require_object(req); !s) return s.error();
  auto sale = open_path_sale(req);
  if (!sale) return sale.error();
  auto customer = optional_id(req.body, "customer_id", "Client invalide.");
  if (!customer) return customer.error();
  return sale_reply(req, pos::set_customer(req.db(), sale->id, customer.value()));
}

Result<Reply> cancel(Request& req) {
  auto sale = path_sale(req);
  if (!sale) return sale.error();
  return sale_reply(req, cancel_sale(req.db(), sale->id));
}

// Reads every line into a map before hand_over is called, so one bad line refuses the whole
// request with nothing handed over.
Result<Reply> handover(Request& req) {
  if (auto s = require_object(req); !s) return s.error();
  auto sale = path_sale(req);
  if (!sale) return sale.error();
  // Asked before the lines are read, so a sale that cannot be handed over is refused for that
  // reason even when the body is wrong too.
  if (auto s = may_hand_over(sale.value()); !s) return s.error();
  if (!req.body.contains("lines") || !req.body["lines"].is_array() || req.body["lines"].empty())
    return field_error("lines", "Indiquez les articles remis.");
  std::map<std::int64_t, Quantity> handed;
  for (const auto& line : req.body["lines"]) {
    if (!line.is_object()) return field_error("lines", "Ligne de remise invalide.");
    const auto id = http::id_field(line, "sale_item_id");
    if (!id) return field_error("lines", "Ligne de remise invalide.");
    if (!line.contains("quantity")) return field_error("lines", "Quantité remise manquante.");
    auto q = http::quantity_value(line["quantity"], "Quantité remise invalide.");
    if (!q) return field_error("lines", q.error().message);
    // A quantity of 0 is accepted; only negative ones are refused.
    if (q->is_negative()) return field_error("lines", "Quantité remise invalide.");
    // Lines naming the same item add up: item 7 sent with 1 and then 2 is handed over as 3. The
    // sum is checked because it may not fit a Quantity.
    auto sum = handed[*id].plus(q.value());
    if (!sum) return field_error("lines", sum.error().message);
    handed[*id] = sum.value();
  }
  return sale_reply(req, hand_over(req.db(), sale->id, handed, caller(req)));
}

Result<Reply> receipt(Request& req) {
  auto sale = path_sale(req);
  if (!sale) return sale.error();
  return Reply::json(receipt_json(req.db(), sale.value()));
}

Result<Reply> invoice(Request& req) {
  auto sale = path_sale(req);
  if (!sale) return sale.error();
  // Refunded sales keep their invoice, since they were paid before. Any other status is answered
  // with a conflict.
  if (sale->status != SaleStatus::Paid && sale->status != SaleStatus::Refunded)
    return Error::conflict("La facture n'existe qu'une fois la vente encaissée.");
  InvoiceLayout layout;
  // Without a token the layout keeps its default verification_url, and the invoice is still made.
  if (const auto token = verification_token(req.db(), sale->id))
    layout.verification_url = verify::address_base(req.db(), req.header("Host")) + "/v/" + *token;
  auto reply = Reply::file(invoice_pdf(req.db(), sale.value(), layout), "application/pdf");
  // The file name takes the invoice number, else the receipt number, else the id: sale 42 with
  // neither gives "facture-42.pdf". "inline" lets the browser show the PDF instead of saving it.
  const auto name = sale->invoice_number.value_or(sale->receipt_number.value_or(std::to_string(sale->id)));
  reply.headers.emplace_back("Content-Disposition", "inline; filename=\"facture-" + name + ".pdf\"");
  return reply;
}

}  // namespace

// Every route asks for at least the Agent role. The GET routes run in Read mode, so their handlers
// must not write; a handler that starts changing data needs Mode::Write here.
std::vector<http::Route> routes() {
  const auto seller = Access::at_least(Role::Agent);
  return {
      {Method::Post, "/api/v1/pos/sales", create_sale, seller, Mode::Write},
      {Method::Get, "/api/v1/pos/sales", list_sales, seller, Mode::Read},
      {Method::Get, "/api/v1/pos/sales/{id}", get_sale, seller, Mode::Read},
      {Method::Patch, "/api/v1/pos/sales/{id}/discount", set_discount, seller, Mode::Write},
      {Method::Patch, "/api/v1/pos/sales/{id}/customer", set_customer, seller, Mode::Write},
      {Method::Post, "/api/v1/pos/sales/{id}/cancel", cancel, seller, Mode::Write},
      {Method::Post, "/api/v1/pos/sales/{id}/handover", handover, seller, Mode::Write},
      {Method::Get, "/api/v1/pos/sales/{id}/receipt", receipt, seller, Mode::Read},
      {Method::Get, "/api/v1/pos/sales/{id}/invoice.pdf", invoice, seller, Mode::Read},
  };
}

}  // namespace zelko::pos::sales
