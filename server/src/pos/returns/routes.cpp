/*
 * Turns HTTP requests for refunds, returns, exchanges and credit note PDFs into calls on the
 * returns service, and its results into JSON or a file. The write handlers check the body's shape,
 * find the sale through path_paid_sale, then pass a typed input and the caller to the service,
 * which works out amounts, stock and points. Returned lines are gathered by sale line id, and the
 * service's quantity check counts on that.
 */
#include "pos/returns/routes.hpp"

#include "http/body.hpp"
#include "pos/documents.hpp"
#include "pos/handlers.hpp"
#include "pos/returns/records.hpp"
#include "pos/returns/service.hpp"

namespace zelko::pos::returns {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;
using nlohmann::json;

// {sale_item_id, quantity} lines, each quantity above 0; the same line twice adds up.
Result<ReturnAsk> read_return_lines(const json& lines, const char* field) {
  if (!lines.is_array() || lines.empty()) return field_error(field, "Indiquez au moins une quantité à retourner.");
  ReturnAsk asked;
  for (const auto& line : lines) {
    if (!line.is_object()) return field_error(field, "Ligne de retour invalide.");
    const auto id = http::id_field(line, "sale_item_id");
    if (!id) return field_error(field, "Ligne de retour invalide.");
    if (!line.contains("quantity")) return field_error(field, "Quantité retournée manquante.");
    auto q =
        http::quantity_value(line["quantity"], "Quantité retournée invalide : un nombre avec au plus 3 décimales.");
    if (!q) return field_error(field, q.error().message);
    if (q->milli() <= 0) return field_error(field, "La quantité retournée doit être supérieure à 0.");
    // A line id seen for the first time starts from a quantity of 0. Asking for 1 and then 2 of
    // the same line gives one entry of 3, so the service compares the whole request with what is
    // left, not each part alone.
    auto sum = asked[*id].plus(q.value());
    if (!sum) return field_error(field, sum.error().message);
    asked[*id] = sum.value();
  }
  return asked;
}

// A missing or blank reason becomes null rather than empty text, and a long one is cut at 500
// instead of being refused.
std::optional<std::string> reason_of(const json& body) {
  auto r = http::trimmed_field(body, "reason");
  if (!r || r->empty()) return std::nullopt;
  return http::cut(*r, 500);
}

// An id that cannot be parsed gets the same answer as an unknown sale. The service repeats the
// paid check itself, so it does not depend on this one.
Result<SaleRow> path_paid_sale(Request& req) {
  const auto id = http::parse_id(req.param("id"));
  if (!id) return Error::not_found("Vente introuvable.");
  return paid_sale(req.db(), *id);
}

Result<Reply> refund(Request& req) {
  // A refund needs no input, so an absent body is accepted; a body of another JSON type, such as a
  // list, is refused.
  if (!req.body.is_null() && !req.body.is_object())
    return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  auto sale = path_paid_sale(req);
  if (!sale) return sale.error();
  const auto reason = reason_of(req.body.is_object() ? req.body : json::object());
  return sale_reply(req, refund_sale(req.db(), sale->id, reason, caller(req)));
}

Result<Reply> add_return(Request& req) {
  if (auto s = require_object(req); !s) return s.error();
  auto sale = path_paid_sale(req);
  if (!sale) return sale.error();
  ReturnInput input;
  // Leaving the mode out asks for a credit note that the customer can spend later; an unknown word
  // is refused rather than treated as that default.
  const auto mode = http::text_field(req.body, "refund_mode").value_or("none");
  if (mode == "none")
    input.mode = RefundMode::None;
  else if (mode == "cash")
    input.mode = RefundMode::Cash;
  else if (mode == "account_credit")
    input.mode = RefundMode::AccountCredit;
  else
    return field_error("refund_mode", "Traitement du retour inconnu.");
  // An account sent with another mode is ignored. A cash return without one is refused by
  // return_goods.
  if (input.mode == RefundMode::Cash) input.account_id = http::id_field(req.body, "account_id");
  auto lines = read_return_lines(req.body.value("lines", json()), "lines");
  if (!lines) return lines.error();
  input.lines = lines.value();
  input.reason = reason_of(req.body);
  auto done = return_goods(req.db(), sale->id, input, caller(req));
  if (!done) return done.error();
  return Reply::json({{"id", std::to_string(done->return_id)},
                      {"credit_note_number", done->credit_note_number},
                      {"total_amount", done->value.to_string()}},
                     201);
}

Result<Reply> credit_note_pdf_route(Request& req) {
  const auto id = http::parse_id(req.param("returnId"));
  // A malformed id skips the query and ends in the same 404 as an unknown return.
  const auto found = id ? load_return(req.db(), *id) : std::nullopt;
  if (!found) return Error::not_found("Retour introuvable.");
  CreditNoteDoc doc;
  doc.number = found->credit_note_number;
  doc.total = found->total;
  doc.reason = found->reason;
  doc.refund_mode = found->refund_mode;
  doc.created_at = found->created_at;
  for (const auto& l : found->lines) doc.lines.push_back({l.label, l.quantity, l.unit_price});
  // The sale is loaded without the paid check, so the note can still be printed after the sale has
  // been refunded.
  auto sale = load_sale(req.db(), found->sale_id);
  if (!sale) return sale.error();
  auto reply = Reply::file(credit_note_pdf(req.db(), sale.value(), doc), "application/pdf");
  reply.headers.emplace_back("Content-Disposition", "inline; filename=\"avoir-" + doc.number + ".pdf\"");
  return reply;
}

Result<Reply> exchange(Request& req) {
  if (auto s = require_object(req); !s) return s.error();
  auto sale = path_paid_sale(req);
  if (!sale) return sale.error();
  // The service tests this too; here it answers before the lines are read.
  if (!sale->customer_id) return Error::invalid("Un échange demande une vente rattachée à un client.");
  ExchangeInput input;
  auto lines = read_return_lines(req.body.value("return_lines", json()), "return_lines");
  if (!lines) return lines.error();
  input.returned = lines.value();
  // value() returns a temporary, which the const reference keeps alive until the end of the
  // function.
  const auto& wanted = req.body.value("new_items", json());
  if (!wanted.is_array() || wanted.empty()) return field_error("new_items", "Ajoutez au moins un article emporté.");
  for (const auto& w : wanted) {
    if (!w.is_object()) return field_error("new_items", "Article emporté invalide.");
    const auto v = http::id_field(w, "variant_id");
    if (!v) return field_error("new_items", "Article emporté invalide.");
    auto q = http::quantity_value(w.value("quantity", json()), "La quantité emportée doit être supérieure à 0.");
    if (!q) return field_error("new_items", q.error().message);
    if (q->milli() <= 0) return field_error("new_items", "La quantité emportée doit être supérieure à 0.");
    // Unlike returned lines, the same variant given twice stays two entries, and each becomes its
    // own call to add_priced_line.
    input.taken.push_back({*v, q.value()});
  }
  input.reason = reason_of(req.body);
  // This is the service's function, not the handler of the same name.
  auto done = pos::exchange(req.db(), sale->id, input, caller(req));
  if (!done) return done.error();
  // Ids and amounts go out as text. net_due is what remains to pay on the new sale once the credit
  // is counted.
  return Reply::json({{"credit_note",
                       {{"id", std::to_string(done->credit.credit_note_id)},
                        {"credit_note_number", done->credit.credit_note_number},
                        {"total_amount", done->credit.value.to_string()}}},
                      {"net_due", done->net_due.to_string()},
                      {"return_id", std::to_string(done->credit.return_id)},
                      {"sale", {{"id", std::to_string(done->sale.id)}}}},
                     201);
}

}  // namespace

// Each route needs at least the cashier role; only the PDF is served in read mode.
std::vector<http::Route> routes() {
  const auto cashier = Access::at_least(Role::Cashier);
  return {
      {Method::Post, "/api/v1/pos/sales/{id}/refund", refund, cashier, Mode::Write},
      {Method::Post, "/api/v1/pos/sales/{id}/returns", add_return, cashier, Mode::Write},
      {Method::Get, "/api/v1/pos/returns/{returnId}/credit-note.pdf", credit_note_pdf_route, cashier, Mode::Read},
      {Method::Post, "/api/v1/pos/sales/{id}/exchange", exchange, cashier, Mode::Write},
  };
}

}  // namespace zelko::pos::returns
