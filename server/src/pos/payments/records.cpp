/*
 * Reads and writes the rows behind a payment: the payment itself, the credit notes it may draw on
 * and the store's receipt counter. The functions run plain statements and decide nothing; the
 * service checks the sale, the method and the balance before it calls them. Limits they do not
 * test are held by the table's CHECK and UNIQUE constraints.
 */
#include "pos/payments/records.hpp"

namespace zelko::pos {

std::optional<KeyedPayment> payment_by_key(db::Connection& db, const std::string& key) {
  db::Statement q(db, "SELECT sale_id, method, amount FROM sale_payments WHERE idempotency_key = ?");
  q.bind(1, key);
  if (!q.step()) return std::nullopt;
  // A stored method that kinds.cpp does not know comes back as null, which equals no method asked
  // for.
  return KeyedPayment{q.get_int("sale_id"), payment_method_of(q.get_text("method")), q.get_money("amount")};
}

// The values follow the order of the column list. A second row under the same idempotency key is
// refused by the UNIQUE column.
std::int64_t insert_payment(db::Connection& db, const NewPayment& p) {
  db::Statement(db,
                "INSERT INTO sale_payments (sale_id, method, amount, change_given, external_reference, credit_note_id,"
                " idempotency_key, treasury_account_id, user_id, created_at, cash_session_id)"
                " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(p.sale_id, code(p.method), p.amount, p.change, p.external_reference, p.credit_note_id,
                p.idempotency_key, p.treasury_account_id, p.user_id, p.created_at, p.cash_session_id)
      .run();
  // Must be read before another insert on this connection replaces it.
  return db.last_insert_id();
}

std::optional<CreditNoteRow> load_credit_note(db::Connection& db, std::int64_t id) {
  db::Statement q(db, "SELECT id, credit_note_number, customer_id, balance FROM credit_notes WHERE id = ?");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return CreditNoteRow{q.get_int("id"), q.get_text("credit_note_number"), q.get_optional_int("customer_id"),
                       q.get_money("balance")};
}

std::vector<CreditNoteRow> open_credit_notes(db::Connection& db, std::int64_t customer_id) {
  db::Statement q(db,
                  "SELECT id, credit_note_number, customer_id, balance FROM credit_notes WHERE customer_id = ?"
                  " AND balance > 0 ORDER BY created_at, id");
  q.bind(1, customer_id);
  std::vector<CreditNoteRow> out;
  while (q.step())
    out.push_back(
        {q.get_int("id"), q.get_text("credit_note_number"), q.get_optional_int("customer_id"), q.get_money("balance")});
  return out;
}

void draw_credit_note(db::Connection& db, std::int64_t note_id, Money amount) {
  // Nothing is clamped here: drawing more than is left breaks the balance >= 0 CHECK.
  db::Statement(db, "UPDATE credit_notes SET balance = balance - ? WHERE id = ?").bind_all(amount, note_id).run();
}

void restore_credit_note(db::Connection& db, std::int64_t note_id, Money amount) {
  // With a total of 500 and a balance of 450, giving back 100 stops at 500.
  db::Statement(db, "UPDATE credit_notes SET balance = MIN(total_amount, balance + ?) WHERE id = ?")
      .bind_all(amount, note_id)
      .run();
}

bool customer_exists(db::Connection& db, std::int64_t customer_id) {
  db::Statement q(db, "SELECT 1 FROM customers WHERE id = ?");
  q.bind(1, customer_id);
  return q.step();
}

std::int64_t next_receipt_sequence(db::Connection& db, std::int64_t store_id) {
  // The store's first checkout inserts 1; the next meets the conflict and makes it 2. The value is
  // read back below, so both statements belong to one transaction.
  db::Statement(db,
                "INSERT INTO receipt_counters (store_id, last_number) VALUES (?, 1)"
                " ON CONFLICT (store_id) DO UPDATE SET last_number = last_number + 1")
      .bind(1, store_id)
      .run();
  db::Statement q(db, "SELECT last_number FROM receipt_counters WHERE store_id = ?");
  q.bind(1, store_id);
  return q.step() ? q.get_int("last_number") : 1;
}

}  // namespace zelko::pos
