#pragma once

// The documents' pure rules: the editor's totals, numbers and the situation the list shows.

#include "core/money.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelko::invoicing {

enum class DiscountType { Percent, Amount };
std::string_view code(DiscountType type);
std::optional<DiscountType> discount_type_of(std::string_view text);

struct DocumentTotals {
  Money base;      // Σ quantity × unit price
  Money discount;  // within [0, base]
  Money net;       // base − discount
  Money vat;       // 0 when no VAT applies
  Money total;     // net + VAT
};

// `value` in hundredths (of a per cent for a percent discount, of a franc for an amount); a percent
// discount is rounded half up to the whole franc, VAT (`vat_rate` in hundredths of a per cent, none:
// no VAT) half up to the hundredth.
Result<DocumentTotals> document_totals(const std::vector<Money>& line_totals, std::optional<DiscountType> type,
                                       std::int64_t value, std::optional<std::int64_t> vat_rate);

// "PF-2026-0007": the prefix, the UTC year and the year's sequence on at least four digits.
std::string document_number(std::string_view prefix, int year, std::int64_t sequence);

enum class PaymentState { Paid, Partial, Unpaid };
std::string_view code(PaymentState state);
// What is still owed on an invoice of `total`.
PaymentState payment_state(Money total, Money outstanding);
// "Payée · Livrée", "Partiellement payée · Livraison partielle", "Non payée · À livrer".
std::string state_label(PaymentState payment, std::int64_t delivery_pct);

// A rate of hundredths of a per cent in its shortest form: 1800 → "18", 1250 → "12.5".
std::string rate_text(std::int64_t hundredths);

}  // namespace zelko::invoicing
