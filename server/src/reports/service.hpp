#pragma once

// The reports: the day's figures, the trends of a window of days and the five CSV files.

#include "db/database.hpp"
#include "reports/records.hpp"
#include "reports/rules.hpp"

#include <string>
#include <vector>

namespace zelko::reports {

// Today's UTC date by the server's clock.
std::string today();

struct Summary {
  Totals totals;
  Money average_basket;
  MoneyTotal credit_outstanding;
  MoneyTotal estimated_margin;
  std::int64_t margin_rate_tenths = 0;
  std::vector<Group> payments_by_method;
  std::vector<ProductRow> top_products;
  std::vector<CityRow> by_city;
  std::vector<LowLevel> low_stock;
  std::int64_t low_stock_count = 0;
};
Summary day_summary(db::Connection& db, const std::string& day);

struct Trends {
  Window window;
  Totals totals;
  Money average_basket;
  std::vector<DaySeries::Day> series;
  std::vector<Group> by_channel;
  std::vector<Group> by_payment_method;
  std::vector<ProductRow> top_products;
};
Trends trends(db::Connection& db, const Window& window);

// The files, each written whole through the writer (header first). A period starting after its
// end gives the header alone.
extern const char* const kSalesHeader;
extern const char* const kJournalHeader;
extern const char* const kSyscohadaHeader;
extern const char* const kCreditHeader;
extern const char* const kPayablesHeader;
void write_sales(db::Connection& db, const Period& period, CsvWriter& out);
void write_journal(db::Connection& db, const Period& period, CsvWriter& out);
void write_syscohada(db::Connection& db, const Period& period, CsvWriter& out);
void write_credit(db::Connection& db, CsvWriter& out);
void write_payables(db::Connection& db, CsvWriter& out);

}  // namespace zelko::reports
