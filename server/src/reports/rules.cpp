/*
 * Works out the reports' figures and formats without touching the database or the network. Query
 * dates become a checked Window or Period; rows are then fed one by one into DaySeries, CodeTally
 * or ProductTally, which add up in wide totals and are sorted only when read. CsvWriter turns
 * cells into text and passes it to its sink in pieces, and needs finish() after the last row. The
 * accounting functions turn sales, returns and treasury movements into pieces whose lines set
 * debits against credits on the chart's accounts.
 */
#include "reports/rules.hpp"

#include "customers/rules.hpp"
#include "treasury/rules.hpp"

#include <algorithm>

namespace zelko::reports {

namespace {

// The same message serves as the general error and as the one attached to the query field.
Error date_error(const char* field, const char* message) { return Error::bad_input(message).field(field, message); }

constexpr const char* kBadFrom = "Date de début invalide : AAAA-MM-JJ attendu.";
constexpr const char* kBadTo = "Date de fin invalide : AAAA-MM-JJ attendu.";

// A given, non-empty date, checked.
Result<std::optional<std::string>> read_date(const std::optional<std::string>& text, const char* field,
                                             const char* message) {
  // A missing date and an empty one ("from=") both succeed with no value. Callers therefore have
  // two tests: whether the Result holds an error, then whether the optional inside holds a date.
  if (!text || text->empty()) return std::optional<std::string>();
  if (!treasury::is_iso_date(*text)) return date_error(field, message);
  return std::optional<std::string>(*text);
}

}  // namespace

Money absolute(Money m) {
  // Negated in the wide type, where the lowest amount still has an opposite. Should the result not
  // fit back into Money, it becomes zero.
  return m.is_negative() ? Money::from_wide(-static_cast<WideInt>(m.cents())).value_or(Money()) : m;
}

// ---- days ------------------------------------------------------------------------------------------

std::string day_after(std::string_view date) { return customers::add_days(date, 1); }

Result<Window> trend_window(const std::optional<std::string>& from, const std::optional<std::string>& to,
                            const std::string& today) {
  auto f = read_date(from, "from", kBadFrom);
  if (!f) return f.error();
  auto t = read_date(to, "to", kBadTo);
  if (!t) return t.error();
  Window w;
  // With only a start, the end is 29 days after it, not today: from 2026-12-01 gives 2026-12-30.
  // With neither, the end is today.
  w.to = t->value_or(f.value() ? customers::add_days(**f, kDefaultDays - 1) : today);
  // The offset is 29 because both ends count: an end of 2026-12-16 gives a start of 2026-11-17,
  // which makes 30 days.
  w.from = f->value_or(customers::add_days(w.to, -(kDefaultDays - 1)));
  // Dates are compared as text, here and below. This works because YYYY-MM-DD has a fixed width
  // and its largest unit first, so both must have passed read_date or come in that form.
  if (w.from > w.to) return date_error("from", "La date de début est après la date de fin.");
  // The last day allowed, counted from the first: 366 days at most, both ends included.
  if (customers::add_days(w.from, kLongestWindow - 1) < w.to)
    return date_error("to", "La période ne peut pas dépasser 366 jours.");
  return w;
}

// The bound is the day after, to be compared with "before". With an end of 2026-12-16 it is
// 2026-12-17, so a timestamp late on the 16th is still in, whatever its time of day.
std::optional<std::string> Period::upper() const {
  if (!to) return std::nullopt;
  return day_after(*to);
}

// Unlike trend_window, this fills in no missing side and checks neither order nor length. A start
// after the end passes, and Period::empty() is how a caller finds out.
Result<Period> export_period(const std::optional<std::string>& from, const std::optional<std::string>& to) {
  auto f = read_date(from, "from", kBadFrom);
  if (!f) return f.error();
  auto t = read_date(to, "to", kBadTo);
  if (!t) return t.error();
  return Period{f.value(), t.value()};
}

DaySeries::DaySeries(const Window& window) {
  // Lays out every day at zero, in ascending order, which the binary search in add() relies on. An
  // empty date ends the loop, and an inverted window yields no days.
  for (std::string d = window.from; !d.empty() && d <= window.to; d = day_after(d)) days_.push_back({d, {}});
}

bool DaySeries::add(std::string_view timestamp, Money amount) {
  // A false return means the amount was not counted. The emptiness test must come before front()
  // and back() are read.
  if (timestamp.size() < 10 || days_.empty()) return false;
  const std::string day(timestamp.substr(0, 10));
  if (day < days_.front().date || day > days_.back().date) return false;
  auto it =
      std::lower_bound(days_.begin(), days_.end(), day, [](const Day& d, const std::string& v) { return d.date < v; });
  // Text within the bounds need not be a day: "2026-12-1x" sorts between the 19th and the 20th.
  // Only an exact match is counted.
  if (it == days_.end() || it->date != day) return false;
  it->amount.add(amount);
  return true;
}

// ---- the day's figures -----------------------------------------------------------------------------

Money average_basket(const MoneyTotal& revenue, std::int64_t count) {
  // Also keeps the division below from dividing by zero.
  if (count <= 0) return Money();
  const WideInt per_franc = static_cast<WideInt>(count) * 100;
  const WideInt cents = revenue.cents();
  // Half the divisor is added with the sign of the amount, since integer division drops the
  // fraction towards zero. For 25.00 over 2 sales: (2500 + 100) / 200 = 13, so 12.5 becomes 13
  // francs.
  const WideInt francs = (cents >= 0 ? cents + per_franc / 2 : cents - per_franc / 2) / per_franc;
  return Money::from_wide(francs * 100).value_or(Money());
}

std::int64_t margin_rate_tenths(const MoneyTotal& margin, const MoneyTotal& revenue) {
  if (revenue.cents() <= 0) return 0;
  // The factor 1000 is 100 for the per cent times 10 for the tenths. A margin of 1.00 on 3.00
  // gives (100000 + 150) / 300 = 333, or 33.3 %.
  const WideInt scaled = margin.cents() * 1000;
  const WideInt half = revenue.cents() / 2;
  const WideInt tenths = (scaled >= 0 ? scaled + half : scaled - half) / revenue.cents();
  return static_cast<std::int64_t>(tenths);
}

nlohmann::json rate_json(std::int64_t tenths) {
  // A whole rate is returned as an integer because the JSON library prints the double 12 as 12.0.
  if (tenths % 10 == 0) return tenths / 10;
  return static_cast<double>(tenths) / 10.0;
}

std::string product_label(const std::string& product, const std::optional<std::string>& variant) {
  if (!variant || variant->empty()) return product;
  return product + " — " + *variant;
}

// ---- tallies of a window's rows ------------------------------------------------------------------

void CodeTally::add(std::string_view code, Money amount) {
  // The code is read without a check because add() is the only place that creates groups and it
  // sets one each time. The search is linear, which suits a short list of codes.
  auto it = std::find_if(groups_.begin(), groups_.end(), [&](const Group& g) { return *g.code == code; });
  // A new group starts at zero and falls through to the common additions. The iterator is taken
  // from insert, as growing the vector invalidates the old one.
  if (it == groups_.end()) it = groups_.insert(groups_.end(), Group{std::string(code), 0, {}});
  ++it->count;
  it->amount.add(amount);
}

std::vector<Group> CodeTally::groups() const {
  // Sorts a copy, so rows can still be added afterwards. Codes are unique here, so equal amounts
  // still get a fixed order.
  auto out = groups_;
  std::sort(out.begin(), out.end(), [](const Group& a, const Group& b) {
    if (a.amount.cents() != b.amount.cents()) return a.amount.cents() > b.amount.cents();
    return *a.code < *b.code;
  });
  return out;
}

void ProductTally::add(std::int64_t variant_id, Quantity quantity, Quantity packaging_factor, Money line_total) {
  auto& s = sold_[variant_id];
  // Thousandths times thousandths are millionths, so 500 is half of the 1000 divided by next. For
  // 2.5 units of 0.333: 2500 × 333 + 500 = 833000, giving 833 thousandths. The product is formed
  // in the wide type to avoid overflow.
  const WideInt units = static_cast<WideInt>(quantity.milli()) * packaging_factor.milli() + 500;
  s.quantity_milli += static_cast<std::int64_t>(units / 1000);
  s.revenue.add(line_total);
}

std::vector<std::int64_t> ProductTally::variants() const {
  std::vector<std::int64_t> out;
  out.reserve(sold_.size());
  // The ids come in the hash map's order, which is unspecified.
  for (const auto& [id, s] : sold_) out.push_back(id);
  return out;
}

std::vector<std::int64_t> ProductTally::contenders(int limit) const {
  std::vector<std::int64_t> out;
  if (limit <= 0) return out;
  std::vector<WideInt> revenues;
  revenues.reserve(sold_.size());
  for (const auto& [id, s] : sold_) revenues.push_back(s.revenue.cents());
  // With no more variants than the limit, all are kept. This also keeps the read at limit - 1
  // inside the vector.
  const bool all = revenues.size() <= static_cast<std::size_t>(limit);
  WideInt least = 0;
  if (!all) {
    // Places the limit-th largest revenue at its index without a full sort.
    std::nth_element(revenues.begin(), revenues.begin() + (limit - 1), revenues.end(), std::greater<>());
    least = revenues[static_cast<std::size_t>(limit - 1)];
  }
  // Ties with the threshold are kept, so more than limit ids may come back: revenues 900, 500,
  // 500, 200 with a limit of 2 give three. The names, not known here, decide between them in
  // best().
  for (const auto& [id, s] : sold_)
    if (all || s.revenue.cents() >= least) out.push_back(id);
  return out;
}

std::vector<ProductRow> ProductTally::best(int limit, const std::vector<VariantName>& names) const {
  std::vector<ProductRow> out;
  // Rows follow the names given, so an id listed twice would give two rows. A name without sales
  // is skipped.
  for (const auto& n : names) {
    const auto it = sold_.find(n.id);
    if (it == sold_.end()) continue;
    out.push_back({n.id, n.product, n.variant, Quantity::from_milli(it->second.quantity_milli), it->second.revenue});
  }
  std::sort(out.begin(), out.end(), [](const ProductRow& a, const ProductRow& b) {
    if (a.revenue.cents() != b.revenue.cents()) return a.revenue.cents() > b.revenue.cents();
    if (a.product != b.product) return a.product < b.product;
    return a.variant_id < b.variant_id;
  });
  // A negative limit counts as zero; converted to an unsigned size directly, it would become huge
  // and cut nothing.
  if (out.size() > static_cast<std::size_t>(std::max(limit, 0)))
    out.resize(static_cast<std::size_t>(std::max(limit, 0)));
  return out;
}

std::vector<CityRow> by_city(const std::vector<StoreDay>& stores) {
  std::vector<CityRow> out;
  for (const auto& s : stores) {
    // A closed or virtual store is counted only if it sold something that day, and then also in
    // its city's store_count. A listed store without sales still shows its city, with zeros.
    if (!s.listed && s.sales_count <= 0) continue;
    auto it = std::find_if(out.begin(), out.end(), [&](const CityRow& c) { return c.city == s.city; });
    if (it == out.end()) it = out.insert(out.end(), CityRow{s.city, 0, 0, {}});
    ++it->store_count;
    it->sales_count += s.sales_count;
    it->revenue.add(s.revenue);
  }
  std::sort(out.begin(), out.end(), [](const CityRow& a, const CityRow& b) {
    if (a.revenue.cents() != b.revenue.cents()) return a.revenue.cents() > b.revenue.cents();
    return a.city < b.city;
  });
  return out;
}

// ---- CSV -------------------------------------------------------------------------------------------

std::string csv_text(std::string_view text) {
  std::string out;
  // Spreadsheets may run text that starts this way as a formula. The apostrophe goes in before the
  // quoting test, so "=A1;B" gets both the apostrophe and the quotes around it.
  if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@')) out += '\'';
  out.append(text);
  if (out.find_first_of(";\"\r\n") == std::string::npos) return out;
  std::string quoted = "\"";
  for (const char c : out) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string csv_amount(const MoneyTotal& amount) {
  // "1500.50" → "1500,50", "-20000.00" → "-20000".
  std::string text = amount.to_string();
  const auto dot = text.find('.');
  if (dot == std::string::npos) return text;
  if (text.compare(dot + 1, std::string::npos, "00") == 0) return text.substr(0, dot);
  text[dot] = ',';
  return text;
}

// Nothing is sent here: the mark, which tells spreadsheets the text is UTF-8, and the header wait
// in the buffer. The header is written as given, so it must already be separated by semicolons.
CsvWriter::CsvWriter(Sink sink, std::string_view header, std::size_t piece) : sink_(std::move(sink)), piece_(piece) {
  buffer_ = "\xEF\xBB\xBF";
  buffer_.append(header);
  buffer_ += "\r\n";
}

void CsvWriter::cell(const Cell& c) {
  if (const auto* text = std::get_if<std::string>(&c)) {
    buffer_ += csv_text(*text);
  } else if (const auto* money = std::get_if<Money>(&c)) {
    // Amounts bypass csv_text, so a negative one keeps its minus sign without an apostrophe and
    // stays a number.
    buffer_ += csv_amount(MoneyTotal(*money));
  } else if (const auto* total = std::get_if<MoneyTotal>(&c)) {
    buffer_ += csv_amount(*total);
  } else {
    // The whole number is the one alternative left. A type added to Cell needs a branch above, or
    // std::get throws here.
    buffer_ += std::to_string(std::get<std::int64_t>(c));
  }
}

bool CsvWriter::flush_if_full() {
  // Tested after a complete row, so pieces end on a row boundary and may exceed the set size. Once
  // the sink has refused, nothing empties the buffer until finish(), so callers must stop at the
  // first false.
  if (buffer_.size() >= piece_ && open_) {
    open_ = sink_(buffer_);
    buffer_.clear();
  }
  return open_;
}

bool CsvWriter::row(std::initializer_list<Cell> cells) { return row(cells.begin(), cells.end()); }

bool CsvWriter::row(const Cell* first, const Cell* last) {
  for (const Cell* c = first; c != last; ++c) {
    if (c != first) buffer_ += ';';
    cell(*c);
  }
  buffer_ += "\r\n";
  return flush_if_full();
}

void CsvWriter::finish() {
  // A second call sends nothing, because the buffer is cleared either way.
  if (open_ && !buffer_.empty()) open_ = sink_(buffer_);
  buffer_.clear();
}

// ---- SYSCOHADA --------------------------------------------------------------------------------------

namespace chart {
// sales_journal recognises the customer's line by this number, so the sales and VAT accounts must
// keep different ones.
const Account kCustomers{"411", "Clients"};
const Account kCustomerAdvances{"4191", "Clients, avances et acomptes reçus"};
const Account kSuppliers{"401", "Fournisseurs, dettes en compte"};
const Account kVatCollected{"4431", "TVA facturée sur ventes"};
const Account kSales{"701", "Ventes de marchandises"};
const Account kCapital{"101", "Capital social"};
const Account kPending{"471", "Débiteurs et créditeurs divers"};
const Account kTransfers{"585", "Virements de fonds"};
const Account kOtherExpenses{"658", "Charges diverses"};
const Account kCommissions{"622", "Rémunérations d'intermédiaires et de conseils"};
const Account kWages{"661", "Rémunérations directes versées au personnel"};
}  // namespace chart

Account treasury_account(treasury::AccountKind kind) {
  // Every kind is listed and there is no default, so a compiler that checks enum switches can
  // point out a new one. Currency vaults and other accounts share the cash account.
  switch (kind) {
    case treasury::AccountKind::Bank:
      return {"521", "Banques"};
    case treasury::AccountKind::MobileMoney:
      return {"552", "Monnaie électronique"};
    case treasury::AccountKind::Cash:
    case treasury::AccountKind::FxVault:
    case treasury::AccountKind::Other:
      break;
  }
  return {"571", "Caisse"};
}

std::string journal_of(treasury::AccountKind kind) {
  switch (kind) {
    case treasury::AccountKind::Cash:
    case treasury::AccountKind::FxVault:
      return "CA";
    case treasury::AccountKind::Bank:
      return "BQ";
    case treasury::AccountKind::MobileMoney:
      return "MM";
    case treasury::AccountKind::Other:
      break;
  }
  // Other accounts get this journal even though treasury_account books them as cash.
  return "OD";
}

bool balanced(const Piece& piece) {
  // Summed in MoneyTotal, as in the tallies. A piece without lines counts as balanced.
  MoneyTotal debit, credit;
  for (const auto& l : piece.lines) {
    debit.add(l.debit);
    credit.add(l.credit);
  }
  return debit == credit;
}

namespace {

// total = what the customer owes, vat = its VAT part; `back` writes the sale back.
Piece sales_journal(std::string date, std::string number, const std::string& label, Money total, Money vat, bool back) {
  // The VAT is kept between zero and the total, so for a total that is not negative the sales and
  // VAT lines add up to the customer's line.
  const Money vat_part = vat.is_negative() ? Money() : (vat > total ? total : vat);
  const Money without_vat = total.less_floor_zero(vat_part);
  Piece p{std::move(date), std::string(kSalesJournal), std::move(number), {}};
  // Adds one line and picks its side; back swaps all of them. A total of 1180 with 180 of VAT
  // debits 411 by 1180 and credits 701 by 1000 and 4431 by 180. Zero amounts add no line, so a
  // sale without VAT has two.
  const auto side = [&](const Account& a, Money owed_to_shop) {
    if (owed_to_shop.is_zero()) return;
    // Money the customer owes is a debit of his account, a credit of the sales and of the VAT.
    const bool debit = (a.number == chart::kCustomers.number) != back;
    p.lines.push_back({a, label, debit ? owed_to_shop : Money(), debit ? Money() : owed_to_shop});
  };
  side(chart::kCustomers, total);
  side(chart::kSales, without_vat);
  side(chart::kVatCollected, vat_part);
  return p;
}

}  // namespace

Piece sale_piece(std::string date, std::string number, const std::string& label, Money total, Money vat) {
  return sales_journal(std::move(date), std::move(number), label, total, vat, false);
}

Piece sale_reversal(std::string date, std::string number, const std::string& label, Money total, Money vat) {
  return sales_journal(std::move(date), std::move(number), label, total, vat, true);
}

Piece return_piece(std::string date, std::string number, const std::string& label, Money returned, Money sale_total,
                   Money sale_vat) {
  Money vat;
  // Guards the division by the sale's total; without VAT on the sale, the return has none either.
  if (sale_total > Money() && sale_vat > Money()) {
    // The VAT of the part returned, in the sale's proportion, half away from zero.
    const WideInt product = static_cast<WideInt>(returned.cents()) * sale_vat.cents();
    // Returning 590.00 of a sale of 1180.00 with 180.00 of VAT gives (59000 × 18000 + 59000) /
    // 118000 = 9000 cents, or 90.00.
    const WideInt share = (product + sale_total.cents() / 2) / sale_total.cents();
    vat = Money::from_wide(share).value_or(Money());
    if (vat > returned) vat = returned;
  }
  return sales_journal(std::move(date), std::move(number), label, returned, vat, true);
}

// The expense account is used for expenses only, with 658 when there is none. Kinds without an
// account of their own end on the pending account 471.
Account counterpart(treasury::PieceType piece, const std::optional<Account>& expense_account) {
  using treasury::PieceType;
  switch (piece) {
    case PieceType::Sale:
    case PieceType::CreditNote:
      return chart::kCustomers;
    case PieceType::CustomerDeposit:
    case PieceType::CustomerWithdrawal:
      return chart::kCustomerAdvances;
    case PieceType::Expense:
      return expense_account.value_or(chart::kOtherExpenses);
    case PieceType::SupplierPayment:
      return chart::kSuppliers;
    case PieceType::Transfer:
      return chart::kTransfers;
    case PieceType::Opening:
      return chart::kCapital;
    case PieceType::Payroll:
      return chart::kWages;
    case PieceType::Commission:
      return chart::kCommissions;
    case PieceType::ThirdPartyMovement:
    case PieceType::ThirdPartySettlement:
    case PieceType::AgentSwap:
    case PieceType::FxDeal:
    case PieceType::Manual:
      break;
  }
  return chart::kPending;
}

Piece movement_piece(const Movement& m) {
  Piece p{m.date, journal_of(m.account_kind), m.number, {}};
  // Both lines carry this one amount on opposite sides, so the piece balances. A payment of 20000
  // to a supplier from the bank credits 521 and debits 401. A zero movement counts as money in and
  // still gets its two lines.
  const Money amount = absolute(m.signed_amount);
  const bool in = !m.signed_amount.is_negative();
  const Account own = treasury_account(m.account_kind);
  const Account other = counterpart(m.piece, m.expense_account);
  // Money in is a debit of the treasury account; money out a credit of it.
  p.lines.push_back({own, m.label, in ? amount : Money(), in ? Money() : amount});
  p.lines.push_back({other, m.label, in ? Money() : amount, in ? amount : Money()});
  return p;
}

}  // namespace zelko::reports
