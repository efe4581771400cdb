#pragma once

// The sale's closed sets of codes. Each is read from and written to its column through the one
// table in kinds.cpp: a misspelt status or method does not compile.

#include <optional>
#include <string_view>

namespace zelko::pos {

enum class SaleStatus { Draft, AwaitingPayment, Paid, Cancelled, Refunded };
// WebShop: what the web shop collected for an order, recorded when the order is fulfilled; never taken at the
// register.
enum class PaymentMethod { Cash, OrangeMoney, MtnMomo, Credit, Card, CreditNote, WebShop };
enum class SaleChannel { PosAgent, PosCashier, SelfScan, Online };
// When a paid sale's goods leave the stock: at the checkout, or as they are handed over.
enum class StockMode { AtCheckout, OnDelivery };

std::string_view code(SaleStatus status);
std::string_view code(PaymentMethod method);
std::string_view code(SaleChannel channel);
std::string_view code(StockMode mode);
std::optional<SaleStatus> sale_status_of(std::string_view code);
std::optional<PaymentMethod> payment_method_of(std::string_view code);
std::optional<SaleChannel> sale_channel_of(std::string_view code);
std::optional<StockMode> stock_mode_of(std::string_view code);

// "draft" and "awaiting_payment": the sale still takes lines and payments.
bool is_open(SaleStatus status);

}  // namespace zelko::pos
