/*
 * Stores returns, their lines and their credit notes, and reads one return back for printing. The
 * rows refer to each other, so they are written in order: the note, its number, the return, then
 * its lines. No statement here begins or commits a transaction; that is the caller's part.
 */
#include "pos/returns/records.hpp"

namespace zelko::pos {

// Summed here on 128 bits: SQLite's SUM stops with an error on an overflow.
Result<Money> credited_by_returns(db::Connection& db, SaleId sale_id) {
  db::Statement q(db, "SELECT total_amount FROM sale_returns WHERE sale_id = ?");
  q.bind(1, sale_id);
  MoneyTotal credited;
  while (q.step()) credited.add(q.get_money("total_amount"));
  // The fit is tested once, on the finished sum; a sale without returns gives 0.
  return credited.money();
}

std::int64_t insert_credit_note(db::Connection& db, std::optional<std::int64_t> customer_id,
                                std::optional<SaleId> sale_id, Money total, Money balance, const std::string& now) {
  // The number is left empty because it is built from an id that exists only after this insert.
  db::Statement(db,
                "INSERT INTO credit_notes (credit_note_number, customer_id, sale_id, total_amount, balance, created_at)"
                " VALUES ('', ?, ?, ?, ?, ?)")
      .bind_all(customer_id, sale_id, total, balance, now)
      .run();
  // The id is that of the connection's latest insert, so read it before inserting anything else.
  return db.last_insert_id();
}

void set_credit_note_number(db::Connection& db, std::int64_t note_id, const std::string& number) {
  db::Statement(db, "UPDATE credit_notes SET credit_note_number = ? WHERE id = ?").bind_all(number, note_id).run();
}

std::int64_t insert_return(db::Connection& db, const NewReturn& r) {
  db::Statement(db,
                "INSERT INTO sale_returns (sale_id, credit_note_id, refund_mode, account_id, total_amount, reason,"
                " user_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(r.sale_id, r.credit_note_id, r.refund_mode, r.account_id, r.total, r.reason, r.user_id, r.created_at)
      .run();
  return db.last_insert_id();
}

void insert_return_line(db::Connection& db, std::int64_t return_id, std::int64_t item_id, Quantity quantity,
                        Quantity restocked) {
  db::Statement(db, "INSERT INTO sale_return_lines (return_id, sale_item_id, quantity, restocked) VALUES (?, ?, ?, ?)")
      .bind_all(return_id, item_id, quantity, restocked)
      .run();
}

void add_returned(db::Connection& db, std::int64_t item_id, Quantity quantity) {
  // SQLite computes both assignments from the old row, so the second adds ?1 again. With 3
  // delivered, 1 returned and 3 coming back, returned becomes 4 and delivered MAX(3, 4) = 4:
  // returned never ends above delivered.
  db::Statement(db,
                "UPDATE sale_items SET returned_qty = returned_qty + ?1,"
                " delivered_qty = MAX(delivered_qty, returned_qty + ?1) WHERE id = ?2")
      .bind_all(quantity, item_id)
      .run();
}

std::optional<ReturnDoc> load_return(db::Connection& db, std::int64_t return_id) {
  // The total is the note's original amount, not its remaining balance.
  db::Statement q(db,
                  "SELECT r.sale_id, r.reason, r.refund_mode, n.credit_note_number, n.total_amount, r.created_at"
                  " FROM sale_returns r JOIN credit_notes n ON n.id = r.credit_note_id WHERE r.id = ?");
  q.bind(1, return_id);
  if (!q.step()) return std::nullopt;
  ReturnDoc doc;
  doc.sale_id = q.get_int("sale_id");
  doc.reason = q.get_optional_text("reason");
  doc.refund_mode = q.get_text("refund_mode");
  doc.credit_note_number = q.get_text("credit_note_number");
  doc.total = q.get_money("total_amount");
  doc.created_at = q.get_text("created_at");
  // Unit prices are those of the sale before its overall discount, so the lines can add up to more
  // than the note's total.
  db::Statement l(
      db,
      "SELECT i.label, l.quantity, i.unit_price FROM sale_return_lines l JOIN sale_items i ON i.id = l.sale_item_id"
      " WHERE l.return_id = ? ORDER BY l.id");
  l.bind(1, return_id);
  while (l.step()) doc.lines.push_back({l.get_text("label"), l.get_quantity("quantity"), l.get_money("unit_price")});
  return doc;
}

}  // namespace zelko::pos
