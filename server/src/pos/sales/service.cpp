/*
 * Carries a sale through its life: opened empty, given a discount or customer, cancelled, or its
 * goods handed over once it is paid. The functions taking a sale id load the row, refuse if its
 * status forbids the change, write through the records functions, then load the row again so the
 * caller gets what the database now holds. Past sales take a separate path that checks every line
 * before inserting anything. No function here opens a transaction, so the writes of one call are
 * grouped only if the caller groups them.
 */
#include "pos/sales/service.hpp"

#include "catalogue/pricing.hpp"
#include "catalogue/records.hpp"
#include "customers/records.hpp"
#include "http/body.hpp"
#include "pos/items/records.hpp"
#include "pos/items/service.hpp"
#include "pos/payments/service.hpp"
#include "pos/rules.hpp"
#include "pos/service.hpp"
#include "stores/records.hpp"

#include <algorithm>

namespace zelko::pos {

Result<SaleState> open_sale(db::Connection& db, std::int64_t store_id, const std::string& channel,
                            std::optional<std::int64_t> user) {
  // The channel text is turned into its enum before any insert, so an unknown channel or an
  // inactive store leaves no empty sale behind.
  const auto known = sale_channel_of(channel);
  if (!known) return field_error("channel", "Canal de vente inconnu.");
  if (!stores::is_active_store(db, store_id)) return Error::not_found("Magasin introuvable.");
  // A new sale has no line nor payment yet.
  auto sale = load_sale(db, insert_sale(db, store_id, *known, user, now_text()));
  if (!sale) return sale.error();
  return SaleState{std::move(sale.value()), {}, {}};
}

// Zero is accepted and so is the full subtotal: with lines worth 500, 0 to 500 passes and 501 is
// refused.
Result<SaleRow> set_discount(db::Connection& db, SaleId sale_id, Money amount) {
  auto sale = load_sale(db, sale_id);
  if (!sale) return sale.error();
  if (auto s = require_open(sale.value()); !s) return s.error();
  if (amount.is_negative()) return field_error("amount", "La remise ne peut pas être négative.");
  if (amount > sale->subtotal) return field_error("amount", "La remise ne peut pas dépasser le montant des articles.");
  set_manual_discount(db, sale->id, amount);
  // The totals are stored with the sale, so they are worked out again after the discount is
  // written and before the row is read back.
  if (auto s = update_totals(db, sale->id); !s) return s.error();
  return load_sale(db, sale->id);
}

Result<SaleRow> set_customer(db::Connection& db, SaleId sale_id, std::optional<std::int64_t> customer_id) {
  auto sale = load_sale(db, sale_id);
  if (!sale) return sale.error();
  if (auto s = require_open(sale.value()); !s) return s.error();
  // These defaults serve both a sale without a customer and a customer who is not wholesale; the
  // discount rate is taken only from wholesale terms.
  std::string mode = "retail";
  std::int64_t rate = 0;
  if (customer_id) {
    const auto terms = customer_terms(db, *customer_id);
    if (!terms) return Error::not_found("Client introuvable.");
    if (terms->wholesale) {
      mode = "wholesale";
      rate = terms->discount_rate;
    }
  }
  set_sale_customer(db, sale->id, customer_id, mode, rate);
  // The row in memory dates from before the update, so it is given the new mode before
  // `line_request` builds price requests from it.
  sale->pricing_mode = mode;
  // Lines not negotiated follow the customer's prices.
  for (const auto& item : load_items(db, sale->id)) {
    // Misc lines are skipped before `variant_id` is dereferenced below; negotiated lines keep the
    // price agreed with the customer.
    if (item.is_misc || item.negotiated) continue;
    auto price =
        catalogue::price_sale_line(db, line_request(sale.value(), *item.variant_id, item.packaging_id, item.quantity));
    if (!price) return price.error();
    reprice_line(db, item.id, price.value());
  }
  // Runs after the last line is repriced, since the totals depend on the new line prices as well
  // as on the customer's rate.
  if (auto s = update_totals(db, sale->id); !s) return s.error();
  return load_sale(db, sale->id);
}

// Two conditions are checked in turn: the sale is still open, and it has no payment at all. The
// row is kept and closed as cancelled, not deleted.
Result<SaleRow> cancel_sale(db::Connection& db, SaleId sale_id) {
  auto sale = load_sale(db, sale_id);
  if (!sale) return sale.error();
  if (!is_open(sale->status)) return Error::conflict("Seule une vente en cours peut être annulée.");
  if (!load_payments(db, sale->id).empty())
    return Error::conflict(
        "Des paiements sont enregistrés sur cette vente : l'annuler perdrait la trace de l'argent encaissé.");
  close_sale(db, sale->id, SaleStatus::Cancelled, now_text());
  return load_sale(db, sale->id);
}

Status may_hand_over(const SaleRow& sale) {
  if (sale.status != SaleStatus::Paid) return Error::conflict("Seule une vente payée peut être remise au client.");
  return ok_status();
}

Status hand_over_items(db::Connection& db, const SaleRow& sale, const std::vector<ItemRow>& items,
                       const std::map<std::int64_t, Quantity>& handed, std::optional<std::int64_t> user) {
  // Holds pointers into `items`, so that vector must stay unchanged until the deliveries are
  // written.
  std::map<std::int64_t, const ItemRow*> by_id;
  for (const auto& item : items) by_id.emplace(item.id, &item);
  std::vector<LineOut> out;
  out.reserve(handed.size());
  for (const auto& [id, q] : handed) {
    const auto it = by_id.find(id);
    if (it == by_id.end()) return Error::not_found("Ligne introuvable sur cette vente.");
    // The test comes after the lookup: a zero for a line of this sale is ignored, but an unknown
    // line id is refused even with a zero quantity.
    if (q.is_zero()) continue;
    const auto& item = *it->second;
    // With 5 sold and 3 already delivered, 2 remain: handing over 2 passes, 3 is refused.
    if (q > item.quantity.less_floor_zero(item.delivered))
      return Error::invalid("« " + item.label + " » : la quantité remise dépasse ce qui reste à remettre.");
    out.push_back({&item, q});
  }
  // Reached with an empty map or with zeros only, so a hand-over that moves nothing is an error.
  if (out.empty()) return field_error("lines", "Indiquez au moins un article remis.");
  // In the other stock modes only the delivered quantities change here. A stock error returns
  // before `add_delivered`, so the lines are not marked as delivered.
  if (sale.stock_mode == StockMode::OnDelivery)
    if (auto s = stock_out(db, sale, out, user, now_text()); !s) return s.error();
  std::vector<Handed> delivered;
  delivered.reserve(out.size());
  for (const auto& line : out) delivered.push_back({line.item->id, line.quantity});
  add_delivered(db, delivered);
  return ok_status();
}

Result<SaleRow> hand_over(db::Connection& db, SaleId sale_id, const std::map<std::int64_t, Quantity>& handed,
                          std::optional<std::int64_t> user) {
  auto sale = load_sale(db, sale_id);
  if (!sale) return sale.error();
  if (auto s = may_hand_over(sale.value()); !s) return s.error();
  if (auto s = hand_over_items(db, sale.value(), load_items(db, sale->id), handed, user); !s) return s.error();
  return load_sale(db, sale->id);
}

Result<SaleId> add_opening_sale(db::Connection& db, const OpeningSale& in, std::optional<std::int64_t> user,
                                const std::string& now) {
  if (!stores::is_active_store(db, in.store_id)) return field_error("store_id", "Dépôt introuvable ou inactif.");
  if (in.customer_id && !customers::customer_exists(db, *in.customer_id))
    return field_error("customer_id", "Client introuvable.");
  if (in.lines.empty()) return field_error("lines", "Ajoutez au moins une ligne à la vente.");
  // Checked lines wait here until the total is known, because the sale row is inserted first and
  // its lines need its id.
  struct Line {
    std::int64_t variant_id;
    std::string label;
    Quantity quantity;
    Money price, total;
  };
  std::vector<Line> lines;
  MoneyTotal sum;
  for (std::size_t k = 0; k < in.lines.size(); ++k) {
    const auto& l = in.lines[k];
    // Builds the path of the refused input, counted from 0: a bad quantity on the second line is
    // reported on `lines.1.quantity`.
    const std::string at = "lines." + std::to_string(k);
    const auto facts = catalogue::variant_facts(db, l.variant_id);
    if (!facts) return Error::not_found("Article introuvable.");
    auto label = line_label(db, l.variant_id, std::nullopt);
    const auto refuse = [](const std::string& field, const std::string& message) {
      return Error::invalid(message).field(field, message);
    };
    if (l.quantity.milli() <= 0) return refuse(at + ".quantity", label + " : la quantité doit être supérieure à 0.");
    // A given price of 0 is kept; only a missing one falls back to the display price.
    const Money price = l.unit_price.value_or(facts->display_price);
    if (price.is_negative()) return refuse(at + ".unit_price", label + " : le prix ne peut pas être négatif.");
    auto total = http::line_total(price, l.quantity);
    if (!total) return Error(total.error()).field(at, total.error().message);
    sum.add(total.value());
    lines.push_back({l.variant_id, std::move(label), l.quantity, price, total.value()});
  }
  // The sum can fail even when each line total is valid, so it is checked here and reported on
  // `lines` as a whole.
  auto total = sum.money();
  if (!total) return Error(total.error()).field("lines", total.error().message);
  if (auto s = http::check_amount(total.value()); !s) return Error(s.error()).field("lines", s.error().message);
  // A date such as 2024-03-05 becomes 2024-03-05T00:00:00Z, the start of that day in UTC.
  const auto created_at = in.sale_date ? *in.sale_date + "T00:00:00Z" : now;
  const auto id = insert_opening_sale(db, in.store_id, in.customer_id, total.value(), user, created_at);
  for (const auto& l : lines) insert_opening_line(db, id, l.variant_id, l.label, l.quantity, l.price, l.total);
  return id;
}

}  // namespace zelko::pos
