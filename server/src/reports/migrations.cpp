#include "reports/routes.hpp"

namespace zelko::reports {

// Append only: a migration that has run is never edited.
std::vector<db::Migration> migrations() {
  return {
      // The reports read sales by the day they were paid and the levels that have a threshold; a
      // sale's own credit entries and allocations are read through invoicing's indexes.
      {110, "indexes of the reports", R"sql(
        CREATE INDEX sales_paid ON sales(paid_at) WHERE paid_at IS NOT NULL;
        CREATE INDEX stock_levels_threshold ON stock_levels(threshold) WHERE threshold > 0;
      )sql"},
      // The day's and the window's figures read from indexes alone. Without the first, a paid sale
      // was found through the history's (status, created_at) index: every paid sale ever read for a
      // day. Only the low levels are in the last, so counting them no longer reads every level that
      // has a threshold; it also gives them furthest below first.
      {190, "the figures' own indexes", R"sql(
        CREATE INDEX sales_paid_figures ON sales(status, paid_at, store_id, channel, total_amount, vat_amount)
          WHERE paid_at IS NOT NULL;
        CREATE INDEX sale_items_figures
          ON sale_items(sale_id, variant_id, is_misc, quantity, packaging_factor, line_total, expense_amount);
        CREATE INDEX sale_payments_figures ON sale_payments(sale_id, method, amount, change_given);
        DROP INDEX stock_levels_threshold;
        CREATE INDEX stock_levels_low ON stock_levels(threshold - quantity, variant_id, quantity, threshold)
          WHERE threshold > 0 AND quantity <= threshold;
      )sql"},
  };
}

}  // namespace zelko::reports
