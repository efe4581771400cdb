#include "online/orders/service.hpp"

#include "pos/items/service.hpp"
#include "pos/payments/records.hpp"
#include "pos/payments/service.hpp"
#include "pos/rules.hpp"
#include "pos/service.hpp"
#include "treasury/records.hpp"
#include "treasury/service.hpp"

namespace zelko::online {

namespace {

Result<pos::SaleRow> open_order(db::Connection& db, pos::SaleId id) {
  auto sale = load_order(db, id);
  if (!sale) return sale.error();
  if (!pos::is_open(sale->status))
    return Error::conflict("Cette commande n'est plus ouverte : elle a déjà été traitée.");
  return sale;
}

// The web shop took the money: what is still due is recorded as its payment, and posted to the account that
// collects the web shop's payments, if one does. No drawer holds it, so no cash session either.
Status record_web_shop_payment(db::Connection& db, const pos::SaleRow& sale, std::optional<std::int64_t> user,
                               const std::string& now) {
  const auto due = sale.balance_due();
  if (due <= Money()) return ok_status();
  const auto method = pos::PaymentMethod::WebShop;
  const auto account = treasury::account_for_method(db, method);
  const auto payment_id =
      pos::insert_payment(db, {sale.id, method, due, Money(), std::nullopt, std::nullopt,
                               "web-shop-order-" + std::to_string(sale.id), account, user, now, std::nullopt});
  if (account) {
    treasury::Posting in;
    in.account_id = account;
    in.amount = due;
    in.piece = treasury::PieceType::Sale;
    in.note = "Commande en ligne " + std::to_string(sale.id);
    in.reference = sale.receipt_number;
    in.date = now.substr(0, 10);
    in.links.sale_id = sale.id;
    in.links.payment_id = payment_id;
    in.links.user_id = user;
    in.links.customer_id = sale.customer_id;
    if (auto s = treasury::post(db, in); !s) return s.error();
  }
  return pos::update_totals(db, sale.id);
}

}  // namespace

Result<pos::SaleRow> load_order(db::Connection& db, pos::SaleId id) {
  auto sale = pos::load_sale(db, id);
  if (!sale || sale->channel != pos::SaleChannel::Online) return Error::not_found("Commande introuvable.");
  return sale;
}

Result<pos::SaleRow> fulfill_order(db::Connection& db, pos::SaleId id, std::optional<std::int64_t> user) {
  auto sale = open_order(db, id);
  if (!sale) return sale.error();
  const auto items = pos::load_items(db, sale->id);
  if (items.empty()) return Error::invalid("La commande n'a aucun article.");
  const auto now = pos::now_text();
  // Goods already gone with a home delivery left the stock then: only the rest goes now.
  for (const auto& item : items)
    if (auto s = pos::stock_out(db, sale.value(), item, item.quantity.less_floor_zero(item.delivered), user, now); !s)
      return s.error();
  pos::deliver_all(db, sale->id);
  if (auto s = record_web_shop_payment(db, sale.value(), user, now); !s) return s.error();
  pos::mark_fulfilled(db, sale->id, now);
  return pos::load_sale(db, sale->id);
}

Result<pos::SaleRow> cancel_order(db::Connection& db, pos::SaleId id) {
  auto sale = open_order(db, id);
  if (!sale) return sale.error();
  pos::close_sale(db, sale->id, pos::SaleStatus::Cancelled, pos::now_text());
  return pos::load_sale(db, sale->id);
}

Result<pos::SaleRow> place_order(db::Connection& db, std::int64_t store_id, std::optional<std::int64_t> customer_id,
                                 const std::vector<OrderLine>& lines) {
  // The shop and its customer name the order by its receipt number while it waits, not by its row id.
  const auto number = pos::receipt_number(store_id, pos::next_receipt_sequence(db, store_id));
  const auto id = pos::insert_online_order(db, store_id, customer_id, number, pos::now_text());
  auto sale = pos::load_sale(db, id);
  if (!sale) return sale.error();
  for (const auto& l : lines) {
    auto added = pos::add_priced_line(db, sale.value(), l.variant_id, l.quantity);
    if (!added) return added.error();
  }
  if (auto s = pos::update_totals(db, id); !s) return s.error();
  return pos::load_sale(db, id);
}

}  // namespace zelko::online
