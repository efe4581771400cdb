/*
 * Undoes or changes a sale once it is paid, and carries web-shop orders from open to delivered or
 * cancelled. Refund, return and exchange start from paid_sale. Return and exchange then pass their
 * checked lines to record_return, which values the goods, writes the credit note, restocks and
 * moves returned_qty. A refund gives back what earlier returns have not credited, so both paths
 * share returned_qty, delivered_qty and the totals in sale_returns. Orders start from online_order
 * instead, and take stock when they are fulfilled.
 */
#include "pos/after_sale.hpp"

#include "catalogue/pricing.hpp"
#include "http/body.hpp"
#include "pos/documents.hpp"
#include "pos/handlers.hpp"
#include "pos/records.hpp"
#include "pos/rules.hpp"

#include <algorithm>
#include <map>

namespace zelko::pos {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;
using nlohmann::json;

// Falls back to the row id when the sale has no receipt number, so a ledger label still points at
// one sale.
std::string sale_name(const SaleRow& s) { return s.receipt_number.value_or(std::to_string(s.id)); }

// A line at the catalogue's price for the sale's customer, as the register would add it.
Status add_priced_line(db::Connection& db, const SaleRow& sale, std::int64_t variant_id, Quantity quantity) {
  // The price is asked for before anything is written, so a refused price leaves no line behind
  // and its error goes back to the caller as it is.
  auto price = catalogue::price_sale_line(db, line_request(sale, variant_id, std::nullopt, quantity));
  if (!price) return price.error();
  // packaging_id is NULL, so the quantity counts the variant itself and not a pack. The sale's own
  // totals are not touched here: callers run update_totals once their last line is in.
  db::Statement(db,
                "INSERT INTO sale_items (sale_id, variant_id, packaging_id, label, quantity, unit_price,"
                " unit_display_price, floor_price, line_total, promotion_id) VALUES (?, ?, NULL, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(sale.id, variant_id, line_label(db, variant_id, std::nullopt), quantity, price->unit_price,
                price->list_price, price->floor_price, price->line_total, price->promotion_id)
      .run();
  return ok_status();
}

// Goods come back into the sale's store.
void stock_back(db::Connection& db, const SaleRow& sale, std::int64_t variant_id, Quantity units,
                std::optional<std::int64_t> user, const std::string& now) {
  // Goods that were never handed over give 0 units, and then neither the level nor a movement is
  // written.
  if (units.milli() <= 0) return;
  // The upsert adds to the level, and creates the row when the store has none yet for this
  // variant. The movement below records the same units, so the two have to be written together.
  db::Statement(db,
                "INSERT INTO stock_levels (store_id, variant_id, quantity) VALUES (?, ?, ?)"
                " ON CONFLICT (store_id, variant_id) DO UPDATE SET quantity = quantity + excluded.quantity")
      .bind_all(sale.store_id, variant_id, units.milli())
      .run();
  db::Statement(db,
                "INSERT INTO stock_movements (store_id, variant_id, kind, quantity, reference, user_id, created_at)"
                " VALUES (?, ?, 'return', ?, ?, ?, ?)")
      .bind_all(sale.store_id, variant_id, units.milli(), std::to_string(sale.id), user, now)
      .run();
}

void credit_customer_account(db::Connection& db, std::int64_t customer_id, Money amount, std::int64_t sale_id,
                             const std::string& now) {
  if (amount.is_zero()) return;
  db::Statement(db, "INSERT INTO customer_credit_entries (customer_id, amount, sale_id, created_at) VALUES (?, ?, ?, ?)")
      .bind_all(customer_id, -amount, sale_id, now)
      .run();
  db::Statement(db, "UPDATE customers SET credit_balance = credit_balance - ? WHERE id = ?")
      .bind_all(amount, customer_id)
      .run();
}

// What the returns of a sale have credited so far.
Money credited_by_returns(db::Connection& db, std::int64_t sale_id) {
  // SUM over no rows is NULL, hence the COALESCE. The aggregate gives one row even for a sale
  // without returns, so the step needs no test.
  db::Statement q(db, "SELECT COALESCE(SUM(total_amount), 0) FROM sale_returns WHERE sale_id = ?");
  q.bind(1, sale_id);
  q.step();
  return Money::from_cents(q.get_int(0));
}

// The sale's discount spread over what comes back: the value of everything returned so far, at the share
// of the total in the subtotal, less what earlier returns credited. A return of the whole sale credits
// exactly its total, whatever the rounding of the parts.
Money discounted_value(Money gross_all_returned, const SaleRow& sale, Money already) {
  // Without a discount the gross value stands as it is. The test on the subtotal also keeps the
  // division below from dividing by 0.
  Money net = gross_all_returned;
  if (sale.subtotal.cents() > 0 && sale.total != sale.subtotal) {
    // The product of two amounts in cents can exceed 64 bits, so it is formed on 128 and narrowed
    // after the division.
    __extension__ typedef __int128 wide;
    const wide p = static_cast<wide>(gross_all_returned.cents()) * sale.total.cents();
    // Adding half the divisor rounds to the nearest cent. With a subtotal of 100.00 and a total of
    // 90.00, a first return of 33.33 gives 2999.7, so 30.00. When the rest comes back, the gross
    // is 100.00, the net 90.00, and 90.00 - 30.00 = 60.00 is credited: the two returns add up to
    // the total.
    net = Money::from_cents(static_cast<std::int64_t>((p + sale.subtotal.cents() / 2) / sale.subtotal.cents()));
  }
  // Floored at 0, which also keeps to the CHECK on sale_returns.total_amount.
  const Money credit = net - already;
  return credit.is_negative() ? Money() : credit;
}

// A line of the sale with the quantity coming back now, not counting what earlier returns took.
// The item is a copy made before record_return writes, so its counters are read again there.
struct ReturnLine {
  ItemRow item;
  Quantity quantity;
};

// Reads {sale_item_id, quantity} lines: each quantity above 0 and, summed with what earlier returns took
// back, at most what was sold. The same goods are never credited twice.
Result<std::vector<ReturnLine>> read_return_lines(const json& lines, const std::vector<ItemRow>& items,
                                                  db::Connection& db, const char* field) {
  if (!lines.is_array() || lines.empty()) return field_error(field, "Indiquez au moins une quantité à retourner.");
  // Keyed by sale line, so a line sent twice is added up before it is checked. Sold 5, already
  // returned 2, then 2 and 2 asked for: 2 + 4 exceeds 5 and the request is refused, though each 2
  // alone would pass.
  std::map<std::int64_t, Quantity> asked;
  for (const auto& line : lines) {
    if (!line.is_object()) return field_error(field, "Ligne de retour invalide.");
    const auto id = http::id_field(line, "sale_item_id");
    if (!id) return field_error(field, "Ligne de retour invalide.");
    if (!line.contains("quantity")) return field_error(field, "Quantité retournée manquante.");
    auto q = Quantity::from_json(line["quantity"]);
    if (!q) return field_error(field, "Quantité retournée invalide : un nombre avec au plus 3 décimales.");
    if (q->milli() <= 0) return field_error(field, "La quantité retournée doit être supérieure à 0.");
    asked[*id] = asked[*id] + *q;
  }
  std::vector<ReturnLine> out;
  for (const auto& [id, q] : asked) {
    // Searching the items of this sale, not the whole table, is what keeps a line of another sale
    // from being returned here.
    auto it = std::find_if(items.begin(), items.end(), [line = id](const ItemRow& i) { return i.id == line; });
    if (it == items.end()) return Error::not_found("Ligne introuvable sur cette vente.");
    // The count of earlier returns is read from the table, as record_return raises it there each
    // time.
    db::Statement r(db, "SELECT returned_qty FROM sale_items WHERE id = ?");
    r.bind(1, id);
    r.step();
    const auto returned = Quantity::from_milli(r.get_int(0));
    if (returned + q > it->quantity)
      return Error::invalid("« " + it->label + " » : on ne peut pas retourner plus que ce qui reste (" +
                            quantity_json(it->quantity - returned).dump() + ").");
    out.push_back({*it, q});
  }
  return out;
}

// What record_return hands back for the reply. The value is the amount credited after the sale's
// discount, not the gross price of the goods.
struct Recorded {
  std::int64_t return_id;
  std::int64_t credit_note_id;
  std::string credit_note_number;
  Money value;
};

// Records a return: the lines, the stock of the goods that had left, the credit note. `note_balance`
// false: the note is settled at once (cash or customer account) and keeps no balance to spend.
Recorded record_return(db::Connection& db, const SaleRow& sale, const std::vector<ReturnLine>& lines,
                       const std::string& mode, std::optional<std::int64_t> account_id,
                       const std::optional<std::string>& reason, std::optional<std::int64_t> user,
                       const std::string& now) {
  // Gross value of everything returned from the sale, this return included. It is worked out
  // before returned_qty is raised further down, so the new quantities are added by hand; run after
  // that update, they would count twice.
  Money gross_all;
  {
    db::Statement q(db, "SELECT returned_qty, unit_price, id FROM sale_items WHERE sale_id = ?");
    q.bind(1, sale.id);
    while (q.step()) {
      Quantity returned = Quantity::from_milli(q.get_int(0));
      for (const auto& l : lines)
        if (l.item.id == q.get_int(2)) returned = returned + l.quantity;
      gross_all += line_amount(Money::from_cents(q.get_int(1)), returned);
    }
  }
  // credited_by_returns must run before the INSERT INTO sale_returns below, or this return would
  // be deducted from itself.
  const Money value = discounted_value(gross_all, sale, credited_by_returns(db, sale.id));
  // With "none" the customer leaves with a note to spend, so its balance starts at the full value.
  // In the other modes the money is given back below, and a balance would give it a second time.
  const bool keeps_balance = mode == "none";
  db::Statement(db,
                "INSERT INTO credit_notes (credit_note_number, customer_id, sale_id, total_amount, balance, created_at)"
                " VALUES ('', ?, ?, ?, ?, ?)")
      .bind_all(sale.customer_id, sale.id, value, keeps_balance ? value : Money(), now)
      .run();
  // The note's number is built from its row id, which is known only after the insert, so it is
  // written by a second statement. Id 42 gives AV-000042; an id over six digits is printed in
  // full, and the buffer holds any 64-bit id.
  const auto note_id = db.last_insert_id();
  char number[32];
  std::snprintf(number, sizeof number, "AV-%06lld", static_cast<long long>(note_id));
  db::Statement(db, "UPDATE credit_notes SET credit_note_number = ? WHERE id = ?").bind_all(std::string(number), note_id).run();
  db::Statement(db,
                "INSERT INTO sale_returns (sale_id, credit_note_id, refund_mode, account_id, total_amount, reason,"
                " user_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(sale.id, note_id, mode, account_id, value, reason, user, now)
      .run();
  // Read before the loop, whose own inserts would change the last id. Every return line is
  // attached to it.
  const auto return_id = db.last_insert_id();
  for (const auto& l : lines) {
    // Both counters are read before this line's update, so they describe the state before this
    // return.
    db::Statement r(db, "SELECT returned_qty, delivered_qty FROM sale_items WHERE id = ?");
    r.bind(1, l.item.id);
    r.step();
    const auto returned = Quantity::from_milli(r.get_int(0));
    const auto delivered = Quantity::from_milli(r.get_int(1));
    // Returned goods count first against those handed over; only those come back into stock.
    Quantity out = delivered - returned;
    // Example: sold 5, handed over 3, returned 1, and 4 come back now. 3 - 1 = 2 are still out, so
    // 2 go into stock and the other 2 were never taken away. The update below then sets returned
    // to 5 and delivered to MAX(3, 5) = 5, so nothing waits to be handed over.
    if (out.is_negative()) out = Quantity();
    const Quantity back = out < l.quantity ? out : l.quantity;
    // Miscellaneous lines and lines without a variant have no stock to move, but they are still
    // credited and still get a return line.
    if (!l.item.is_misc && l.item.variant_id)
      stock_back(db, sale, *l.item.variant_id, stock_units(back, l.item.packaging_factor), user, now);
    // Keeps the quantity credited and the part restocked side by side, as they differ when some
    // goods had not been handed over.
    db::Statement(db, "INSERT INTO sale_return_lines (return_id, sale_item_id, quantity, restocked) VALUES (?, ?, ?, ?)")
        .bind_all(return_id, l.item.id, l.quantity, back)
        .run();
    // Goods returned before they were handed over are settled: they no longer wait to be handed over.
    db::Statement(db,
                  "UPDATE sale_items SET returned_qty = returned_qty + ?1,"
                  " delivered_qty = MAX(delivered_qty, returned_qty + ?1) WHERE id = ?2")
        .bind_all(l.quantity, l.item.id)
        .run();
  }
  // Money leaves the account, hence the minus sign. The entry is tied to the cash session the user
  // has open, if there is one.
  if (mode == "cash" && account_id)
    post_ledger(db, *account_id, -value, "Remboursement retour " + std::string(number), "sale_return", sale.id,
                std::nullopt, user ? open_session_of(db, *user) : std::nullopt, user, now);
  if (mode == "account_credit" && sale.customer_id) credit_customer_account(db, *sale.customer_id, value, sale.id, now);
  return {return_id, note_id, number, value};
}

// Gate shared by refund, return and exchange. A refunded sale no longer has the status "paid", so
// it can be neither refunded again nor returned against.
Result<SaleRow> paid_sale(Request& req) {
  auto sale = load_sale(req.db(), req.param("id"));
  if (!sale) return sale.error();
  if (sale->status != "paid") return Error::conflict("Seule une vente payée peut faire l'objet d'un retour ou d'un remboursement.");
  return sale;
}

// A missing or empty reason becomes NULL in the database, and a long one is cut at 500 instead of
// being refused.
std::optional<std::string> reason_of(const json& body) {
  auto r = http::trimmed_field(body, "reason");
  if (!r || r->empty()) return std::nullopt;
  return http::cut(*r, 500);
}

// ---- refund ------------------------------------------------------------------------------------

Result<Reply> refund(Request& req) {
  // The body is optional here because it carries just the reason; a null body is replaced by an
  // empty object further down.
  if (!req.body.is_null() && !req.body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  auto sale = paid_sale(req);
  if (!sale) return sale.error();
  const auto items = load_items(req.db(), sale->id);
  const Money credited = credited_by_returns(req.db(), sale->id);
  // A sale with a total of 0 passes: nothing has to be paid back, but its goods and points can
  // still be reversed.
  if (credited >= sale->total && sale->total.cents() > 0)
    return Error::conflict("Les retours ont déjà crédité toute la vente : il ne reste rien à rembourser.");
  const auto now = now_text();
  const auto user = caller(req);
  const auto session = user ? open_session_of(req.db(), *user) : std::nullopt;

  // Goods that left and have not come back yet.
  for (const auto& item : items) {
    // Returns have already restocked their share, so only delivered less returned comes back here:
    // 5 handed over and 2 returned leave 3. The difference is not negative after a return, because
    // record_return raises delivered_qty to at least returned_qty.
    if (item.is_misc || !item.variant_id) continue;
    db::Statement r(req.db(), "SELECT returned_qty FROM sale_items WHERE id = ?");
    r.bind(1, item.id);
    r.step();
    Quantity out = item.delivered - Quantity::from_milli(r.get_int(0));
    if (out.milli() > 0) stock_back(req.db(), sale.value(), *item.variant_id, stock_units(out, item.packaging_factor), user, now);
  }
  // record_return leaves loyalty alone, so the points earned are still there in full to take back.
  // The entry and the customer's counter change by the same number.
  if (sale->customer_id && sale->loyalty_points_earned > 0) {
    db::Statement(req.db(), "UPDATE customers SET loyalty_points = loyalty_points - ? WHERE id = ?")
        .bind_all(sale->loyalty_points_earned, *sale->customer_id)
        .run();
    db::Statement(req.db(), "INSERT INTO loyalty_entries (customer_id, sale_id, points, created_at) VALUES (?, ?, ?, ?)")
        .bind_all(*sale->customer_id, sale->id, -sale->loyalty_points_earned, now)
        .run();
  }
  // The money goes back the way it came, payment by payment, less what the returns already credited.
  Money left = sale->total - credited;
  db::Statement q(req.db(),
                  "SELECT id, method, amount, change_given, treasury_account_id, credit_note_id FROM sale_payments"
                  " WHERE sale_id = ? ORDER BY id");
  q.bind(1, sale->id);
  // collected is the amount tendered less the change: 50.00 given with 12.00 of change counts as
  // 38.00, so the change is not refunded too.
  struct Pay {
    std::int64_t id;
    std::string method;
    Money collected;
    std::optional<std::int64_t> account, note;
  };
  // The payments are read to the end before the loop starts writing.
  std::vector<Pay> pays;
  while (q.step())
    pays.push_back({q.get_int(0), q.get_text(1), Money::from_cents(q.get_int(2) - q.get_int(3)), q.get_optional_int(4),
                    q.get_optional_int(5)});
  const std::string label = "Remboursement vente " + sale_name(sale.value());
  for (const auto& p : pays) {
    if (left.cents() <= 0) break;
    const Money part = p.collected < left ? p.collected : left;
    left -= part;
    // Each part goes back to its source: the customer's account, the credit note that was spent,
    // or the treasury account that took the money. The note's balance is capped at its total
    // amount, so it cannot end up worth more than when it was issued.
    if (p.method == "credit" && sale->customer_id) {
      credit_customer_account(req.db(), *sale->customer_id, part, sale->id, now);
    } else if (p.method == "credit_note" && p.note) {
      db::Statement(req.db(), "UPDATE credit_notes SET balance = MIN(total_amount, balance + ?) WHERE id = ?")
          .bind_all(part, *p.note)
          .run();
    } else if (p.account) {
      post_ledger(req.db(), *p.account, -part, label, "sale_refund", sale->id, p.id, session, user, now);
    }
  }
  // Leaving "paid" is what closes the sale to paid_sale, and so to any later refund, return or
  // exchange.
  db::Statement(req.db(), "UPDATE sales SET status = 'refunded', closed_at = ?, refund_reason = ? WHERE id = ?")
      .bind_all(now, reason_of(req.body.is_object() ? req.body : json::object()), sale->id)
      .run();
  return Reply::json(sale_json(req.db(), sale->id));
}

// ---- returns -----------------------------------------------------------------------------------

Result<Reply> add_return(Request& req) {
  if (auto s = require_object(req); !s) return s.error();
  auto sale = paid_sale(req);
  if (!sale) return sale.error();
  // Without a refund_mode the customer gets a credit note with a balance. The accepted values are
  // repeated in the CHECK on sale_returns.refund_mode, so a new mode has to be added in both
  // places and handled in record_return.
  const auto mode = http::text_field(req.body, "refund_mode").value_or("none");
  if (mode != "none" && mode != "cash" && mode != "account_credit")
    return field_error("refund_mode", "Traitement du retour inconnu.");
  // Stays empty outside "cash", so an account_id sent with another mode is ignored. For cash it
  // must name an existing account, checked before record_return writes anything.
  std::optional<std::int64_t> account;
  if (mode == "cash") {
    account = http::id_field(req.body, "account_id");
    if (!account) return field_error("account_id", "Choisissez le compte de trésorerie qui rembourse.");
    db::Statement a(req.db(), "SELECT 1 FROM treasury_accounts WHERE id = ?");
    a.bind(1, *account);
    if (!a.step()) return Error::not_found("Compte de trésorerie introuvable.");
  }
  if (mode == "account_credit" && !sale->customer_id)
    return field_error("refund_mode", "Porter au compte client demande une vente rattachée à un client.");
  const auto items = load_items(req.db(), sale->id);
  // A missing "lines" key becomes a JSON null, which read_return_lines refuses as not being an
  // array.
  auto lines = read_return_lines(req.body.value("lines", json()), items, req.db(), "lines");
  if (!lines) return lines.error();
  auto done = record_return(req.db(), sale.value(), lines.value(), mode, account, reason_of(req.body), caller(req),
                            now_text());
  return Reply::json({{"id", std::to_string(done.return_id)},
                      {"credit_note_number", done.credit_note_number},
                      {"total_amount", done.value.to_string()}},
                     201);
}

Result<Reply> credit_note_pdf_route(Request& req) {
  const auto id = http::parse_id(req.param("returnId"));
  if (!id) return Error::not_found("Retour introuvable.");
  // The id in the path is the return's, not the credit note's; the join finds the note, which
  // holds the number and the total.
  db::Statement q(req.db(),
                  "SELECT r.sale_id, r.reason, r.refund_mode, n.credit_note_number, n.total_amount, r.created_at"
                  " FROM sale_returns r JOIN credit_notes n ON n.id = r.credit_note_id WHERE r.id = ?");
  q.bind(1, *id);
  if (!q.step()) return Error::not_found("Retour introuvable.");
  CreditNoteDoc doc;
  doc.number = q.get_text(3);
  doc.total = Money::from_cents(q.get_int(4));
  doc.reason = q.get_optional_text(1);
  doc.refund_mode = q.get_text(2);
  doc.created_at = q.get_text(5);
  auto sale = load_sale(req.db(), std::to_string(q.get_int(0)));
  if (!sale) return sale.error();
  // Lines show the unit price of the sale, before its discount, while the document's total is the
  // value credited. On a discounted sale the lines can therefore add up to more than the total.
  db::Statement l(req.db(),
                  "SELECT i.label, l.quantity, i.unit_price FROM sale_return_lines l JOIN sale_items i ON i.id = l.sale_item_id"
                  " WHERE l.return_id = ? ORDER BY l.id");
  l.bind(1, *id);
  while (l.step())
    doc.lines.push_back({l.get_text(0), Quantity::from_milli(l.get_int(1)), Money::from_cents(l.get_int(2))});
  auto reply = Reply::file(credit_note_pdf(req.db(), sale.value(), doc), "application/pdf");
  reply.headers.emplace_back("Content-Disposition", "inline; filename=\"avoir-" + doc.number + ".pdf\"");
  return reply;
}

// ---- exchange ----------------------------------------------------------------------------------

Result<Reply> exchange(Request& req) {
  if (auto s = require_object(req); !s) return s.error();
  auto sale = paid_sale(req);
  if (!sale) return sale.error();
  if (!sale->customer_id) return Error::invalid("Un échange demande une vente rattachée à un client.");
  const auto items = load_items(req.db(), sale->id);
  auto lines = read_return_lines(req.body.value("return_lines", json()), items, req.db(), "return_lines");
  if (!lines) return lines.error();
  // value() returns a copy; binding it to a const reference keeps that copy alive to the end of
  // the function.
  const auto& wanted = req.body.value("new_items", json());
  if (!wanted.is_array() || wanted.empty()) return field_error("new_items", "Ajoutez au moins un article emporté.");
  struct NewItem {
    std::int64_t variant;
    Quantity quantity;
  };
  // All the new items are read and checked before the first write, so a malformed one is refused
  // before any return is recorded.
  std::vector<NewItem> news;
  for (const auto& w : wanted) {
    if (!w.is_object()) return field_error("new_items", "Article emporté invalide.");
    const auto v = http::id_field(w, "variant_id");
    if (!v) return field_error("new_items", "Article emporté invalide.");
    auto q = w.contains("quantity") ? Quantity::from_json(w["quantity"]) : std::nullopt;
    if (!q || q->milli() <= 0) return field_error("new_items", "La quantité emportée doit être supérieure à 0.");
    news.push_back({*v, *q});
  }
  const auto now = now_text();
  const auto user = caller(req);
  // Mode "none" leaves the value as a balance on the credit note, which can then be spent on the
  // new sale.
  auto done = record_return(req.db(), sale.value(), lines.value(), "none", std::nullopt, reason_of(req.body), user, now);
  if (done.value.cents() <= 0) return Error::invalid("La valeur reprise doit être supérieure à 0.");
  // The new sale takes store, channel, customer and pricing terms from the original, so the goods
  // taken away are priced on the same terms. origin_sale_id links the two.
  db::Statement(req.db(),
                "INSERT INTO sales (store_id, channel, user_id, customer_id, pricing_mode, customer_rate, origin_sale_id,"
                " created_at) SELECT store_id, channel, ?, customer_id, pricing_mode, customer_rate, id, ? FROM sales"
                " WHERE id = ?")
      .bind_all(user, now, sale->id)
      .run();
  const auto new_id = req.db().last_insert_id();
  // Loaded before the lines go in, since add_priced_line needs the sale's customer and terms, then
  // loaded again after update_totals to get the real total.
  auto fresh = load_sale(req.db(), std::to_string(new_id));
  if (!fresh) return fresh.error();
  for (const auto& n : news) {
    auto added = add_priced_line(req.db(), fresh.value(), n.variant, n.quantity);
    if (!added) return added.error();
  }
  update_totals(req.db(), new_id);
  fresh = load_sale(req.db(), std::to_string(new_id));
  // New goods at 80.00 against 50.00 returned leave 30.00 to pay. At 40.00 the result is 0, not a
  // negative amount. The note's balance is not reduced here.
  const Money net = fresh->total > done.value ? fresh->total - done.value : Money();
  return Reply::json({{"credit_note", {{"id", std::to_string(done.credit_note_id)},
                                       {"credit_note_number", done.credit_note_number},
                                       {"total_amount", done.value.to_string()}}},
                      {"net_due", net.to_string()},
                      {"return_id", std::to_string(done.return_id)},
                      {"sale", {{"id", std::to_string(new_id)}}}},
                     201);
}

// ---- web-shop orders ---------------------------------------------------------------------------

Result<SaleRow> online_order(Request& req) {
  // A sale from another channel gets the same 404 as an unknown id, so the order routes cannot act
  // on a register sale.
  auto sale = load_sale(req.db(), req.param("id"));
  if (!sale || sale->channel != "online") return Error::not_found("Commande introuvable.");
  return sale;
}

// An empty status counts as no filter, so the same test decides both the extra condition and its
// binding. The newest 500 orders at most are returned, with the id settling ties on the date.
Result<Reply> list_orders(Request& req) {
  std::string sql = "SELECT id FROM sales WHERE channel = 'online'";
  const auto status = req.query("status");
  if (status && !status->empty()) sql += " AND status = ?";
  sql += " ORDER BY created_at DESC, id DESC LIMIT 500";
  db::Statement q(req.db(), sql);
  if (status && !status->empty()) q.bind(1, *status);
  std::vector<std::int64_t> ids;
  while (q.step()) ids.push_back(q.get_int(0));
  json out = json::array();
  for (auto id : ids) out.push_back(sale_json(req.db(), id));
  return Reply::json(out);
}

Result<Reply> get_order(Request& req) {
  auto sale = online_order(req);
  if (!sale) return sale.error();
  return Reply::json(sale_json(req.db(), sale.value()));
}

Result<Reply> fulfill_order(Request& req) {
  auto sale = online_order(req);
  if (!sale) return sale.error();
  // A second click, or another tab, finds the order no longer open and moves no stock.
  if (!is_open_status(sale->status)) return Error::conflict("Cette commande n'est plus ouverte : elle a déjà été traitée.");
  const auto items = load_items(req.db(), sale->id);
  // Without this, an order with no lines would be marked paid while nothing left the stock.
  if (items.empty()) return Error::invalid("La commande n'a aucun article.");
  const auto now = now_text();
  const auto user = caller(req);
  for (const auto& item : items)
    if (!item.is_misc && item.variant_id)
      stock_out(req.db(), sale->store_id, *item.variant_id, stock_units(item.quantity, item.packaging_factor), sale->id,
                user, now);
  // Marks everything as handed over. Later returns and refunds rely on delivered_qty to know how
  // much can come back into stock.
  db::Statement(req.db(), "UPDATE sale_items SET delivered_qty = quantity WHERE sale_id = ?").bind(1, sale->id).run();
  db::Statement(req.db(), "UPDATE sales SET status = 'paid', stock_mode = 'at_checkout', paid_at = ? WHERE id = ?")
      .bind_all(now, sale->id)
      .run();
  return Reply::json(sale_json(req.db(), sale->id));
}

// Stock leaves when an order is fulfilled, and a fulfilled order is refused here, so cancelling
// has no goods to put back.
Result<Reply> cancel_order(Request& req) {
  auto sale = online_order(req);
  if (!sale) return sale.error();
  if (!is_open_status(sale->status)) return Error::conflict("Cette commande n'est plus ouverte : elle a déjà été traitée.");
  db::Statement(req.db(), "UPDATE sales SET status = 'cancelled', closed_at = ? WHERE id = ?")
      .bind_all(now_text(), sale->id)
      .run();
  return Reply::json(sale_json(req.db(), sale->id));
}

// Opens the order as awaiting payment and moves no stock, which leaves it ready for fulfill_order
// or cancel_order.
Result<Reply> make_online_order(Request& req) {
  if (auto s = require_object(req); !s) return s.error();
  const auto store = http::id_field(req.body, "store_id");
  if (!store) return field_error("store_id", "Magasin manquant.");
  auto customer = http::id_field(req.body, "customer_id");
  db::Statement(req.db(), "INSERT INTO sales (store_id, channel, status, customer_id, created_at) VALUES (?, 'online', 'awaiting_payment', ?, ?)")
      .bind_all(*store, customer, now_text())
      .run();
  const auto id = req.db().last_insert_id();
  auto sale = load_sale(req.db(), std::to_string(id));
  if (!sale) return sale.error();
  for (const auto& i : req.body.value("items", json::array())) {
    const auto v = http::id_field(i, "variant_id");
    auto q = i.contains("quantity") ? Quantity::from_json(i["quantity"]) : std::nullopt;
    if (!v || !q || q->milli() <= 0) return field_error("items", "Article invalide.");
    auto added = add_priced_line(req.db(), sale.value(), *v, *q);
    if (!added) return added.error();
  }
  // Runs after the last line, as add_priced_line does not update the sale's totals.
  update_totals(req.db(), id);
  return Reply::json(sale_json(req.db(), id), 201);
}

}  // namespace

// Whatever gives value back on a paid sale asks for a cashier; web-shop orders are open to agents.
// Handlers that change data are declared Mode::Write.
std::vector<http::Route> after_sale_routes() {
  const auto seller = Access::at_least(Role::Agent);
  const auto cashier = Access::at_least(Role::Cashier);
  return {
      {Method::Post, "/api/v1/pos/sales/{id}/refund", refund, cashier, Mode::Write},
      {Method::Post, "/api/v1/pos/sales/{id}/returns", add_return, cashier, Mode::Write},
      {Method::Get, "/api/v1/pos/returns/{returnId}/credit-note.pdf", credit_note_pdf_route, cashier, Mode::Read},
      {Method::Post, "/api/v1/pos/sales/{id}/exchange", exchange, cashier, Mode::Write},
      {Method::Get, "/api/v1/online/orders", list_orders, seller, Mode::Read},
      {Method::Get, "/api/v1/online/orders/{id}", get_order, seller, Mode::Read},
      {Method::Post, "/api/v1/online/orders/{id}/fulfill", fulfill_order, seller, Mode::Write},
      {Method::Post, "/api/v1/online/orders/{id}/cancel", cancel_order, seller, Mode::Write},
  };
}

// Kept apart from after_sale_routes, so the test route exists only where this list is registered
// too.
std::vector<http::Route> online_order_test_routes() {
  return {{Method::Post, "/api/v1/test/online-orders", make_online_order, Access::at_least(Role::Agent), Mode::Write}};
}

// Append only: a migration that has run is never edited.
std::vector<db::Migration> after_sale_migrations() {
  // Amounts are stored in cents and quantities in thousandths, both as integers, which the STRICT
  // tables enforce.
  return {
      {20, "returns of goods and their credit notes, refund reason", R"sql(
        ALTER TABLE sales ADD COLUMN refund_reason TEXT;
        CREATE TABLE sale_returns (
          id              INTEGER PRIMARY KEY,
          sale_id         INTEGER NOT NULL REFERENCES sales(id),
          credit_note_id  INTEGER NOT NULL REFERENCES credit_notes(id),
          refund_mode     TEXT NOT NULL CHECK (refund_mode IN ('none', 'cash', 'account_credit')),
          account_id      INTEGER REFERENCES treasury_accounts(id),
          total_amount    INTEGER NOT NULL CHECK (total_amount >= 0),
          reason          TEXT,
          user_id         INTEGER REFERENCES users(id),
          created_at      TEXT NOT NULL
        ) STRICT;
        CREATE INDEX sale_returns_sale ON sale_returns(sale_id);
        CREATE TABLE sale_return_lines (
          id            INTEGER PRIMARY KEY,
          return_id     INTEGER NOT NULL REFERENCES sale_returns(id),
          sale_item_id  INTEGER NOT NULL REFERENCES sale_items(id),
          quantity      INTEGER NOT NULL CHECK (quantity > 0),
          restocked     INTEGER NOT NULL DEFAULT 0  -- the part that had left the shop and came back
        ) STRICT;
      )sql"},
  };
}

}  // namespace zelko::pos
