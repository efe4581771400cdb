/*
 * Holds the arithmetic and wording of documents, with no database access: totals, numbers, payment
 * states and labels. Amounts and rates are integers in hundredths, and products are computed in a
 * wider type, so rounding happens only where it is written. Totals run in a fixed order: sum,
 * discount, VAT, total.
 */
#include "invoicing/rules.hpp"

#include <cstdio>

namespace zelko::invoicing {

namespace {

// n / d rounded half up, for n ≥ 0 and d > 0.
WideInt half_up(WideInt n, WideInt d) { return (n + d / 2) / d; }

}  // namespace

std::string_view code(DiscountType type) { return type == DiscountType::Percent ? "percent" : "amount"; }

std::optional<DiscountType> discount_type_of(std::string_view text) {
  if (text == "percent") return DiscountType::Percent;
  if (text == "amount") return DiscountType::Amount;
  return std::nullopt;
}

Result<DocumentTotals> document_totals(const std::vector<Money>& line_totals, std::optional<DiscountType> type,
                                       std::int64_t value, std::optional<std::int64_t> vat_rate) {
  MoneyTotal sum;
  for (const auto& line : line_totals) sum.add(line);
  auto base = sum.money();
  if (!base) return base.error();
  DocumentTotals t;
  t.base = base.value();
  WideInt discount = 0;
  if (type && value > 0) {
    // With 10 % (1000) on 12 345 francs: 1 234 500 × 1000 / 1 000 000 = 1234.5, rounded to 1235
    // francs, or 123 500 hundredths.
    if (*type == DiscountType::Percent)
      // base (hundredths) × rate (hundredths of a per cent) / 10 000, to the whole franc.
      discount = half_up(static_cast<WideInt>(t.base.cents()) * value, WideInt(10'000) * 100) * 100;
    else
      discount = value;
  }
  // A discount larger than the base is cut down to it, so 600 off 500 leaves a net of 0.
  if (discount > t.base.cents()) discount = t.base.cents();
  if (discount < 0) discount = 0;
  t.discount = Money::from_cents(static_cast<std::int64_t>(discount));
  t.net = Money::from_cents(t.base.cents() - t.discount.cents());
  if (vat_rate && *vat_rate > 0) {
    // VAT applies after the discount and keeps its hundredths: 18 % of a net of 11 110 francs is
    // 1999.80.
    auto vat = Money::from_wide(half_up(static_cast<WideInt>(t.net.cents()) * *vat_rate, 10'000));
    if (!vat) return Error::invalid("Montant hors limites.");
    t.vat = *vat;
  }
  auto total = t.net.plus(t.vat);
  if (!total) return total.error();
  t.total = total.value();
  return t;
}

// Prefix "F", year 2025 and sequence 7 give "F-2025-0007". Four digits are a minimum: 10000 is
// written in full.
std::string document_number(std::string_view prefix, int year, std::int64_t sequence) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "-%04d-%04lld", year, static_cast<long long>(sequence));
  return std::string(prefix) + buf;
}

std::string_view code(PaymentState state) {
  switch (state) {
    case PaymentState::Paid:
      return "paid";
    case PaymentState::Partial:
      return "partial";
    case PaymentState::Unpaid:
      return "unpaid";
  }
  return "unpaid";
}

PaymentState payment_state(Money total, Money outstanding) {
  // Tested first, so a document with a total of 0 and nothing owed is paid.
  if (outstanding <= Money()) return PaymentState::Paid;
  if (outstanding >= total) return PaymentState::Unpaid;
  return PaymentState::Partial;
}

std::string state_label(PaymentState payment, std::int64_t delivery_pct) {
  std::string paid = payment == PaymentState::Paid      ? "Payée"
                     : payment == PaymentState::Partial ? "Partiellement payée"
                                                        : "Non payée";
  std::string delivered = delivery_pct >= 100 ? "Livrée" : delivery_pct > 0 ? "Livraison partielle" : "À livrer";
  return paid + " · " + delivered;
}

// 1800 gives "18", 1250 gives "12.5" and 1805 gives "18.05".
std::string rate_text(std::int64_t hundredths) {
  std::string s = std::to_string(hundredths / 100);
  const auto rest = hundredths % 100;
  // A non-zero rest also guarantees that trimming zeros stops before the point.
  if (rest != 0) {
    char buf[8];
    std::snprintf(buf, sizeof buf, ".%02lld", static_cast<long long>(rest));
    std::string r = buf;
    while (r.back() == '0') r.pop_back();
    s += r;
  }
  return s;
}

}  // namespace zelko::invoicing
