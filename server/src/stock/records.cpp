/*
 * Keeps the stock tables: current levels, the ledger of movements that explains them, and the
 * readings made from both. Changes of quantity go through move or move_all, which write the level
 * and a movement carrying that same level, so the two stay in step. Readers then take either the
 * level rows, the ledger in id order, or sums over it. Quantities are stored as signed
 * thousandths, and no transaction is opened here, so callers that need several writes to hold
 * together must provide one.
 */
#include "stock/records.hpp"

#include "db/rows.hpp"
#include "distribution/records.hpp"
#include "pos/kinds.hpp"

#include <array>
#include <limits>
#include <map>
#include <utility>

namespace zelko::stock {

namespace {

// movement_kind_of searches this list, so a kind left out of it could be written by code() but not
// read back.
constexpr std::array kKinds{MovementKind::Restock,      MovementKind::Adjustment,    MovementKind::TransferIn,
                            MovementKind::TransferOut,  MovementKind::Loss,          MovementKind::Sale,
                            MovementKind::Return,       MovementKind::MergeIn,       MovementKind::MergeOut,
                            MovementKind::ProductionIn, MovementKind::ProductionOut, MovementKind::Opening};

// What paid sales delivered later still owe to customers, per store and variant, in stock units.
std::map<std::pair<std::int64_t, std::int64_t>, Quantity> reserved_levels(db::Connection& db,
                                                                          std::optional<std::int64_t> store_id) {
  // Quantities and factor are both in thousandths, hence the division: 3 cartons of 12 with 1
  // delivered give (3000 - 1000) × 12000 / 1000 = 24000, or 24 units. In SQLite, CROSS JOIN keeps
  // sale_items as the outer table, so the scan can use the partial index on undelivered lines; the
  // `delivered_qty < quantity` condition must stay as it is for that index to apply.
  db::Statement q(db,
                  "SELECT s.store_id, i.variant_id, SUM((i.quantity - i.delivered_qty) * i.packaging_factor / 1000)"
                  " AS reserved FROM sale_items i CROSS JOIN sales s ON s.id = i.sale_id"
                  " WHERE s.status = ?2 AND s.stock_mode = ?3 AND (?1 IS NULL OR s.store_id = ?1)"
                  " AND i.delivered_qty < i.quantity AND i.variant_id IS NOT NULL AND i.is_misc = 0"
                  " GROUP BY s.store_id, i.variant_id");
  q.bind_all(store_id, pos::code(pos::SaleStatus::Paid), pos::code(pos::StockMode::OnDelivery));
  std::map<std::pair<std::int64_t, std::int64_t>, Quantity> out;
  while (q.step()) out[{q.get_int("store_id"), q.get_int("variant_id")}] = q.get_quantity("reserved");
  // Customer orders invoiced whole still owe what they have not delivered.
  for (const auto& r : distribution::invoiced_undelivered(db, store_id)) {
    // A pair that no sale has reserved starts at zero here, so both sources add up in one entry.
    auto& level = out[{r.store_id, r.variant_id}];
    if (auto sum = level.plus(r.quantity)) level = sum.value();
  }
  return out;
}

}  // namespace

// These texts are stored in stock_movements.kind, whose CHECK lists the accepted ones: a new kind
// needs a migration as well as a case here. The empty result after the switch is reached only by a
// value outside the cases.
std::string_view code(MovementKind kind) {
  switch (kind) {
    case MovementKind::Restock:
      return "restock";
    case MovementKind::Adjustment:
      return "adjustment";
    case MovementKind::TransferIn:
      return "transfer_in";
    case MovementKind::TransferOut:
      return "transfer_out";
    case MovementKind::Loss:
      return "loss";
    case MovementKind::Sale:
      return "sale";
    case MovementKind::Return:
      return "return";
    case MovementKind::MergeIn:
      return "merge_in";
    case MovementKind::MergeOut:
      return "merge_out";
    case MovementKind::ProductionIn:
      return "production_in";
    case MovementKind::ProductionOut:
      return "production_out";
    case MovementKind::Opening:
      return "opening";
  }
  return {};
}

// Goes through code() for each kind, so the two directions cannot disagree. Unknown text gives
// nullopt.
std::optional<MovementKind> movement_kind_of(std::string_view text) {
  for (const auto kind : kKinds)
    if (code(kind) == text) return kind;
  return std::nullopt;
}

// Records one change: the new level is worked out first, then stored in the level row and in the
// movement's quantity_after. A result below zero is accepted: 5 on hand and a movement of -7 leave
// -2 in both places.
Status move(db::Connection& db, const Movement& m, const MovementDetails& d) {
  // The overflow test comes before both writes, so a refused movement leaves the tables untouched.
  auto moved = level_of(db, m.store_id, m.variant_id).plus(m.quantity);
  if (!moved) return Error::invalid("Le stock de cet article dépasserait ce que la caisse peut enregistrer.");
  // The upsert stores the computed level rather than adding to it, and leaves an existing row's
  // threshold alone.
  db::Statement(db,
                "INSERT INTO stock_levels (store_id, variant_id, quantity) VALUES (?, ?, ?)"
                " ON CONFLICT (store_id, variant_id) DO UPDATE SET quantity = excluded.quantity")
      .bind_all(m.store_id, m.variant_id, moved.value())
      .run();
  db::Statement(
      db,
      "INSERT INTO stock_movements (store_id, variant_id, kind, quantity, quantity_after, unit_cost, reference,"
      " note, reason, transfer_ref, source_type, source_id, supplier_id, user_id, created_at)"
      " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(m.store_id, m.variant_id, code(m.kind), m.quantity, moved.value(), m.unit_cost, m.reference, m.note,
                d.reason, d.transfer_ref, d.source_type, d.source_id, d.supplier_id, m.user_id, m.created_at)
      .run();
  return ok_status();
}

// Does the work of move for a batch, with levels followed in memory instead of read and written
// per movement. It takes no MovementDetails, so reason, transfer and source columns stay null. Two
// movements of -3 and -2 on a level of 10 are stored with 7 and 5 after them, and the level row is
// written once, as 5.
Status move_all(db::Connection& db, const std::vector<Movement>& movements) {
  std::map<std::pair<std::int64_t, std::int64_t>, Quantity> levels;
  std::vector<std::pair<std::int64_t, std::int64_t>> first_moved;  // a new level is made in the movements' order
  // emplace reports true only for a pair's first appearance, so first_moved holds each pair once;
  // the map alone would lose the order, as it sorts by key.
  for (const auto& m : movements)
    if (levels.emplace(std::pair{m.store_id, m.variant_id}, Quantity()).second)
      first_moved.push_back({m.store_id, m.variant_id});
  // Every level of the batch in one read; one not there yet starts at 0.
  for (std::size_t done = 0; done < first_moved.size();) {
    // Reads the pairs in slices, as one statement can bind only a limited number of parameters.
    const auto n = db::chunk_rows(first_moved.size() - done);
    db::Statement q(db,
                    "SELECT store_id, variant_id, quantity FROM stock_levels WHERE (store_id, variant_id) IN (VALUES " +
                        db::values_list(2, n) + ")");
    // SQL parameters count from 1 and each pair takes two: row 0 binds 1 and 2, row 1 binds 3 and
    // 4.
    for (std::size_t r = 0; r < n; ++r)
      q.bind(static_cast<int>(2 * r + 1), first_moved[done + r].first)
          .bind(static_cast<int>(2 * r + 2), first_moved[done + r].second);
    while (q.step()) levels[{q.get_int("store_id"), q.get_int("variant_id")}] = q.get_quantity("quantity");
    done += n;
  }
  std::vector<Quantity> after;
  after.reserve(movements.size());
  // Runs through the whole batch before anything is written, so one overflow refuses all the
  // movements. Order matters: each level builds on the one left by the movement before it.
  for (const auto& m : movements) {
    // Cannot miss: the first loop made an entry for each movement's pair.
    const auto level = levels.find({m.store_id, m.variant_id});
    auto moved = level->second.plus(m.quantity);
    if (!moved) return Error::invalid("Le stock de cet article dépasserait ce que la caisse peut enregistrer.");
    level->second = moved.value();
    after.push_back(moved.value());
  }
  // The 10 is the number of columns per row and must match both the column list and the binds from
  // `at` to `at + 9`.
  db::write_rows(db,
                 "INSERT INTO stock_movements (store_id, variant_id, kind, quantity, quantity_after, unit_cost,"
                 " reference, note, user_id, created_at) VALUES ",
                 "", 10, movements.size(), [&](db::Statement& q, std::size_t i, int at) {
                   const auto& m = movements[i];
                   q.bind(at, m.store_id)
                       .bind(at + 1, m.variant_id)
                       .bind(at + 2, code(m.kind))
                       .bind(at + 3, m.quantity)
                       .bind(at + 4, after[i])
                       .bind(at + 5, m.unit_cost)
                       .bind(at + 6, m.reference)
                       .bind(at + 7, m.note)
                       .bind(at + 8, m.user_id)
                       .bind(at + 9, m.created_at);
                 });
  // By now `levels` holds the final quantities, and each pair is written once however many
  // movements touched it.
  db::write_rows(db, "INSERT INTO stock_levels (store_id, variant_id, quantity) VALUES ",
                 " ON CONFLICT (store_id, variant_id) DO UPDATE SET quantity = excluded.quantity", 3,
                 first_moved.size(), [&](db::Statement& q, std::size_t i, int at) {
                   const auto& key = first_moved[i];
                   q.bind(at, key.first).bind(at + 1, key.second).bind(at + 2, levels.at(key));
                 });
  return ok_status();
}

std::int64_t count_movements(db::Connection& db, MovementKind kind, const std::string& source_type) {
  db::Statement q(db, "SELECT COUNT(*) AS n FROM stock_movements WHERE kind = ? AND source_type = ?");
  q.bind_all(code(kind), source_type);
  // COUNT without GROUP BY gives exactly one row, even when nothing matches, so the result of
  // step() needs no test.
  q.step();
  return q.get_int("n");
}

// Hands rows to `visit` one at a time while the query is open, without building a list. With
// `since`, a variant counts as changed if it has a movement with a higher id: 120 selects the
// variants moved from 121 on, and all their levels within the store filter are given, not only the
// levels that moved.
void each_level(db::Connection& db, std::optional<std::int64_t> store_id, std::optional<std::int64_t> since,
                const std::function<bool(const LevelRow&)>& visit) {
  // Read once up front and looked up per row, rather than queried again for each level.
  const auto reserved = reserved_levels(db, store_id);
  std::string sql =
      "SELECT l.id, l.store_id, l.variant_id, p.name AS product, v.name AS variant, v.sku, l.quantity,"
      " p.base_unit, l.threshold, v.cost_price FROM stock_levels l JOIN variants v ON v.id = l.variant_id"
      " JOIN products p ON p.id = v.product_id WHERE (?1 IS NULL OR l.store_id = ?1)";
  if (since)
    sql +=
        " AND l.variant_id IN (SELECT m.variant_id FROM stock_movements m WHERE m.id > ?2"
        " AND (?1 IS NULL OR m.store_id = ?1))";
  sql += " ORDER BY l.store_id, p.name COLLATE NOCASE, v.id";
  db::Statement q(db, sql);
  q.bind(1, store_id);
  // `?2` exists in the SQL only when the filter was appended, so it is bound under the same
  // condition.
  if (since) q.bind(2, *since);
  while (q.step()) {
    LevelRow row{q.get_int("id"),
                 q.get_int("store_id"),
                 q.get_int("variant_id"),
                 q.get_text("product"),
                 q.get_text("variant"),
                 q.get_optional_text("sku"),
                 q.get_quantity("quantity"),
                 q.get_text("base_unit"),
                 q.get_quantity("threshold"),
                 q.get_money("cost_price"),
                 {}};
    if (!reserved.empty())
      if (auto r = reserved.find({row.store_id, row.variant_id}); r != reserved.end()) row.reserved = r->second;
    // A false from `visit` ends the reading early, leaving the remaining rows unread.
    if (!visit(row)) return;
  }
}

// The newest movement's id, 0 for an empty ledger, fit to be given back as `since` to each_level.
// The table's AUTOINCREMENT keeps ids from being reused. set_threshold and set_cost_price write no
// movement, so they do not change it.
std::int64_t stock_version(db::Connection& db) {
  db::Statement q(db, "SELECT COALESCE(MAX(id), 0) AS version FROM stock_movements");
  return q.step() ? q.get_int("version") : 0;
}

// No row means the variant has never had a level in that store, which counts as zero.
Quantity level_of(db::Connection& db, std::int64_t store_id, std::int64_t variant_id) {
  db::Statement q(db, "SELECT quantity FROM stock_levels WHERE store_id = ? AND variant_id = ?");
  q.bind_all(store_id, variant_id);
  return q.step() ? q.get_quantity("quantity") : Quantity();
}

std::optional<LevelKey> level_key(db::Connection& db, std::int64_t level_id) {
  db::Statement q(db, "SELECT store_id, variant_id FROM stock_levels WHERE id = ?");
  q.bind(1, level_id);
  if (!q.step()) return std::nullopt;
  return LevelKey{q.get_int("store_id"), q.get_int("variant_id")};
}

void set_threshold(db::Connection& db, std::int64_t level_id, Quantity threshold) {
  db::Statement(db, "UPDATE stock_levels SET threshold = ? WHERE id = ?").bind_all(threshold, level_id).run();
}

bool variant_exists(db::Connection& db, std::int64_t variant_id) {
  db::Statement q(db, "SELECT 1 FROM variants WHERE id = ?");
  q.bind(1, variant_id);
  return q.step();
}

// The packaging must belong to the given variant and not be removed; otherwise nullopt, so a
// factor is never taken from another variant's packaging.
std::optional<Quantity> packaging_factor(db::Connection& db, std::int64_t packaging_id, std::int64_t variant_id) {
  db::Statement q(db, "SELECT factor FROM packagings WHERE id = ? AND variant_id = ? AND removed = 0");
  q.bind_all(packaging_id, variant_id);
  if (!q.step()) return std::nullopt;
  return q.get_quantity("factor");
}

// An unknown variant gives a default Money, which callers cannot tell from a stored price of the
// same value.
Money cost_price_of(db::Connection& db, std::int64_t variant_id) {
  db::Statement q(db, "SELECT cost_price FROM variants WHERE id = ?");
  q.bind(1, variant_id);
  return q.step() ? q.get_money("cost_price") : Money();
}

// MAX with two arguments works per row, so a store below zero counts as empty: levels of 5 and -2
// total 5, not 3.
Quantity total_on_hand(db::Connection& db, std::int64_t variant_id) {
  db::Statement q(db, "SELECT COALESCE(SUM(MAX(quantity, 0)), 0) AS total FROM stock_levels WHERE variant_id = ?");
  q.bind(1, variant_id);
  return q.step() ? q.get_quantity("total") : Quantity();
}

void set_cost_price(db::Connection& db, std::int64_t variant_id, Money cost) {
  db::Statement(db, "UPDATE variants SET cost_price = ? WHERE id = ?").bind_all(cost, variant_id).run();
}

// Gives one page of the journal, newest first. `before` is exclusive: after a page ending at id
// 40, passing 40 continues with 39 or the next lower id.
std::vector<MovementRow> movements(db::Connection& db, const MovementQuery& mq) {
  // One statement per filter, so that each reads through its index: a variant's history through the
  // variant's entries (a few among a year of movements) instead of walking the whole journal back. A
  // store alone walks the journal back from the newest: its index would read all its movements, then sort.
  std::string where = " WHERE m.id < ?3";
  // In SQLite the unary plus in `+m.store_id` keeps that condition from being answered through an
  // index, which leaves the walk by descending id.
  if (mq.store_id && mq.variant_id)
    where += " AND m.store_id = ?1 AND m.variant_id = ?2";
  else if (mq.variant_id)
    where += " AND m.variant_id = ?2";
  else if (mq.store_id)
    where += " AND +m.store_id = ?1";
  db::Statement q(db,
                  "SELECT m.id, m.created_at, p.name AS product, v.name AS variant, v.sku, m.store_id, m.variant_id,"
                  " m.kind, m.quantity, m.quantity_after, m.note, m.reason, m.transfer_ref FROM stock_movements m"
                  " JOIN variants v ON v.id = m.variant_id JOIN products p ON p.id = v.product_id" +
                      where + " ORDER BY m.id DESC LIMIT ?4");
  // Without `before`, the largest 64-bit value stands in, so the same condition lets the newest
  // movements through.
  q.bind(3, mq.before.value_or(std::numeric_limits<std::int64_t>::max()));
  q.bind(4, static_cast<std::int64_t>(mq.limit));
  // Parameters are numbered, so store and variant keep their positions whichever filters are
  // present.
  if (mq.store_id) q.bind(1, *mq.store_id);
  if (mq.variant_id) q.bind(2, *mq.variant_id);
  std::vector<MovementRow> out;
  while (q.step())
    out.push_back({q.get_int("id"), q.get_text("created_at"), q.get_text("product"), q.get_text("variant"),
                   q.get_optional_text("sku"), q.get_int("store_id"), q.get_int("variant_id"), q.get_text("kind"),
                   q.get_quantity("quantity"), q.get_quantity("quantity_after"), q.get_optional_text("note"),
                   q.get_optional_text("reason"), q.get_optional_text("transfer_ref")});
  return out;
}

// A threshold of 0 means no alert, and a level equal to its threshold already counts as low. The
// widest gap comes first: 2 against a threshold of 10 (-8) precedes 0 against 3 (-3).
std::vector<LowLevel> low_levels(db::Connection& db, int limit) {
  db::Statement q(db,
                  "SELECT p.name AS product, v.name AS variant, l.quantity, l.threshold FROM stock_levels l"
                  " JOIN variants v ON v.id = l.variant_id JOIN products p ON p.id = v.product_id"
                  " WHERE l.threshold > 0 AND l.quantity <= l.threshold AND v.is_active = 1"
                  " ORDER BY l.quantity - l.threshold, l.id LIMIT ?");
  q.bind(1, static_cast<std::int64_t>(limit));
  std::vector<LowLevel> out;
  while (q.step())
    out.push_back(
        {q.get_text("product"), q.get_text("variant"), q.get_quantity("quantity"), q.get_quantity("threshold")});
  return out;
}

// Incoming movements that carry a cost, from all stores, oldest first; outgoing ones and those
// without a cost are left out.
std::vector<CostedMovement> costed_entries(db::Connection& db, std::int64_t variant_id) {
  db::Statement q(db,
                  "SELECT quantity, unit_cost FROM stock_movements WHERE variant_id = ? AND unit_cost IS NOT NULL"
                  " AND quantity > 0 ORDER BY id");
  q.bind(1, variant_id);
  std::vector<CostedMovement> out;
  while (q.step()) out.push_back({q.get_quantity("quantity"), q.get_money("unit_cost")});
  return out;
}

// Both statements are prepared once and reused for each variant. The ids should be distinct: a
// repeated one would add its figures to the same entry twice.
std::map<std::int64_t, VariantFlows> variant_flows(db::Connection& db, const std::vector<std::int64_t>& variants) {
  std::map<std::int64_t, VariantFlows> out;
  db::Statement level(db, "SELECT quantity FROM stock_levels WHERE variant_id = ?");
  // Summed from the index on (variant_id, kind, source_type, quantity) alone, grouped in the index's
  // own order (a group on an expression would sort every movement first), then split by whether
  // distribution's delivery notes moved them. One variant's movements, each within the bounds of a
  // request, stay far below 64 bits; SQLite refuses a sum that would not fit.
  db::Statement sold(db,
                     "SELECT source_type, SUM(quantity) AS moved FROM stock_movements"
                     " WHERE variant_id = ? AND kind IN (?, ?) GROUP BY kind, source_type");
  for (const auto v : variants) {
    // Creates the entry even if the variant has no level or movement, so each requested id is
    // present in the result.
    auto& f = out[v];
    level.bind(1, v);
    while (level.step()) f.on_hand.add(level.get_quantity("quantity"));
    // SQLite refuses new bindings on a statement that has been stepped and not reset.
    level.reset();
    sold.bind_all(v, code(MovementKind::Sale), code(MovementKind::Return));
    // Sales leave stock as negative quantities and returns bring it back: sold is minus their sum.
    while (sold.step()) {
      // A movement without a source type compares unequal and so falls to retail. Sales of -8 and
      // returns of +1 arrive as separate groups: subtracting -8 gives 8, then subtracting 1 leaves
      // 7 sold.
      const bool delivered = sold.get_optional_text("source_type") == kDeliveryNoteSource;
      (delivered ? f.wholesale_sold : f.retail_sold).subtract(sold.get_quantity("moved"));
    }
    sold.reset();
  }
  return out;
}

}  // namespace zelko::stock
