#pragma once

// The sale's closed sets of codes. Each is read from and written to its column through the one
// table in kinds.cpp: a misspelt status or method does not compile.

#include <optional>
#include <string_view>

namespace zelko::pos {

enum class SaleStatus { Draft, AwaitingPayment, Paid, Cancelled, Refunded };
enum class PaymentMethod { Cash, OrangeMoney, MtnMomo, Credit, Card, CreditNote };

std::string_view code(SaleStatus status);
std::string_view code(PaymentMethod method);
std::optional<SaleStatus> sale_status_of(std::string_view code);
std::optional<PaymentMethod> payment_method_of(std::string_view code);

// "draft" and "awaiting_payment": the sale still takes lines and payments.
bool is_open(SaleStatus status);

}  // namespace zelko::pos
