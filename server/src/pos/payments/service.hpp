#pragma once

// Taking the money of a sale and closing it: the register's calls and the offline upload both go
// through these, so a sale paid at the counter and one replayed from a device's queue are the same.

#include "core/money.hpp"
#include "core/result.hpp"
#include "db/database.hpp"
#include "pos/records.hpp"
#include "pos/sale_state.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelko::pos {

// A payment as the register sends it.
struct PaymentInput {
  PaymentMethod method = PaymentMethod::Cash;
  Money amount;
  std::string idempotency_key;
  // For "credit_note": the note spent (sent as `external_reference`).
  std::optional<std::int64_t> credit_note_id;
};

// Reads {method, amount, idempotency_key, external_reference} of a JSON object.
Result<PaymentInput> read_payment(const nlohmann::json& body);

// Who takes the money and the cash session it is booked into (none: in no session).
struct Booking {
  std::optional<std::int64_t> user;
  std::optional<std::int64_t> session;
};

// The register's booking: the caller's open session; without one, a 409 that asks to open one.
Result<Booking> register_booking(db::Connection& db, std::optional<std::int64_t> user);

// Records a payment on an open sale, moves the treasury account, the customer's credit or the credit
// note it draws on. A replay of the same key answers the sale unchanged. The first form is the
// register's (the caller's open session required); the second books where it is told (the offline
// upload: the session the device recorded).
Result<SaleState> add_payment(db::Connection& db, SaleId sale_id, const PaymentInput& payment,
                              std::optional<std::int64_t> user);
Result<SaleState> add_payment(db::Connection& db, SaleId sale_id, const PaymentInput& payment, const Booking& booking);

// The goods of a line leave the sale's store (`quantity` in line units, its packaging's factor
// applied); free lines hold no stock. A till never stops a sale over a count.
Status stock_out(db::Connection& db, const SaleRow& sale, const ItemRow& item, Quantity quantity,
                 std::optional<std::int64_t> user, const std::string& now);
// Several lines' goods leaving together, as one pass over the levels.
struct LineOut {
  const ItemRow* item = nullptr;
  Quantity quantity;  // line units
};
Status stock_out(db::Connection& db, const SaleRow& sale, const std::vector<LineOut>& lines,
                 std::optional<std::int64_t> user, const std::string& now);

enum class Delivery { Now, Later };

// {delivery: "now"|"later"} of a checkout body (absent or null: now).
Result<Delivery> read_delivery(const nlohmann::json& body);

// Closes a fully paid sale: receipt number, stock (now or at hand-over), expenses of free lines,
// loyalty points, the cash session (the caller's open one, or the booking's).
Result<SaleState> check_out(db::Connection& db, SaleId sale_id, Delivery delivery, std::optional<std::int64_t> user);
Result<SaleState> check_out(db::Connection& db, SaleId sale_id, Delivery delivery, const Booking& booking);

}  // namespace zelko::pos
