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
  };
}

}  // namespace zelko::reports
