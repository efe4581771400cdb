#pragma once

// The closed sets of codes of customer orders, their invoices and refunds: one table each, for the
// column and the wire.

#include <optional>
#include <string_view>

namespace zelko::distribution {

enum class OrderStatus { Quote, Confirmed, PartiallyDelivered, Delivered, Cancelled };
std::string_view code(OrderStatus status);
std::optional<OrderStatus> order_status_of(std::string_view text);

// An invoice of the whole order, of delivery notes, or a credit note.
enum class InvoiceKind { Upfront, Delivery, CreditNote };
std::string_view code(InvoiceKind kind);
std::optional<InvoiceKind> invoice_kind_of(std::string_view text);

enum class RefundMode { Credit, Cash };
std::string_view code(RefundMode mode);
std::optional<RefundMode> refund_mode_of(std::string_view text);

// The company's choice: each delivery note invoiced when recorded, or grouped on demand.
enum class InvoicingMode { PerDelivery, Grouped };
std::optional<InvoicingMode> invoicing_mode_of(std::string_view text);

enum class PayState { Paid, Partial, Unpaid };
std::string_view code(PayState state);

enum class SettlementStatus { Unpaid, PartiallyPaid, Paid };
std::string_view code(SettlementStatus status);

}  // namespace zelko::distribution
