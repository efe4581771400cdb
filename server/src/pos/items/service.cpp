/*
 * Applies changes to the lines of a sale and keeps its totals in step. The public calls on a sale
 * id follow one path: load the sale and require it open, work out the line's price, write the
 * line, then update the totals. Errors return before the line is written, except one from the
 * totals update itself, so the caller's transaction must cover the whole call. Catalogue lines are
 * priced by the catalogue module, while free lines are just unit price times quantity.
 */
#include "pos/items/service.hpp"

#include "expenses/records.hpp"
#include "http/body.hpp"
#include "pos/items/records.hpp"
#include "pos/service.hpp"
#include "treasury/records.hpp"

namespace zelko::pos {

namespace {

// Searching within the sale's lines also proves that the line belongs to it, which the writes by
// line id do not check.
Result<ItemRow> find_item(db::Connection& db, SaleId sale_id, std::int64_t item_id) {
  for (auto& item : load_items(db, sale_id))
    if (item.id == item_id) return item;
  return Error::not_found("Ligne introuvable sur cette vente.");
}

// The open state is checked here as well as in the routes, so the rule holds for callers that do
// not come through HTTP.
Result<SaleRow> editable_sale(db::Connection& db, SaleId sale_id) {
  auto sale = load_sale(db, sale_id);
  if (!sale) return sale.error();
  if (auto s = require_open(sale.value()); !s) return s.error();
  return sale;
}

}  // namespace

catalogue::LineRequest line_request(const SaleRow& sale, std::int64_t variant_id,
                                    std::optional<std::int64_t> packaging_id, Quantity quantity) {
  catalogue::LineRequest r;
  r.variant_id = variant_id;
  r.packaging_id = packaging_id;
  r.quantity = quantity;
  // The mode is read from the sale, not from the customer, so lines priced at different times
  // follow the same mode while the sale keeps it.
  r.wholesale = sale.pricing_mode == "wholesale";
  return r;
}

// The merge is settled before pricing, because the price must be asked for the final quantity:
// adding 3 to a line of 2 prices 5, not 3.
Result<SaleState> add_line(db::Connection& db, SaleId sale_id, const LineInput& line) {
  auto sale = editable_sale(db, sale_id);
  if (!sale) return sale.error();
  auto ask = line_request(sale.value(), line.variant_id, line.packaging_id, line.quantity);
  const bool negotiated = line.negotiated_price.has_value();
  if (negotiated) {
    ask.negotiated_price = line.negotiated_price;
    // The right to negotiate is taken as already checked by the caller; the floor may be crossed
    // only if an approver is recorded.
    ask.may_negotiate = true;
    ask.floor_approved = line.approved_by.has_value();
  }
  // A negotiated price always makes a line of its own.
  std::optional<MergeableLine> merge_into;
  if (!negotiated) merge_into = find_mergeable_line(db, sale->id, line.variant_id, line.packaging_id);
  Quantity total_quantity = line.quantity;
  if (merge_into) {
    auto merged = total_quantity.plus(merge_into->quantity);
    if (!merged) return field_error("quantity", merged.error().message);
    // Both parts may be valid while their sum is not, so the merged quantity goes through the
    // check again.
    if (auto s = http::check_quantity(merged.value()); !s) return field_error("quantity", s.error().message);
    total_quantity = merged.value();
  }
  ask.quantity = total_quantity;
  auto price = catalogue::price_sale_line(db, ask);
  if (!price) return price.error();
  if (merge_into) {
    // The existing line is priced again as a whole, so the 2 units already there take the price
    // found for 5.
    reprice_line(db, merge_into->id, total_quantity, price.value());
  } else {
    // The braces fill NewLine by position; reordering its fields would need the same change here
    // and in add_priced_line.
    insert_line(db, {sale->id, line.variant_id, line.packaging_id, packaging_factor(db, line.packaging_id),
                     line_label(db, line.variant_id, line.packaging_id), total_quantity, price.value(), negotiated,
                     line.reason, line.approved_by});
  }
  return update_totals(db, std::move(sale.value()));
}

Result<SaleRow> change_line_quantity(db::Connection& db, SaleId sale_id, std::int64_t item_id, Quantity quantity) {
  auto sale = editable_sale(db, sale_id);
  if (!sale) return sale.error();
  auto item = find_item(db, sale->id, item_id);
  if (!item) return item.error();
  // Starts from the stored prices, so whatever the branches below leave alone is written back
  // unchanged.
  Money unit = item->unit_price, list = item->unit_display_price, total;
  // Free lines must be split off first: they are stored without a variant, and the other branch
  // dereferences variant_id.
  if (item->is_misc) {
    auto line = http::line_total(unit, quantity);
    if (!line) return field_error("quantity", line.error().message);
    total = line.value();
  } else {
    auto ask = line_request(sale.value(), *item->variant_id, item->packaging_id, quantity);
    if (item->negotiated) {
      // The price agreed stays; pricing still checks the quantity against the product.
      ask.negotiated_price = item->unit_price;
      ask.may_negotiate = true;
      // The floor was settled when the line was added, so changing 2 to 4 does not ask for a
      // manager again.
      ask.floor_approved = true;
    }
    auto price = catalogue::price_sale_line(db, ask);
    if (!price) return price.error();
    unit = price->unit_price;
    // A negotiated line keeps the list price stored when it was agreed.
    if (!item->negotiated) list = price->list_price;
    total = price->line_total;
  }
  set_line_quantity(db, item->id, quantity, unit, list, total);
  if (auto s = update_totals(db, sale->id); !s) return s.error();
  // The sale loaded at the top still holds the old totals, so it is read again after the update.
  return load_sale(db, sale->id);
}

Result<SaleRow> remove_line(db::Connection& db, SaleId sale_id, std::int64_t item_id) {
  auto sale = editable_sale(db, sale_id);
  if (!sale) return sale.error();
  auto item = find_item(db, sale->id, item_id);
  if (!item) return item.error();
  // Uses the id of the line found on this sale, so a stray id has already ended in a 404.
  delete_line(db, item->id);
  if (auto s = update_totals(db, sale->id); !s) return s.error();
  return load_sale(db, sale->id);
}

Result<SaleRow> add_misc_line(db::Connection& db, SaleId sale_id, const MiscLineInput& line) {
  auto sale = editable_sale(db, sale_id);
  if (!sale) return sale.error();
  if (line.expense_category_id && !expenses::category_exists(db, *line.expense_category_id))
    return Error::not_found("Catégorie de dépense introuvable.");
  if (line.expense_account_id && !treasury::active_account_exists(db, *line.expense_account_id))
    return Error::not_found("Compte de trésorerie introuvable.");
  // The category is what marks the line as having an expense: an account, amount or note without
  // one is refused rather than dropped.
  if ((line.expense_account_id || line.expense_amount || line.expense_note) && !line.expense_category_id)
    return field_error("expense_category_id", "Choisissez la catégorie de la dépense.");
  auto total = http::line_total(line.unit_price, line.quantity);
  if (!total) return field_error("unit_price", total.error().message);
  // 2 at 1500 with a category and no amount records an expense of 3000. Without a category it
  // stays none, and an explicit 0 is kept.
  auto expense = line.expense_amount;
  // The expense defaults to what the customer is billed.
  if (line.expense_category_id && !expense) expense = total.value();
  insert_misc_line(db, {sale->id, line.label, line.quantity, line.unit_price, total.value(), line.expense_category_id,
                        expense, line.expense_account_id, line.expense_note});
  if (auto s = update_totals(db, sale->id); !s) return s.error();
  return load_sale(db, sale->id);
}

// The caller must check that the sale is open and call update_totals after its last line; until
// then the totals do not include what was added. Calling it twice for one variant gives two lines,
// each priced for its own quantity.
Status add_priced_line(db::Connection& db, const SaleRow& sale, std::int64_t variant_id, Quantity quantity) {
  auto price = catalogue::price_sale_line(db, line_request(sale, variant_id, std::nullopt, quantity));
  if (!price) return price.error();
  insert_line(db, {sale.id, variant_id, std::nullopt, Quantity::from_units(1), line_label(db, variant_id, std::nullopt),
                   quantity, price.value(), false, std::nullopt, std::nullopt});
  return ok_status();
}

}  // namespace zelko::pos
