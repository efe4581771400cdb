/*
 * Takes back sold goods and money in three ways: a return of chosen lines, a refund of what is
 * left of a sale, and an exchange that pairs a return with a new sale. Each starts at paid_sale,
 * so a sale in another status goes no further. Returns and exchanges share record_return, which
 * values the goods, writes the note and moves stock, points and money; a refund walks the sale's
 * payments instead and closes the sale. An error can come after rows are written, so each call
 * needs a surrounding transaction that is undone on failure.
 */
#include "pos/returns/service.hpp"

#include "core/json.hpp"
#include "customers/service.hpp"
#include "loyalty/service.hpp"
#include "pos/items/service.hpp"
#include "pos/payments/records.hpp"
#include "pos/popularity.hpp"
#include "pos/returns/records.hpp"
#include "pos/rules.hpp"
#include "pos/service.hpp"
#include "stock/records.hpp"
#include "treasury/service.hpp"

#include <algorithm>
#include <cstdio>

namespace zelko::pos {

namespace {

std::string sale_name(const SaleRow& s) { return s.receipt_number.value_or(std::to_string(s.id)); }

// These codes must match the CHECK on sale_returns.refund_mode and the words add_return accepts; a
// new mode has to be added in all three places.
std::string_view code(RefundMode mode) {
  switch (mode) {
    case RefundMode::None:
      return "none";
    case RefundMode::Cash:
      return "cash";
    case RefundMode::AccountCredit:
      return "account_credit";
  }
  return {};
}

// Goods come back into the sale's store.
Status stock_back(db::Connection& db, const SaleRow& sale, const ItemRow& item, Quantity quantity,
                  std::optional<std::int64_t> user, const std::string& now) {
  // Free lines and lines without a variant hold no stock, so there is nothing to move and that is
  // not an error.
  if (item.is_misc || !item.variant_id) return ok_status();
  // The quantity is counted in the packaging sold, so the line's factor converts it to stock units
  // before the movement is written.
  const auto units = stock_units(quantity, item.packaging_factor);
  if (!units) return units.error();
  if (units->milli() <= 0) return ok_status();
  return move_sale_goods(db, {sale.store_id, *item.variant_id, stock::MovementKind::Return, units.value(), std::nullopt,
                              std::to_string(sale.id), std::nullopt, user, now});
}

// The sale's discount spread over what comes back: the value of everything returned so far, at the share
// of the total in the subtotal, less what earlier returns credited. A return of the whole sale credits
// exactly its total, whatever the rounding of the parts.
Result<Money> discounted_value(Money gross_all_returned, const SaleRow& sale, Money already) {
  Money net = gross_all_returned;
  // Without a discount the gross value is used as it is; the subtotal test also prevents a
  // division by 0.
  if (sale.subtotal.cents() > 0 && sale.total != sale.subtotal) {
    // The product is taken on a wide integer, and half the subtotal is added to round to the
    // nearest cent. Take three items at 10.00 sold for 25.00 in all, returned one at a time: the
    // running shares are 8.33, 16.67 and 25.00, so the credits are 8.33, 8.34 and 8.33, exactly
    // 25.00 together.
    const WideInt p = static_cast<WideInt>(gross_all_returned.cents()) * sale.total.cents();
    auto share = Money::from_wide((p + sale.subtotal.cents() / 2) / sale.subtotal.cents());
    if (!share) return money_overflow();
    net = *share;
  }
  auto credit = net.minus(already);
  if (!credit) return credit.error();
  // A negative difference counts as 0, because a return's total may not be below 0.
  return credit->is_negative() ? Money() : credit.value();
}

// The points a sale earned follow the share of its total credited back: the part of `earned` for what
// is credited now, less the part for what was credited before. Never more than the customer holds.
Status take_back_points(db::Connection& db, const SaleRow& sale, Money credited_before, Money credited_after,
                        const std::string& now) {
  if (!sale.customer_id || sale.loyalty_points_earned <= 0) return ok_status();
  // The share is rounded down, and callers subtract two running shares so that the losses do not
  // pile up. With 10 points on a total of 30.00, returns of 10.00 each take back 3, 3 and then 4.
  // The last step gives the full count without dividing, which also covers a total of 0.
  const auto share = [&](Money credited) -> std::int64_t {
    if (sale.total.cents() <= 0 || credited >= sale.total) return sale.loyalty_points_earned;
    return static_cast<std::int64_t>(static_cast<WideInt>(sale.loyalty_points_earned) * credited.cents() /
                                     sale.total.cents());
  };
  auto points = share(credited_after) - share(credited_before);
  // Points already spent cannot be taken back, so the balance may end at 0 but is not pushed below
  // it by this entry.
  points = std::min(points, loyalty::points_held(db, *sale.customer_id));
  if (points <= 0) return ok_status();
  if (auto s = loyalty::record_points(db, {*sale.customer_id, loyalty::EntryType::Adjustment, -points, sale.id, now});
      !s)
    return s.error();
  return ok_status();
}

struct ReturnLine {
  ItemRow item;
  Quantity quantity;
};

// Each quantity, summed with what earlier returns took back, at most what was sold: the same goods
// are never credited twice.
Result<std::vector<ReturnLine>> return_lines(const ReturnAsk& asked, const std::vector<ItemRow>& items) {
  std::vector<ReturnLine> out;
  for (const auto& [id, q] : asked) {
    // The id is captured with an initializer because C++17 does not let a lambda capture a
    // structured binding by its plain name. Only this sale's items are searched, so a line of
    // another sale is not found.
    auto it = std::find_if(items.begin(), items.end(), [id = id](const ItemRow& i) { return i.id == id; });
    if (it == items.end()) return Error::not_found("Ligne introuvable sur cette vente.");
    // With 5 sold and 2 returned earlier, 3 are left and a request for 4 is refused. This test is
    // enough because the request holds one entry per line.
    const Quantity left = it->quantity.less_floor_zero(it->returned);
    if (q > left)
      return Error::invalid("« " + it->label + " » : on ne peut pas retourner plus que ce qui reste (" +
                            quantity_json(left).dump() + ").");
    out.push_back({*it, q});
  }
  return out;
}

// Records a return: the lines, the stock of the goods that had left, the credit note. A mode other
// than None settles the note at once (cash or customer account): it keeps no balance to spend.
Result<ReturnDone> record_return(db::Connection& db, const SaleRow& sale, const std::vector<ItemRow>& items,
                                 const std::vector<ReturnLine>& lines, RefundMode mode,
                                 std::optional<std::int64_t> account_id, const std::optional<std::string>& reason,
                                 std::optional<std::int64_t> user, const std::string& now) {
  // The gross covers every line of the sale, with earlier returns and this one together, because
  // discounted_value works on the running total and not on this return alone.
  MoneyTotal gross;
  for (const auto& item : items) {
    Quantity returned = item.returned;
    for (const auto& l : lines)
      if (l.item.id == item.id) {
        auto sum = returned.plus(l.quantity);
        if (!sum) return sum.error();
        returned = sum.value();
      }
    gross.add(MoneyTotal::from_wide(wide_line_amount(item.unit_price, returned)));
  }
  auto gross_all = gross.money();
  if (!gross_all) return gross_all.error();
  // This must be read before insert_return, or the new return would be counted as already credited
  // and lower its own value.
  auto already = credited_by_returns(db, sale.id);
  if (!already) return already.error();
  auto credit = discounted_value(gross_all.value(), sale, already.value());
  if (!credit) return credit.error();
  const Money value = credit.value();
  auto credited_after = already->plus(value);
  if (!credited_after) return credited_after.error();
  if (auto s = take_back_points(db, sale, already.value(), credited_after.value(), now); !s) return s.error();
  const bool keeps_balance = mode == RefundMode::None;
  // Only a note left to spend gets a balance; otherwise the same value could be paid out and spent
  // again.
  const auto note_id = insert_credit_note(db, sale.customer_id, sale.id, value, keeps_balance ? value : Money(), now);
  char number[32];
  // The padding is a minimum width, so an id above 999999 gives a longer number and nothing is
  // cut; 32 characters hold any 64-bit id.
  std::snprintf(number, sizeof number, "AV-%06lld", static_cast<long long>(note_id));
  set_credit_note_number(db, note_id, number);
  const auto return_id =
      insert_return(db, {sale.id, note_id, std::string(code(mode)), account_id, value, reason, user, now});
  for (const auto& l : lines) {
    // Returned goods count first against those handed over; only those come back into stock.
    const Quantity out = l.item.delivered.less_floor_zero(l.item.returned);
    // With 5 sold, 3 handed over and 1 returned, 2 are still outside. A return of 3 puts 2 back
    // into stock, while the third never left and is only credited. add_returned then raises the
    // delivered count to 4, so that item no longer waits for delivery.
    const Quantity back = out < l.quantity ? out : l.quantity;
    if (auto s = stock_back(db, sale, l.item, back, user, now); !s) return s.error();
    insert_return_line(db, return_id, l.item.id, l.quantity, back);
    add_returned(db, l.item.id, l.quantity);
  }
  // Customer entries carry a refund as a negative amount, whereas a treasury posting takes a
  // positive one and a direction.
  auto out = value.negated();
  if (!out) return out.error();
  // A return worth 0 still has its note and lines but posts no money.
  if (mode == RefundMode::Cash && account_id && value > Money()) {
    treasury::Posting back;
    back.account_id = account_id;
    back.direction = treasury::Direction::Out;
    back.amount = value;
    back.piece = treasury::PieceType::CreditNote;
    back.note = "Remboursement retour " + std::string(number);
    back.reference = std::string(number);
    back.links.sale_id = sale.id;
    // The payout belongs to the open session of the user handling the return, which may differ
    // from the session of the sale.
    back.links.cash_session_id = user ? open_session_of(db, *user) : std::nullopt;
    back.links.user_id = user;
    back.links.customer_id = sale.customer_id;
    if (auto s = treasury::post(db, back); !s) return s.error();
  }
  if (mode == RefundMode::AccountCredit && sale.customer_id)
    if (auto s = customers::record_entry(db, customers::sale_entry(*sale.customer_id, customers::EntryType::Refund,
                                                                   out.value(), sale.id, std::nullopt, user, now));
        !s)
      return s.error();
  return ReturnDone{return_id, note_id, number, value};
}

}  // namespace

// A return leaves the sale paid, so others can follow; a refund changes its status, so a second
// refund or a later return stops here.
Result<SaleRow> paid_sale(db::Connection& db, SaleId sale_id) {
  auto sale = load_sale(db, sale_id);
  if (!sale) return sale.error();
  if (sale->status != SaleStatus::Paid)
    return Error::conflict("Seule une vente payée peut faire l'objet d'un retour ou d'un remboursement.");
  return sale;
}

Result<SaleRow> refund_sale(db::Connection& db, SaleId sale_id, const std::optional<std::string>& reason,
                            std::optional<std::int64_t> user) {
  auto sale = paid_sale(db, sale_id);
  if (!sale) return sale.error();
  const auto items = load_items(db, sale->id);
  auto credited_so_far = credited_by_returns(db, sale->id);
  if (!credited_so_far) return credited_so_far.error();
  const Money credited = credited_so_far.value();
  // A sale with a total of 0 passes, so it can still be closed and its goods brought back.
  if (credited >= sale->total && sale->total.cents() > 0)
    return Error::conflict("Les retours ont déjà crédité toute la vente : il ne reste rien à rembourser.");
  const auto now = now_text();
  const auto session = user ? open_session_of(db, *user) : std::nullopt;

  // Goods that left and have not come back yet.
  for (const auto& item : items) {
    const Quantity out = item.delivered.less_floor_zero(item.returned);
    if (out.milli() <= 0) continue;
    if (auto s = stock_back(db, sale.value(), item, out, user, now); !s) return s.error();
  }
  // The sale counts as credited in full from here, so the points left over by earlier returns are
  // asked for at once.
  if (auto s = take_back_points(db, sale.value(), credited, sale->total, now); !s) return s.error();
  // The money goes back the way it came, payment by payment, less what the returns already credited.
  Money left = sale->total.less_floor_zero(credited);
  const std::string label = "Remboursement vente " + sale_name(sale.value());
  for (const auto& p : load_payments(db, sale->id)) {
    if (left.cents() <= 0) break;
    // Change handed back was never kept, so a payment of 20.00 with 5.00 change can give back at
    // most 15.00.
    const Money collected = p.amount.less_floor_zero(p.change);
    // With 30.00 left and payments of 15.00 and 35.00, each gives back 15.00 and the loop stops at
    // 0. What returns already credited is thus spared from the last payments, not the first.
    const Money part = collected < left ? collected : left;
    left = left.less_floor_zero(part);
    auto back = part.negated();
    if (!back) return back.error();
    if (p.method == PaymentMethod::Credit && sale->customer_id) {
      if (auto s = customers::record_entry(db, customers::sale_entry(*sale->customer_id, customers::EntryType::Refund,
                                                                     back.value(), sale->id, std::nullopt, user, now));
          !s)
        return s.error();
    } else if (p.method == PaymentMethod::CreditNote && p.credit_note_id) {
      // A payment made with a credit note gives its part back to that note, and no treasury
      // account is touched.
      restore_credit_note(db, *p.credit_note_id, part);
    } else if (p.treasury_account_id && part > Money()) {
      treasury::Posting refund;
      refund.account_id = p.treasury_account_id;
      refund.direction = treasury::Direction::Out;
      refund.amount = part;
      refund.piece = treasury::PieceType::Sale;
      refund.note = label;
      refund.reference = sale->receipt_number;
      refund.links.sale_id = sale->id;
      refund.links.payment_id = p.id;
      refund.links.cash_session_id = session;
      refund.links.user_id = user;
      refund.links.customer_id = sale->customer_id;
      if (auto s = treasury::post(db, refund); !s) return s.error();
    }
  }
  // The returned quantities of the lines are not changed by a refund; the new status is what bars
  // further returns.
  close_sale(db, sale->id, SaleStatus::Refunded, now, reason);
  return load_sale(db, sale->id);
}

Result<ReturnDone> return_goods(db::Connection& db, SaleId sale_id, const ReturnInput& input,
                                std::optional<std::int64_t> user) {
  auto sale = paid_sale(db, sale_id);
  if (!sale) return sale.error();
  // The mode's needs are checked before anything is written: an existing account for cash, a
  // customer for the two others.
  if (input.mode == RefundMode::Cash) {
    if (!input.account_id) return field_error("account_id", "Choisissez le compte de trésorerie qui rembourse.");
    if (!treasury::account_exists(db, *input.account_id)) return Error::not_found("Compte de trésorerie introuvable.");
  }
  // A note nobody owns could never be spent: a walk-in sale is refunded in cash or given its customer first.
  if (input.mode == RefundMode::None && !sale->customer_id)
    return Error::invalid("Un avoir doit être au nom d'un client : choisissez le client ou remboursez en espèces.")
        .field("refund_mode", "Un avoir doit être au nom d'un client.");
  if (input.mode == RefundMode::AccountCredit && !sale->customer_id)
    return field_error("refund_mode", "Porter au compte client demande une vente rattachée à un client.");
  const auto items = load_items(db, sale->id);
  auto lines = return_lines(input.lines, items);
  if (!lines) return lines.error();
  return record_return(db, sale.value(), items, lines.value(), input.mode,
                       input.mode == RefundMode::Cash ? input.account_id : std::nullopt, input.reason, user,
                       now_text());
}

Result<ExchangeDone> exchange(db::Connection& db, SaleId sale_id, const ExchangeInput& input,
                              std::optional<std::int64_t> user) {
  auto sale = paid_sale(db, sale_id);
  if (!sale) return sale.error();
  if (!sale->customer_id) return Error::invalid("Un échange demande une vente rattachée à un client.");
  const auto items = load_items(db, sale->id);
  auto lines = return_lines(input.returned, items);
  if (!lines) return lines.error();
  const auto now = now_text();
  auto recorded =
      record_return(db, sale.value(), items, lines.value(), RefundMode::None, std::nullopt, input.reason, user, now);
  if (!recorded) return recorded.error();
  const auto& done = recorded.value();
  // The value is known only once the return has been recorded, so a refusal here comes after its
  // rows are written and relies on the caller undoing them.
  if (done.value.cents() <= 0) return Error::invalid("La valeur reprise doit être supérieure à 0.");
  const auto new_id = insert_sale_from(db, sale->id, user, now);
  // The new sale is loaded first for add_priced_line, which needs its row, and again after
  // update_totals, which writes the totals to the database and not to this copy.
  auto fresh = load_sale(db, new_id);
  if (!fresh) return fresh.error();
  for (const auto& n : input.taken) {
    auto added = add_priced_line(db, fresh.value(), n.variant_id, n.quantity);
    if (!added) return added.error();
  }
  if (auto s = update_totals(db, new_id); !s) return s.error();
  fresh = load_sale(db, new_id);
  if (!fresh) return fresh.error();
  // Goods worth 80.00 against a credit of 50.00 leave 30.00 due; goods worth 30.00 leave 0, not a
  // negative amount. The note is not spent here: it keeps its full balance, and the new sale gets
  // no payment.
  const Money net = fresh->total.less_floor_zero(done.value);
  return ExchangeDone{done, fresh.value(), net};
}

}  // namespace zelko::pos
