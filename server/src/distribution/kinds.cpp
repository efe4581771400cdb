/*
 * Translates the order, invoice and payment enums to and from their text codes. Each enum has one
 * table, and the public functions only pick the table and hand it to text_of or value_of, so both
 * directions always agree. A new enum value needs a row in its table and a larger array size.
 */
#include "distribution/kinds.hpp"

#include <array>
#include <utility>

namespace zelko::distribution {

namespace {

// Rows are found by comparing values, so their order is free. The size must match the row count: a
// spare slot would hold the first enum value with empty text, and an empty input would then match
// it.
constexpr std::array<std::pair<OrderStatus, std::string_view>, 5> kStatuses{{
    {OrderStatus::Quote, "quote"},
    {OrderStatus::Confirmed, "confirmed"},
    {OrderStatus::PartiallyDelivered, "partially_delivered"},
    {OrderStatus::Delivered, "delivered"},
    {OrderStatus::Cancelled, "cancelled"},
}};

constexpr std::array<std::pair<InvoiceKind, std::string_view>, 3> kInvoiceKinds{{
    {InvoiceKind::Upfront, "upfront"},
    {InvoiceKind::Delivery, "delivery"},
    {InvoiceKind::CreditNote, "credit_note"},
}};

constexpr std::array<std::pair<RefundMode, std::string_view>, 2> kRefundModes{{
    {RefundMode::Credit, "credit"},
    {RefundMode::Cash, "cash"},
}};

constexpr std::array<std::pair<InvoicingMode, std::string_view>, 2> kInvoicingModes{{
    {InvoicingMode::PerDelivery, "per_delivery"},
    {InvoicingMode::Grouped, "grouped"},
}};

constexpr std::array<std::pair<PayState, std::string_view>, 3> kPayStates{{
    {PayState::Paid, "paid"},
    {PayState::Partial, "partial"},
    {PayState::Unpaid, "unpaid"},
}};

// Its middle code differs from that of PayState, partially_paid against partial, so the two tables
// cannot be swapped.
constexpr std::array<std::pair<SettlementStatus, std::string_view>, 3> kSettlementStatuses{{
    {SettlementStatus::Unpaid, "unpaid"},
    {SettlementStatus::PartiallyPaid, "partially_paid"},
    {SettlementStatus::Paid, "paid"},
}};

// A value without a row gives an empty view, not an error. The views point at string literals, so
// they stay valid for the whole run.
template <class Enum, std::size_t N>
std::string_view text_of(const std::array<std::pair<Enum, std::string_view>, N>& table, Enum value) {
  for (const auto& [e, t] : table)
    if (e == value) return t;
  return {};
}

// The match is exact, including case: paid is found in a table that holds it, Paid is not. Unknown
// text gives nullopt, which leaves the refusal to the caller.
template <class Enum, std::size_t N>
std::optional<Enum> value_of(const std::array<std::pair<Enum, std::string_view>, N>& table, std::string_view text) {
  for (const auto& [e, t] : table)
    if (t == text) return e;
  return std::nullopt;
}

}  // namespace

std::string_view code(OrderStatus status) { return text_of(kStatuses, status); }
std::optional<OrderStatus> order_status_of(std::string_view text) { return value_of(kStatuses, text); }
std::string_view code(InvoiceKind kind) { return text_of(kInvoiceKinds, kind); }
std::optional<InvoiceKind> invoice_kind_of(std::string_view text) { return value_of(kInvoiceKinds, text); }
std::string_view code(RefundMode mode) { return text_of(kRefundModes, mode); }
std::optional<RefundMode> refund_mode_of(std::string_view text) { return value_of(kRefundModes, text); }
std::optional<InvoicingMode> invoicing_mode_of(std::string_view text) { return value_of(kInvoicingModes, text); }
std::string_view code(PayState state) { return text_of(kPayStates, state); }
std::string_view code(SettlementStatus status) { return text_of(kSettlementStatuses, status); }

}  // namespace zelko::distribution
