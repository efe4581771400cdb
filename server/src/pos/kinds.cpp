/*
 * Translates the sale's enums to and from the text stored in the database. One table per enum
 * feeds both directions, so a code written by the first group of functions is read back by the
 * second as the same value. The tables are compile-time constants and hold no shared mutable
 * state. Their texts must also agree with the CHECK lists in migrations.cpp.
 */
#include "pos/kinds.hpp"

#include <array>
#include <utility>

namespace zelko::pos {

namespace {

// The size is written out by hand. Raising it to 6 without adding a row would leave a last pair of
// Draft and an empty text, and an empty string would then read as Draft.
constexpr std::array<std::pair<SaleStatus, std::string_view>, 5> kStatuses{{
    {SaleStatus::Draft, "draft"},
    {SaleStatus::AwaitingPayment, "awaiting_payment"},
    {SaleStatus::Paid, "paid"},
    {SaleStatus::Cancelled, "cancelled"},
    {SaleStatus::Refunded, "refunded"},
}};

constexpr std::array<std::pair<PaymentMethod, std::string_view>, 7> kMethods{{
    {PaymentMethod::Cash, "cash"},
    {PaymentMethod::OrangeMoney, "orange_money"},
    {PaymentMethod::MtnMomo, "mtn_momo"},
    {PaymentMethod::Credit, "credit"},
    {PaymentMethod::Card, "card"},
    {PaymentMethod::CreditNote, "credit_note"},
    {PaymentMethod::WebShop, "web_shop"},
}};

constexpr std::array<std::pair<SaleChannel, std::string_view>, 4> kChannels{{
    {SaleChannel::PosAgent, "pos_agent"},
    {SaleChannel::PosCashier, "pos_cashier"},
    {SaleChannel::SelfScan, "self_scan"},
    {SaleChannel::Online, "online"},
}};

constexpr std::array<std::pair<StockMode, std::string_view>, 2> kStockModes{{
    {StockMode::AtCheckout, "at_checkout"},
    {StockMode::OnDelivery, "on_delivery"},
}};

// A linear scan. The returned view points at a string literal, so it never dangles.
template <class Enum, std::size_t N>
std::string_view code_in(const std::array<std::pair<Enum, std::string_view>, N>& table, Enum value) {
  for (const auto& [e, text] : table)
    if (e == value) return text;
  // An enum value without a row gives an empty text, not an error.
  return {};
}

template <class Enum, std::size_t N>
std::optional<Enum> value_in(const std::array<std::pair<Enum, std::string_view>, N>& table, std::string_view text) {
  // The match is exact: "Paid" or "paid " finds nothing.
  for (const auto& [e, t] : table)
    if (t == text) return e;
  return std::nullopt;
}

}  // namespace

std::string_view code(SaleStatus status) { return code_in(kStatuses, status); }
std::string_view code(PaymentMethod method) { return code_in(kMethods, method); }
std::string_view code(SaleChannel channel) { return code_in(kChannels, channel); }
std::string_view code(StockMode mode) { return code_in(kStockModes, mode); }
std::optional<SaleStatus> sale_status_of(std::string_view text) { return value_in(kStatuses, text); }
std::optional<PaymentMethod> payment_method_of(std::string_view text) { return value_in(kMethods, text); }
std::optional<SaleChannel> sale_channel_of(std::string_view text) { return value_in(kChannels, text); }
std::optional<StockMode> stock_mode_of(std::string_view text) { return value_in(kStockModes, text); }

bool is_open(SaleStatus status) { return status == SaleStatus::Draft || status == SaleStatus::AwaitingPayment; }

}  // namespace zelko::pos
