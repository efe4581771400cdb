#pragma once

// Payments of a sale, the credit notes they draw on, and what a payment or a checkout writes on the
// customer: its credit balance.

#include "core/money.hpp"
#include "core/result.hpp"
#include "db/database.hpp"
#include "pos/records.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelko::pos {

// The payment an idempotency key already names.
struct KeyedPayment {
  SaleId sale_id = 0;
  std::optional<PaymentMethod> method;
  Money amount;
};
std::optional<KeyedPayment> payment_by_key(db::Connection& db, const std::string& key);

struct NewPayment {
  SaleId sale_id = 0;
  PaymentMethod method = PaymentMethod::Cash;
  Money amount;
  Money change;
  std::optional<std::string> external_reference;
  std::optional<std::int64_t> credit_note_id;
  std::string idempotency_key;
  std::optional<std::int64_t> treasury_account_id;
  std::optional<std::int64_t> user_id;
  std::string created_at;
  std::optional<std::int64_t> cash_session_id;  // the session whose drawer or report holds the money
};
std::int64_t insert_payment(db::Connection& db, const NewPayment& payment);

struct CreditNoteRow {
  std::int64_t id = 0;
  std::string number;
  std::optional<std::int64_t> customer_id;
  Money balance;
};
std::optional<CreditNoteRow> load_credit_note(db::Connection& db, std::int64_t id);
// The customer's notes with a balance left, oldest first.
std::vector<CreditNoteRow> open_credit_notes(db::Connection& db, std::int64_t customer_id);
// A payment spends part of a note; a refund gives it back, never above the note's value.
void draw_credit_note(db::Connection& db, std::int64_t note_id, Money amount);
void restore_credit_note(db::Connection& db, std::int64_t note_id, Money amount);

bool customer_exists(db::Connection& db, std::int64_t customer_id);

// The store's next receipt sequence, counted once per checkout.
std::int64_t next_receipt_sequence(db::Connection& db, std::int64_t store_id);

}  // namespace zelko::pos
