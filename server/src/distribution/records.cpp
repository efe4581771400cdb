#include "distribution/records.hpp"

namespace zelko::distribution {

std::vector<OrderInvoiceRow> customer_invoices(db::Connection& db, std::int64_t customer_id) {
  db::Statement q(db,
                  "SELECT i.id, i.number, i.kind, i.order_id, o.reference AS order_reference, i.issued_at, i.due_date,"
                  " i.total_amount, i.outstanding FROM sales_order_invoices i JOIN sales_orders o ON o.id = i.order_id"
                  " WHERE o.customer_id = ? ORDER BY i.issued_at DESC, i.id DESC");
  q.bind(1, customer_id);
  std::vector<OrderInvoiceRow> out;
  while (q.step())
    out.push_back({q.get_int("id"), q.get_text("number"), q.get_text("kind"), q.get_int("order_id"),
                   q.get_optional_text("order_reference"), q.get_text("issued_at"), q.get_optional_text("due_date"),
                   q.get_money("total_amount"), q.get_money("outstanding")});
  return out;
}

}  // namespace zelko::distribution
