#include "online/orders/service.hpp"

#include "pos/items/service.hpp"
#include "pos/payments/service.hpp"
#include "pos/service.hpp"

namespace zelko::online {

namespace {

Result<pos::SaleRow> open_order(db::Connection& db, pos::SaleId id) {
  auto sale = load_order(db, id);
  if (!sale) return sale.error();
  if (!pos::is_open(sale->status))
    return Error::conflict("Cette commande n'est plus ouverte : elle a déjà été traitée.");
  return sale;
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
  for (const auto& item : items)
    if (auto s = pos::stock_out(db, sale.value(), item, item.quantity, user, now); !s) return s.error();
  pos::deliver_all(db, sale->id);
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
  const auto id = pos::insert_online_order(db, store_id, customer_id, pos::now_text());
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
