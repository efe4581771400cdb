/*
 * Takes payments on an open sale and closes the sale once it is paid. A payment is checked,
 * recorded, then carried to what it touches: the treasury account, the customer's credit or a
 * credit note. The checkout numbers the receipt, moves the stock, posts the expenses of free
 * lines, grants loyalty points and marks the sale paid. Both need a Booking, the user and cash
 * session the money belongs to; the overloads taking a user find the open session themselves, the
 * others accept the one given.
 */
#include "pos/payments/service.hpp"

#include "customers/service.hpp"
#include "http/body.hpp"
#include "loyalty/service.hpp"
#include "pos/cash_sessions/records.hpp"
#include "pos/payments/records.hpp"
#include "pos/popularity.hpp"
#include "pos/rules.hpp"
#include "pos/service.hpp"
#include "stock/records.hpp"
#include "tenant/records.hpp"
#include "treasury/service.hpp"

namespace zelko::pos {

// Checks the fields in order and reports the first that fails. Whether the amount suits the sale
// is left to add_payment, which knows the balance.
Result<PaymentInput> read_payment(const nlohmann::json& body) {
  PaymentInput in;
  const auto text = http::text_field(body, "method");
  const auto method = text ? payment_method_of(*text) : std::nullopt;
  // The web shop's method has a code in the table, so it would parse; it is refused here by name,
  // with the same answer as an unknown one.
  if (!method || *method == PaymentMethod::WebShop) return field_error("method", "Moyen de paiement inconnu.");
  in.method = *method;
  // Null and an empty string count as a missing amount and get their own message, apart from a
  // malformed one.
  if (!body.contains("amount") || body["amount"].is_null() || body["amount"] == "")
    return field_error("amount", "Indiquez le montant du paiement.");
  auto amount = http::money_value(body["amount"], "Montant invalide : chiffres et au plus 2 décimales.");
  if (!amount) return field_error("amount", amount.error().message);
  in.amount = *amount;
  const auto key = http::trimmed_field(body, "idempotency_key");
  if (!key || key->empty() || http::char_count(*key) > 120)
    return field_error("idempotency_key", "Clé d'idempotence absente ou invalide.");
  in.idempotency_key = *key;
  // The credit note's id travels in external_reference. It may stay empty here; add_payment
  // requires it when the method is a credit note.
  in.credit_note_id = http::id_field(body, "external_reference");
  return in;
}

// Without a user there is no session to look for, so the answer is the same conflict as for a user
// who has none open.
Result<Booking> register_booking(db::Connection& db, std::optional<std::int64_t> user) {
  const auto session = user ? open_session_of(db, *user) : std::nullopt;
  if (!session)
    return Error::conflict("Aucune session de caisse ouverte : ouvrez une session pour encaisser.")
        .field("cash_session", "Aucune session de caisse ouverte.");
  return Booking{user, session};
}

Result<SaleState> add_payment(db::Connection& db, SaleId sale_id, const PaymentInput& payment,
                              std::optional<std::int64_t> user) {
  auto booking = register_booking(db, user);
  if (!booking) return booking.error();
  return add_payment(db, sale_id, payment, booking.value());
}

Result<SaleState> add_payment(db::Connection& db, SaleId sale_id, const PaymentInput& payment, const Booking& booking) {
  const auto user = booking.user;
  auto sale = load_sale(db, sale_id);
  if (!sale) return sale.error();
  const auto method = payment.method;
  const auto amount = payment.amount;

  // A key names one payment: its replay answers the sale as it stands, anything else under it is a conflict.
  if (const auto known = payment_by_key(db, payment.idempotency_key)) {
    // This test comes before the one on the status on purpose: a client that repeats a payment
    // after the sale was closed still gets the sale back, not a refusal. Sale, method and amount
    // must all match; the same key with 500 in place of 400 is a conflict.
    if (known->sale_id == sale->id && known->method == method && known->amount == amount)
      return load_sale_state(db, sale->id);
    return Error::conflict("Cette clé de paiement a déjà servi pour un autre paiement.");
  }
  if (!is_open(sale->status)) return Error::conflict("Cette vente est clôturée : elle ne reçoit plus de paiement.");

  // Gathers what accept_payment needs to decide, so that the decision itself reads no table. The
  // credit note fields keep their empty values for other methods.
  PaymentAsk ask{method, amount, sale->balance_due(), sale->customer_id.has_value(), std::nullopt, false};
  std::optional<std::int64_t> note_id;
  if (method == PaymentMethod::CreditNote) {
    if (!payment.credit_note_id) return field_error("external_reference", "Choisissez l'avoir à utiliser.");
    const auto note = load_credit_note(db, *payment.credit_note_id);
    if (!note) return Error::not_found("Avoir introuvable.");
    note_id = note->id;
    ask.credit_note_balance = note->balance;
    // A note without a customer never matches, even on a sale that has none either: the sale's
    // customer must be present first.
    ask.credit_note_matches = sale->customer_id && note->customer_id == sale->customer_id;
  }
  auto outcome = accept_payment(ask);
  if (!outcome) return outcome.error();

  const auto now = now_text();
  std::optional<std::int64_t> account;
  // Methods outside the treasury leave the account empty, which also skips the posting below.
  if (is_treasury_method(method)) account = treasury::account_for_method(db, method);
  // Written before the postings because the ledger and credit entries refer to the payment by its
  // id.
  const auto payment_id =
      insert_payment(db, {sale->id, method, amount, outcome->change,
                          note_id ? std::optional<std::string>(std::to_string(*note_id)) : std::nullopt, note_id,
                          payment.idempotency_key, account, user, now, booking.session});
  const auto session = booking.session;
  if (account && outcome->collected > Money()) {
    treasury::Posting in;
    in.account_id = account;
    // The account receives what was collected, not the amount handed over, from which change may
    // have been given.
    in.amount = outcome->collected;
    in.piece = treasury::PieceType::Sale;
    in.note = "Encaissement vente " + std::to_string(sale->id);
    in.reference = sale->receipt_number;
    in.links.sale_id = sale->id;
    in.links.payment_id = payment_id;
    in.links.cash_session_id = session;
    in.links.user_id = user;
    in.links.customer_id = sale->customer_id;
    if (auto s = treasury::post(db, in); !s) return s.error();
  }
  if (method == PaymentMethod::Credit) {
    // The debt goes to the customer credit_party names, or to the sale's own customer when it
    // names none, and carries the party's project.
    const auto party = credit_party(db, sale->id);
    auto entry = customers::sale_entry(party.customer_id.value_or(*sale->customer_id), customers::EntryType::Charge,
                                       amount, sale->id, payment_id, user, now);
    entry.project_id = party.project_id;
    if (auto s = customers::record_entry(db, entry); !s) return s.error();
  }
  // The note loses the full payment amount, in the same call that records the payment.
  if (note_id) draw_credit_note(db, *note_id, amount);
  // The first payment takes a draft to awaiting payment. The row in memory is changed too, because
  // update_totals receives it and not a fresh read.
  if (sale->status == SaleStatus::Draft) {
    set_status(db, sale->id, SaleStatus::AwaitingPayment);
    sale->status = SaleStatus::AwaitingPayment;
  }
  return update_totals(db, std::move(sale.value()));
}

Result<Delivery> read_delivery(const nlohmann::json& body) {
  // Leaving the choice out means now; a value that is present but unknown is an error.
  if (!body.is_object() || !body.contains("delivery") || body["delivery"].is_null()) return Delivery::Now;
  const auto d = http::text_field(body, "delivery");
  if (d == "now") return Delivery::Now;
  if (d == "later") return Delivery::Later;
  return field_error("delivery", "Choix de livraison inconnu : « now » ou « later ».");
}

// Takes one line's goods out of stock. The quantity is in the line's unit: 2 boxes with a factor
// of 12 make 24 stock units, recorded as -24. The sale's id is the movement's reference, the key
// by which the popularity step in migrations.cpp groups movements.
Status stock_out(db::Connection& db, const SaleRow& sale, const ItemRow& item, Quantity quantity,
                 std::optional<std::int64_t> user, const std::string& now) {
  // Free lines and lines without a variant have no stock to move, which is a success.
  if (item.is_misc || !item.variant_id) return ok_status();
  const auto units = stock_units(quantity, item.packaging_factor);
  if (!units) return units.error();
  if (units->is_zero()) return ok_status();
  auto out = Quantity().minus(units.value());
  if (!out) return out.error();
  return move_sale_goods(db, {sale.store_id, *item.variant_id, stock::MovementKind::Sale, out.value(), std::nullopt,
                              std::to_string(sale.id), std::nullopt, user, now});
}

// The same rules for many lines at once. Movements are first collected, so a quantity that cannot
// be converted returns its error before any goods move.
Status stock_out(db::Connection& db, const SaleRow& sale, const std::vector<LineOut>& lines,
                 std::optional<std::int64_t> user, const std::string& now) {
  std::vector<stock::Movement> movements;
  movements.reserve(lines.size());
  const auto reference = std::to_string(sale.id);
  for (const auto& line : lines) {
    const auto& item = *line.item;
    if (item.is_misc || !item.variant_id) continue;
    const auto units = stock_units(line.quantity, item.packaging_factor);
    if (!units) return units.error();
    if (units->is_zero()) continue;
    auto out = Quantity().minus(units.value());
    if (!out) return out.error();
    movements.push_back({sale.store_id, *item.variant_id, stock::MovementKind::Sale, out.value(), std::nullopt,
                         reference, std::nullopt, user, now});
  }
  // A sale made of free lines alone ends here.
  if (movements.empty()) return ok_status();
  return move_sale_goods(db, movements);
}

Result<SaleState> check_out(db::Connection& db, SaleId sale_id, Delivery delivery, std::optional<std::int64_t> user) {
  auto booking = register_booking(db, user);
  if (!booking) return booking.error();
  return check_out(db, sale_id, delivery, booking.value());
}

Result<SaleState> check_out(db::Connection& db, SaleId sale_id, Delivery delivery, const Booking& booking) {
  const auto user = booking.user;
  auto sale = load_sale(db, sale_id);
  if (!sale) return sale.error();
  if (!is_open(sale->status)) return Error::conflict("Cette vente n'est plus ouverte : rien à encaisser.");
  const auto items = load_items(db, sale->id);
  if (items.empty()) return Error::invalid("La vente n'a aucun article.");
  // A sale whose total is zero owes nothing and may be checked out without a payment.
  if (sale->balance_due() > Money())
    return Error::invalid("Il reste " + sale->balance_due().to_string() + " GNF à payer avant d'encaisser.");

  const auto now = now_text();
  const auto session = booking.session;
  // Drawn after the checks above, so a sale refused for being closed, empty or unpaid does not
  // advance the store's counter.
  const auto number = receipt_number(sale->store_id, next_receipt_sequence(db, sale->store_id));
  if (delivery == Delivery::Now) {
    std::vector<LineOut> out;
    out.reserve(items.size());
    // LineOut keeps a pointer to the item, so items must stay in place until stock_out returns.
    for (const auto& item : items) out.push_back({&item, item.quantity});
    if (auto s = stock_out(db, sale.value(), out, user, now); !s) return s.error();
    deliver_all(db, sale->id);
  } else {
    // Free lines hold no stock: they count as handed over at once.
    deliver_all(db, sale->id, true);
  }
  // What the shop paid itself for a free line leaves the account named for it.
  for (const auto& item : items) {
    if (!item.is_misc || !item.expense_account_id || !item.expense_amount) continue;
    // An expense of zero posts nothing.
    if (!(*item.expense_amount > Money())) continue;
    treasury::Posting out;
    out.account_id = item.expense_account_id;
    out.direction = treasury::Direction::Out;
    out.amount = *item.expense_amount;
    out.piece = treasury::PieceType::Expense;
    out.note = "Dépense : " + item.label;
    out.reference = sale->receipt_number;
    out.links.sale_id = sale->id;
    out.links.cash_session_id = session;
    out.links.user_id = user;
    if (auto s = treasury::post(db, out); !s) return s.error();
  }
  std::int64_t points = 0;
  // Loaded even without a customer, because the returned state includes the payments.
  auto payments = load_payments(db, sale->id);
  if (sale->customer_id) {
    // What a credit note pays earned its points on the sale it came from.
    Money earning = sale->total;
    for (const auto& p : payments)
      if (p.method == PaymentMethod::CreditNote) earning = earning.less_floor_zero(p.amount);
    // On a total of 10000 with 4000 paid by credit note, points are counted on 6000.
    points = loyalty_points(earning, tenant::loyalty_rates(db).gnf_per_point);
    // A sale too small to earn a point leaves no loyalty entry.
    if (points > 0)
      if (auto s = loyalty::record_points(db, {*sale->customer_id, loyalty::EntryType::Earn, points, sale->id, now});
          !s)
        return s.error();
  }
  const auto stock_mode = delivery == Delivery::Now ? StockMode::AtCheckout : StockMode::OnDelivery;
  mark_paid(db, sale->id, number, stock_mode, points, session, now);
  // The sale as mark_paid and deliver_all left it.
  SaleState paid{std::move(sale.value()), items, std::move(payments)};
  // The state is patched here and not read again, so a column newly written by mark_paid must be
  // copied here as well. The earlier sale variable has been moved from; what follows uses
  // paid.sale.
  paid.sale.status = SaleStatus::Paid;
  paid.sale.receipt_number = number;
  paid.sale.stock_mode = stock_mode;
  paid.sale.loyalty_points_earned = points;
  paid.sale.cash_session_id = session;
  paid.sale.paid_at = now;
  for (auto& item : paid.items)
    if (delivery == Delivery::Now || item.is_misc) item.delivered = item.quantity;
  // Called after the patching, so it receives the sale with its receipt number and paid date.
  register_verification(db, paid.sale);
  // A sale booked into a session already closed is not in its frozen report: the report counts it apart.
  if (session)
    if (const auto row = load_session(db, *session); row && row->closed) mark_booked_after_close(db, paid.sale.id);
  return paid;
}

}  // namespace zelko::pos
