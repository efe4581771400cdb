/*
 * Supplies the SQL step that gives loyalty movements a type and the points held after each, and
 * that brings past rows into line with the customers' totals. The statements run in order, each
 * relying on the columns and rows left by those before it.
 */
#include "loyalty/routes.hpp"

namespace zelko::loyalty {

// Append only: a migration that has run is never edited.
std::vector<db::Migration> migrations() {
  // Old movements of 10 then -4 become an earn holding 10 and an adjustment holding 6. If the
  // customer's total says 9, an adjustment of 3 holding 9 follows. It must be inserted after the
  // old rows are typed, or its positive points would be relabelled as earned.
  return {
      {65, "typed loyalty movements with the points held after each", R"sql(
      ALTER TABLE loyalty_entries ADD COLUMN entry_type TEXT NOT NULL DEFAULT 'earn'
        CHECK (entry_type IN ('earn', 'redeem', 'adjustment'));
      ALTER TABLE loyalty_entries ADD COLUMN balance_after INTEGER NOT NULL DEFAULT 0;
      -- Until now a checkout earned points and a refund or a return took some back.
      UPDATE loyalty_entries SET entry_type = CASE WHEN points > 0 THEN 'earn' ELSE 'adjustment' END;
      UPDATE loyalty_entries SET balance_after = r.running
      FROM (SELECT id, SUM(points) OVER (PARTITION BY customer_id ORDER BY id ROWS UNBOUNDED PRECEDING) AS running
            FROM loyalty_entries) AS r
      WHERE r.id = loyalty_entries.id;
      -- Points put on a customer without a movement: one adjustment, so the total is the sum again.
      INSERT INTO loyalty_entries (customer_id, points, entry_type, balance_after, created_at)
      SELECT c.id, c.loyalty_points - COALESCE(e.total, 0), 'adjustment', c.loyalty_points,
             strftime('%Y-%m-%dT%H:%M:%SZ', 'now')
      FROM customers c
      LEFT JOIN (SELECT customer_id, SUM(points) AS total FROM loyalty_entries GROUP BY customer_id) e
        ON e.customer_id = c.id
      WHERE c.loyalty_points <> COALESCE(e.total, 0)
      ORDER BY c.id;
      CREATE INDEX loyalty_entries_customer ON loyalty_entries(customer_id, id);
    )sql"},
  };
}

}  // namespace zelko::loyalty
