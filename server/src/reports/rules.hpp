#pragma once

// Pure rules of the reports: the window of days, the day's figures, the CSV writer and the
// double-entry pieces on the SYSCOHADA chart of accounts.

#include "core/money.hpp"
#include "core/result.hpp"
#include "treasury/records.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace zelko::reports {

// ---- days ------------------------------------------------------------------------------------------

inline constexpr int kDefaultDays = 30;
inline constexpr int kLongestWindow = 366;

// Inclusive UTC calendar dates, YYYY-MM-DD.
struct Window {
  std::string from;
  std::string to;
};

// The trends' window: both dates given, or the side left out taken from `today` (the 30 days ending
// today by default). A malformed date, an inverted window or one beyond 366 days is a French 400.
Result<Window> trend_window(const std::optional<std::string>& from, const std::optional<std::string>& to,
                            const std::string& today);

// An export's period: each side a date or empty (open). A malformed date is a French 400.
struct Period {
  std::optional<std::string> from;
  std::optional<std::string> to;
  // Timestamps at or after `lower` and before `upper` are in the period, where set.
  std::optional<std::string> lower() const { return from; }
  std::optional<std::string> upper() const;
  // A start after the end: no document can be in it.
  bool empty() const { return from && to && *from > *to; }
};
Result<Period> export_period(const std::optional<std::string>& from, const std::optional<std::string>& to);

// The day after a date ("2026-12-31" → "2027-01-01").
std::string day_after(std::string_view date);

// One amount per day of the window, oldest first, zeros included. A timestamp is counted on its UTC
// date (its first ten characters); one outside the window is left out.
class DaySeries {
 public:
  explicit DaySeries(const Window& window);
  bool add(std::string_view timestamp, Money amount);
  struct Day {
    std::string date;
    MoneyTotal amount;
  };
  const std::vector<Day>& days() const { return days_; }

 private:
  std::vector<Day> days_;
};

// ---- the day's figures -----------------------------------------------------------------------------

// Revenue ÷ count, half up to the whole franc; 0 without sales.
Money average_basket(const MoneyTotal& revenue, std::int64_t count);
// margin ÷ revenue × 100 in tenths of a per cent, half away from zero; 0 without revenue.
std::int64_t margin_rate_tenths(const MoneyTotal& margin, const MoneyTotal& revenue);
// Tenths of a per cent as a JSON number in its shortest form: 125 → 12.5, 120 → 12, 0 → 0.
nlohmann::json rate_json(std::int64_t tenths);
// The size of a signed amount.
Money absolute(Money m);
// "Ciment — 50 kg"; the product alone when the variant has no name.
std::string product_label(const std::string& product, const std::optional<std::string>& variant);

// ---- tallies of a window's rows ------------------------------------------------------------------

// What one code (a sale channel, a payment method) adds up to.
struct Group {
  std::optional<std::string> code;
  std::int64_t count = 0;
  MoneyTotal amount;
};

// Amounts added up by code as the rows come; the groups the largest total first, then by code.
class CodeTally {
 public:
  void add(std::string_view code, Money amount);
  std::vector<Group> groups() const;

 private:
  std::vector<Group> groups_;
};

struct ProductRow {
  std::int64_t variant_id = 0;
  std::string product;
  std::optional<std::string> variant;
  Quantity quantity;  // stock units
  MoneyTotal revenue;
};

// A variant's names, for the rows of the best ones.
struct VariantName {
  std::int64_t id = 0;
  std::string product;
  std::optional<std::string> variant;
};

// A window's lines added up by variant as they come; the best variants by revenue.
class ProductTally {
 public:
  // A line of `quantity` units of `packaging_factor` stock units each: counted in stock units,
  // rounded to the thousandth half up as its stock movement was.
  void add(std::int64_t variant_id, Quantity quantity, Quantity packaging_factor, Money line_total);
  // Every variant added, once.
  std::vector<std::int64_t> variants() const;
  // The variants that can be among the `limit` best: those whose revenue is at least the limit-th
  // largest. Only they need their names.
  std::vector<std::int64_t> contenders(int limit) const;
  // The `limit` best by revenue, then by product name, then by variant id; a variant `names` does
  // not name is left out.
  std::vector<ProductRow> best(int limit, const std::vector<VariantName>& names) const;

 private:
  struct Sold {
    std::int64_t quantity_milli = 0;
    MoneyTotal revenue;
  };
  std::unordered_map<std::int64_t, Sold> sold_;
};

struct CityRow {
  std::string city;
  std::int64_t store_count = 0;
  std::int64_t sales_count = 0;
  MoneyTotal revenue;
};

// A store with its city (already named for one without) and the day's sales.
struct StoreDay {
  std::string city;
  bool listed = false;  // active and not virtual
  std::int64_t sales_count = 0;
  MoneyTotal revenue;
};
// The listed stores and any other with sales, by city, the largest revenue first, then by city.
std::vector<CityRow> by_city(const std::vector<StoreDay>& stores);

// ---- CSV -------------------------------------------------------------------------------------------

// A cell of a row: a text (guarded and quoted as needed), an amount (decimal comma, no grouping),
// or a whole number.
using Cell = std::variant<std::string, Money, MoneyTotal, std::int64_t>;

// A text as a field: quoted when it holds ";", a quote, CR or LF (its quotes doubled); a first
// character that would start a formula (=, +, -, @) gets an apostrophe before it.
std::string csv_text(std::string_view text);
// "1500,50", "-20000": the hundredths only when there are some.
std::string csv_amount(const MoneyTotal& amount);

// Writes one file: the byte-order mark and the header first, rows separated by ";" and ended by
// CRLF, handed to `sink` in pieces of about `piece` bytes. Stops writing once the sink refuses.
class CsvWriter {
 public:
  using Sink = std::function<bool(std::string_view)>;
  CsvWriter(Sink sink, std::string_view header, std::size_t piece = 64 * 1024);
  // False once the reader has gone: the caller stops reading rows.
  bool row(std::initializer_list<Cell> cells);
  // Sends what is left; the writer is done.
  void finish();

 private:
  bool row(const Cell* first, const Cell* last);
  void cell(const Cell& c);
  bool flush_if_full();
  Sink sink_;
  std::size_t piece_;
  std::string buffer_;
  bool open_ = true;
};

// ---- SYSCOHADA --------------------------------------------------------------------------------------

struct Account {
  std::string number;
  std::string title;
};

// The chart's accounts the pieces use.
namespace chart {
extern const Account kCustomers;         // 411
extern const Account kCustomerAdvances;  // 4191
extern const Account kSuppliers;         // 401
extern const Account kVatCollected;      // 4431
extern const Account kSales;             // 701
extern const Account kCapital;           // 101
extern const Account kPending;           // 471
extern const Account kTransfers;         // 585
extern const Account kOtherExpenses;     // 658
extern const Account kCommissions;       // 622
extern const Account kWages;             // 661
}  // namespace chart

// The treasury account's own account: cash 571, bank 521, mobile money 552.
Account treasury_account(treasury::AccountKind kind);
// Its journal: "CA" (cash and currencies), "BQ", "MM", "OD" for the rest; the sales' is "VT".
std::string journal_of(treasury::AccountKind kind);
inline constexpr std::string_view kSalesJournal = "VT";

struct Line {
  Account account;
  std::string label;
  Money debit;
  Money credit;
};

struct Piece {
  std::string date;  // YYYY-MM-DD
  std::string journal;
  std::string number;
  std::vector<Line> lines;
};

// Whether the piece's debits equal its credits.
bool balanced(const Piece& piece);

// A sale checked out or an invoice issued: the customer owes its total, the sales account takes it
// without VAT and the VAT account the VAT.
Piece sale_piece(std::string date, std::string number, const std::string& label, Money total, Money vat);
// The same written back: a refunded sale.
Piece sale_reversal(std::string date, std::string number, const std::string& label, Money total, Money vat);
// Goods given back for a credit note: the sale written back for the part returned, its VAT in the
// same proportion as on the sale.
Piece return_piece(std::string date, std::string number, const std::string& label, Money returned, Money sale_total,
                   Money sale_vat);

// A treasury movement: the treasury account against the account its kind of operation settles
// (customers for a payment, advances for a deposit, the expense's own account...). `signed_amount`
// above 0 is money in.
struct Movement {
  std::string date;
  std::string number;
  std::string label;
  treasury::AccountKind account_kind = treasury::AccountKind::Cash;
  treasury::PieceType piece = treasury::PieceType::Manual;
  Money signed_amount;
  // The expense category's account and name, when the movement is an expense that has one.
  std::optional<Account> expense_account;
};
Account counterpart(treasury::PieceType piece, const std::optional<Account>& expense_account);
Piece movement_piece(const Movement& movement);

}  // namespace zelko::reports
