/*
 * Builds the reports from streamed database rows: figures returned as structs, and CSV exports
 * pushed row by row into a writer. For the figures, callbacks feed running totals and tallies
 * while a walk runs, and ranking or averaging waits until it has ended. For the exports, each
 * callback maps one record to cells and returns what the writer answered, which write_piece passes
 * up in the same way. The functions keep no shared state; the helpers at the top settle labels,
 * dates and numbers for the exports.
 */
#include "reports/service.hpp"

#include "core/clock.hpp"
#include "customers/rules.hpp"
#include "pos/kinds.hpp"
#include "treasury/documents.hpp"

#include <unordered_map>

namespace zelko::reports {

namespace {

constexpr int kTopOfDay = 5;
constexpr int kTopOfWindow = 10;
constexpr int kLowStockRows = 20;
constexpr const char* kNoCity = "Sans ville";

// The second bound is the day after the window's last day, so a window that starts and ends on one
// day still spans that day.
Bounds bounds_of(const Window& w) { return {w.from, day_after(w.to)}; }

OpenBounds open_bounds(const Period& p) { return {p.lower(), p.upper()}; }

// Text that names no known status is taken as Draft and comes out as "Brouillon". With no default
// case, a status added to the enum also ends there until it gets its own label.
std::string status_label(std::string_view status) {
  switch (pos::sale_status_of(status).value_or(pos::SaleStatus::Draft)) {
    case pos::SaleStatus::Paid:
      return "Payée";
    case pos::SaleStatus::Refunded:
      return "Remboursée";
    case pos::SaleStatus::Cancelled:
      return "Annulée";
    case pos::SaleStatus::AwaitingPayment:
      return "En attente";
    case pos::SaleStatus::Draft:
      break;
  }
  return "Brouillon";
}

std::string channel_label(std::string_view channel) {
  const auto c = pos::sale_channel_of(channel);
  if (!c) return std::string(channel);
  switch (*c) {
    case pos::SaleChannel::PosAgent:
      return "Agent";
    case pos::SaleChannel::PosCashier:
      return "Caisse";
    case pos::SaleChannel::SelfScan:
      return "Self-scan";
    case pos::SaleChannel::Online:
      break;
  }
  return "En ligne";
}

// What a line's goods cost the shop: the variant's cost price per stock unit, or what a free line's
// expense paid; half up to the hundredth.
WideInt line_cost(const CountedLine& l, Money cost_price) {
  if (l.is_misc) return l.expense_amount.value_or(Money()).cents();
  // A price in cents times two factors in thousandths is a million times too large, hence the
  // division. A price of 1500.00 (150000), quantity 2 (2000) and packaging 12 (12000) give 3600000
  // cents, that is 36000.00.
  const WideInt product = static_cast<WideInt>(cost_price.cents()) * l.quantity.milli() * l.packaging_factor.milli();
  constexpr WideInt kMillion = 1'000'000;
  // Integer division drops the fraction towards zero, so the half is added with the product's own
  // sign: 500000 becomes 1 and -500000 becomes -1.
  return (product >= 0 ? product + kMillion / 2 : product - kMillion / 2) / kMillion;
}

std::string with_customer(std::string what, const std::optional<std::string>& customer) {
  if (customer && !customer->empty()) what += " — " + *customer;
  return what;
}

std::string day_of(const std::string& timestamp) { return timestamp.substr(0, 10); }

// A movement's label: its note, else its kind; the currency said when it is not the franc.
std::string movement_label(const LedgerRow& r) {
  std::string label =
      r.note && !r.note->empty() ? *r.note : std::string(r.piece ? treasury::piece_label(*r.piece) : "Mouvement");
  if (r.currency != "GNF") label += " (" + r.currency + ")";
  return label;
}

// Takes the first non-empty of receipt number and reference, then falls back on the row id, so the
// number is never blank.
std::string movement_number(const LedgerRow& r) {
  if (r.receipt_number && !r.receipt_number->empty()) return *r.receipt_number;
  if (r.reference && !r.reference->empty()) return *r.reference;
  return std::to_string(r.id);
}

bool write_piece(CsvWriter& out, const Piece& p) {
  for (const auto& l : p.lines) {
    const Cell debit = l.debit.is_zero() ? Cell(std::string()) : Cell(l.debit);
    const Cell credit = l.credit.is_zero() ? Cell(std::string()) : Cell(l.credit);
    if (!out.row({p.date, p.journal, p.number, l.account.number, l.account.title, l.label, debit, credit}))
      return false;
  }
  return true;
}

}  // namespace

// The order of the names must match the cells of the row lists below; the write functions send
// data rows only, not these headers.
const char* const kSalesHeader = "date;numero;client;magasin;canal;total;remise;tva;paye;reste_du;statut";
const char* const kJournalHeader = "date;journal;piece;compte;libelle;debit;credit";
const char* const kSyscohadaHeader = "date;journal;piece;compte;intitule;libelle;debit;credit";
const char* const kCreditHeader = "code;client;telephone;plafond;encours;credit_disponible;delai_jours";
const char* const kPayablesHeader = "fournisseur;telephone;total_du;plus_ancienne_echeance";

std::string today() { return iso_utc(now_seconds()).substr(0, 10); }

// Walks the day's sales, lines and payments separately, then derives the average and the margin.
// Credit outstanding and low stock take no bounds, so they show the state at the time of the call
// even when `day` is past.
Summary day_summary(db::Connection& db, const std::string& day) {
  const Bounds b = bounds_of({day, day});
  Summary s;
  std::unordered_map<std::int64_t, StoreDay> by_store;
  each_paid_sale(db, b, [&](const PaidSale& sale) {
    ++s.totals.count;
    s.totals.revenue.add(sale.total);
    s.totals.vat.add(sale.vat);
    auto& store = by_store[sale.store_id];
    ++store.sales_count;
    store.revenue.add(sale.total);
  });
  s.average_basket = average_basket(s.totals.revenue, s.totals.count);
  s.credit_outstanding = credit_outstanding(db);
  // The day's lines first, then the cost price of each variant they sold, read once.
  std::vector<CountedLine> lines;
  ProductTally products;
  each_paid_line(db, b, [&](const CountedLine& l) {
    lines.push_back(l);
    if (!l.is_misc && l.variant_id) products.add(*l.variant_id, l.quantity, l.packaging_factor, l.line_total);
  });
  const auto costs = cost_prices(db, products.variants());
  MoneyTotal cost;
  for (const auto& l : lines) {
    // A line without a variant, or whose variant has no cost price in the map, gets a price of
    // zero, which raises the margin; a free line ignores this price and uses its expense.
    const auto it = l.variant_id ? costs.find(*l.variant_id) : costs.end();
    cost.add(MoneyTotal::from_wide(line_cost(l, it == costs.end() ? Money() : it->second)));
  }
  // Revenue of 118000 with 18000 of VAT leaves 100000; goods costing 70000 then leave a margin of
  // 30000. The rate is worked out against the 100000, not the 118000.
  MoneyTotal without_vat = s.totals.revenue;
  without_vat.subtract(s.totals.vat);
  s.estimated_margin = without_vat;
  s.estimated_margin.subtract(cost);
  s.margin_rate_tenths = margin_rate_tenths(s.estimated_margin, without_vat);
  CodeTally methods;
  each_paid_payment(db, b, [&](const PaidAmount& p) { methods.add(p.method, p.net); });
  s.payments_by_method = methods.groups();
  s.top_products = products.best(kTopOfDay, variant_names(db, products.contenders(kTopOfDay)));
  std::vector<StoreDay> stores;
  for (const auto& st : store_cities(db, kNoCity)) {
    // Indexing creates an empty entry for a store without sales that day, so the store still
    // reaches by_city.
    StoreDay d = by_store[st.id];
    d.city = st.city;
    d.listed = st.listed;
    stores.push_back(std::move(d));
  }
  s.by_city = by_city(stores);
  // The list is capped, so the count is asked for separately instead of being taken from its size.
  s.low_stock = low_levels(db, kLowStockRows);
  s.low_stock_count = low_level_count(db);
  return s;
}

// One pass over the sales feeds the day series, the totals and the channel groups, so the three
// rest on the same rows.
Trends trends(db::Connection& db, const Window& window) {
  const Bounds b = bounds_of(window);
  Trends t;
  t.window = window;
  DaySeries series(window);
  CodeTally channels;
  each_paid_sale(db, b, [&](const PaidSale& sale) {
    series.add(sale.day, sale.total);
    ++t.totals.count;
    t.totals.revenue.add(sale.total);
    channels.add(sale.channel, sale.total);
  });
  t.series = series.days();
  t.average_basket = average_basket(t.totals.revenue, t.totals.count);
  t.by_channel = channels.groups();
  CodeTally methods;
  each_paid_payment(db, b, [&](const PaidAmount& p) { methods.add(p.method, p.net); });
  t.by_payment_method = methods.groups();
  ProductTally products;
  each_paid_line(db, b, [&](const CountedLine& l) {
    if (!l.is_misc && l.variant_id) products.add(*l.variant_id, l.quantity, l.packaging_factor, l.line_total);
  });
  t.top_products = products.best(kTopOfWindow, variant_names(db, products.contenders(kTopOfWindow)));
  return t;
}

void write_sales(db::Connection& db, const Period& period, CsvWriter& out) {
  if (period.empty()) return;
  each_sale_document(db, open_bounds(period), [&](const SaleDocument& d) {
    const Money due = customers::outstanding_of(d.charged, d.allocated, d.credited);
    // The paid column is derived as total less due, never below zero: a total of 100000 with 40000
    // due gives 60000.
    return out.row({day_of(d.paid_at), d.number.value_or(""), d.customer.value_or(""), d.store,
                    channel_label(d.channel), d.total, d.discount, d.vat, d.total.less_floor_zero(due), due,
                    status_label(d.status)});
  });
}

void write_journal(db::Connection& db, const Period& period, CsvWriter& out) {
  if (period.empty()) return;
  each_ledger_row(db, open_bounds(period), [&](const LedgerRow& r) {
    // The sign picks the column and the amount is written without it: -5000 goes out as 5000 under
    // credit. Zero is not negative, so it lands under debit.
    const bool in = !r.amount.is_negative();
    const Money amount = absolute(r.amount);
    return out.row({r.entry_date, journal_of(r.kind), movement_number(r), r.account, movement_label(r),
                    in ? Cell(amount) : Cell(std::string()), in ? Cell(std::string()) : Cell(amount)});
  });
}

// Writes sales, refunds, returns and ledger movements in that order, each record turned into a
// piece with its own lines.
void write_syscohada(db::Connection& db, const Period& period, CsvWriter& out) {
  if (period.empty()) return;
  const auto bounds = open_bounds(period);
  // A callback's answer reaches only its own walk, so the outcome is also kept here to stop the
  // following walks from starting once the writer has refused a row.
  bool open = true;
  each_sale_document(db, bounds, [&](const SaleDocument& d) {
    open = write_piece(
        out, sale_piece(day_of(d.paid_at), d.number.value_or(""), with_customer("Vente", d.customer), d.total, d.vat));
    return open;
  });
  if (!open) return;
  each_refund(db, bounds, [&](const Refund& r) {
    open = write_piece(out, sale_reversal(day_of(r.closed_at), r.number.value_or(""),
                                          with_customer("Remboursement", r.customer), r.total, r.vat));
    return open;
  });
  if (!open) return;
  each_return(db, bounds, [&](const GoodsReturn& r) {
    open = write_piece(
        out, return_piece(day_of(r.created_at), r.credit_note, with_customer("Retour de marchandises", r.customer),
                          r.returned, r.sale_total, r.sale_vat));
    return open;
  });
  if (!open) return;
  each_ledger_row(db, bounds, [&](const LedgerRow& r) {
    Movement m;
    m.date = r.entry_date;
    m.number = movement_number(r);
    m.label = movement_label(r);
    m.account_kind = r.kind;
    m.piece = r.piece.value_or(treasury::PieceType::Manual);
    m.signed_amount = r.amount;
    // The expense account stays unset when the row has none or an empty one; the category serves
    // as its title.
    if (r.expense_account && !r.expense_account->empty())
      m.expense_account = Account{*r.expense_account, r.expense_category.value_or("")};
    return write_piece(out, movement_piece(m));
  });
}

// Takes no period: the file lists the debtors as they stand when it is asked for.
void write_credit(db::Connection& db, CsvWriter& out) {
  each_debtor(db, [&](const Debtor& d) {
    return out.row({d.code.value_or(""), d.name, d.phone, d.limit, d.balance,
                    customers::credit_available(d.limit, d.balance), d.terms_days});
  });
}

void write_payables(db::Connection& db, CsvWriter& out) {
  each_supplier_debt(db, [&](const SupplierDebt& d) {
    return out.row({d.name, d.phone.value_or(""), d.balance, d.oldest_due.value_or("")});
  });
}

}  // namespace zelko::reports
