/*
 * Reads and writes recipes, orders, batches and shares, and turns the first three into JSON.
 * Shared SELECT texts are paired with row readers, so the columns and aliases of one must follow
 * the other. A recipe is read in two passes, its own row and then its lines, which are attached
 * through a map of pointers by id. Saving replaces the whole set of lines. Business rules such as
 * which status may follow which are not checked here, and functions making several writes open no
 * transaction of their own.
 */
#include "production/records.hpp"

#include "core/json.hpp"
#include "stock/records.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <tuple>
#include <utility>

namespace zelko::production {

namespace {

// Read in both directions, by `code` and `order_status_of`. The texts are what the database stores
// and what its CHECK on `status` accepts, so they cannot be changed here alone.
constexpr std::array<std::pair<OrderStatus, std::string_view>, 4> kStatuses{{{OrderStatus::Draft, "draft"},
                                                                             {OrderStatus::InProgress, "in_progress"},
                                                                             {OrderStatus::Completed, "completed"},
                                                                             {OrderStatus::Cancelled, "cancelled"}}};

// The two values the CHECK on `bom_lines.role` accepts.
constexpr std::string_view kComponent = "component", kByProduct = "by_product";

// Ids leave as JSON strings because a JavaScript number is exact only up to 2^53, less than a
// 64-bit id can hold.
std::string id_text(std::int64_t id) { return std::to_string(id); }

// The label of the variant of the row's `variant_id`, read from the joined `sku`, `product`, `variant`.
std::string label_of(const db::Statement& q) {
  // SKU A1, product Savon and variant Bleu give "A1 · Savon — Bleu"; a null or empty SKU drops the
  // first part and its dot.
  const auto sku = q.get_optional_text("sku");
  return (sku && !sku->empty() ? *sku + " · " : std::string()) + q.get_text("product") + " — " + q.get_text("variant");
}

// Ends after the joins so that each caller adds its own WHERE. The aliases `product` and `variant`
// are the names `label_of` looks up.
constexpr const char* kRecipeColumns =
    "SELECT b.id, b.name, b.output_variant_id, b.output_quantity, b.labor_cost, b.overhead_cost,"
    " b.shelf_life_days, b.next_bom_id, b.archived_at, v.sku, p.name AS product, v.name AS variant"
    " FROM boms b JOIN variants v ON v.id = b.output_variant_id JOIN products p ON p.id = v.product_id";

// Fills everything but the components and by-products, which stay empty until `read_lines` runs.
Recipe read_recipe(const db::Statement& q) {
  Recipe r;
  r.id = q.get_int("id");
  r.name = q.get_text("name");
  r.output_variant_id = q.get_int("output_variant_id");
  r.output_label = label_of(q);
  r.output_quantity = q.get_quantity("output_quantity");
  r.labor_cost = q.get_money("labor_cost");
  r.overhead_cost = q.get_money("overhead_cost");
  r.shelf_life_days = q.get_optional_int("shelf_life_days");
  r.next_bom_id = q.get_optional_int("next_bom_id");
  r.archived = !q.is_null("archived_at");
  return r;
}

// The lines of the recipes read, in recipe order.
void read_lines(db::Connection& db, std::map<std::int64_t, Recipe*>& by_id, std::optional<std::int64_t> only) {
  // One statement serves both uses: a null `?1` makes the condition true for every line, an id
  // limits it to that recipe.
  db::Statement q(db,
                  "SELECT l.bom_id, l.role, l.variant_id, l.quantity, l.note, v.sku, p.name AS product,"
                  " v.name AS variant FROM bom_lines l JOIN variants v ON v.id = l.variant_id"
                  " JOIN products p ON p.id = v.product_id WHERE (?1 IS NULL OR l.bom_id = ?1)"
                  " ORDER BY l.bom_id, l.position");
  q.bind(1, only);
  while (q.step()) {
    const auto r = by_id.find(q.get_int("bom_id"));
    // Reading without an id also returns the lines of archived recipes, which are not in the map
    // of active ones and are passed over.
    if (r == by_id.end()) continue;
    RecipeLine line{q.get_int("variant_id"), label_of(q), q.get_quantity("quantity"), q.get_optional_text("note")};
    (q.get_text("role") == kComponent ? r->second->components : r->second->by_products).push_back(std::move(line));
  }
}

// Notes are sent for by-products only; the caller passes false for components, and the key is then
// absent rather than null.
nlohmann::json lines_json(const std::vector<RecipeLine>& lines, bool with_note) {
  auto out = nlohmann::json::array();
  for (const auto& l : lines) {
    nlohmann::json j = {
        {"variant_id", id_text(l.variant_id)}, {"label", l.label}, {"quantity", quantity_json(l.quantity)}};
    if (with_note) j["note"] = text_or_null(l.note);
    out.push_back(std::move(j));
  }
  return out;
}

// The LEFT JOIN keeps orders that have no batch yet, with null batch columns. As `order_id` is
// unique among batches, an order still gives a single row.
constexpr const char* kOrderColumns =
    "SELECT o.id, o.reference, o.bom_id, b.name AS bom_name, o.store_id, o.planned_quantity, o.produced_quantity,"
    " o.unit_cost, o.total_cost, o.parent_order_id, o.status, t.batch_code, t.expiry_date"
    " FROM production_orders o JOIN boms b ON b.id = o.bom_id LEFT JOIN production_batches t ON t.order_id = o.id";

OrderRow read_order(const db::Statement& q) {
  OrderRow o;
  o.id = q.get_int("id");
  o.reference = q.get_text("reference");
  o.bom_id = q.get_int("bom_id");
  o.bom_name = q.get_text("bom_name");
  o.store_id = q.get_int("store_id");
  o.planned_quantity = q.get_quantity("planned_quantity");
  // Null until the order is completed, which must stay distinct from a quantity of zero.
  if (!q.is_null("produced_quantity")) o.produced_quantity = q.get_quantity("produced_quantity");
  o.unit_cost = q.get_optional_money("unit_cost");
  o.total_cost = q.get_optional_money("total_cost");
  o.parent_order_id = q.get_optional_int("parent_order_id");
  // A text missing from the table reads as a draft; the CHECK on the column keeps such a text from
  // being stored.
  o.status = order_status_of(q.get_text("status")).value_or(OrderStatus::Draft);
  o.batch_code = q.get_optional_text("batch_code");
  o.expiry_date = q.get_optional_text("expiry_date");
  return o;
}

constexpr const char* kBatchColumns =
    "SELECT id, order_id, batch_code, variant_id, store_id, quantity, secondary_quantity, expiry_date, created_at"
    " FROM production_batches";

// Filled by position, so this order must follow the fields of `BatchRow`; swapping two of the same
// type would still compile.
BatchRow read_batch(const db::Statement& q) {
  return {q.get_int("id"),
          q.get_int("order_id"),
          q.get_text("batch_code"),
          q.get_int("variant_id"),
          q.get_int("store_id"),
          q.get_quantity("quantity"),
          q.get_quantity("secondary_quantity"),
          q.get_optional_text("expiry_date"),
          q.get_text("created_at")};
}

}  // namespace

// A status outside the table gives an empty text, which the CHECK on `status` would refuse if it
// were written.
std::string_view code(OrderStatus status) {
  for (const auto& [s, text] : kStatuses)
    if (s == status) return text;
  return {};
}

std::optional<OrderStatus> order_status_of(std::string_view text) {
  for (const auto& [s, t] : kStatuses)
    if (t == text) return s;
  return std::nullopt;
}

// Nothing is returned for an unknown variant, so a caller can use this both to name a variant and
// to test that it exists.
std::optional<std::string> variant_label(db::Connection& db, std::int64_t variant_id) {
  db::Statement q(db,
                  "SELECT v.sku, p.name AS product, v.name AS variant FROM variants v"
                  " JOIN products p ON p.id = v.product_id WHERE v.id = ?");
  q.bind(1, variant_id);
  if (!q.step()) return std::nullopt;
  return label_of(q);
}

// Takes two queries however many recipes there are: one for the recipes, one for all their lines.
std::vector<Recipe> active_recipes(db::Connection& db) {
  std::vector<Recipe> out;
  {
    db::Statement q(db,
                    std::string(kRecipeColumns) + " WHERE b.archived_at IS NULL ORDER BY b.name COLLATE NOCASE, b.id");
    while (q.step()) out.push_back(read_recipe(q));
  }
  std::map<std::int64_t, Recipe*> by_id;
  // The addresses are taken only once `out` is complete, since a later `push_back` could move the
  // recipes and leave these pointers dangling.
  for (auto& r : out) by_id[r.id] = &r;
  read_lines(db, by_id, std::nullopt);
  return out;
}

// Archived recipes are returned too, with `archived` set, so that orders naming them can still be
// read; the caller decides whether that is acceptable.
std::optional<Recipe> load_recipe(db::Connection& db, std::int64_t id) {
  std::optional<Recipe> r;
  {
    db::Statement q(db, std::string(kRecipeColumns) + " WHERE b.id = ?");
    q.bind(1, id);
    if (!q.step()) return std::nullopt;
    r = read_recipe(q);
  }
  std::map<std::int64_t, Recipe*> by_id{{id, &*r}};
  read_lines(db, by_id, id);
  return r;
}

// Follows `next_bom_id` from `first` and collects the recipes met. The result is ordered by id,
// not by step, so a caller must follow the links again to get the sequence.
std::map<std::int64_t, Recipe> load_chain(db::Connection& db, std::int64_t first) {
  std::map<std::int64_t, Recipe> out;
  std::optional<std::int64_t> at = first;
  // Stops on a recipe already collected, so a loop ends: 1 to 2 and back to 1 gives recipes 1 and
  // 2. An unknown `first` gives an empty map.
  while (at && !out.contains(*at)) {
    auto r = load_recipe(db, *at);
    if (!r) break;
    // An archived recipe is still included but its link is not followed. The link is read here
    // because the recipe is moved into the map on the next line.
    at = r->archived ? std::nullopt : r->next_bom_id;
    out.emplace(r->id, std::move(*r));
  }
  return out;
}

// Only active recipes appear as keys, yet a link may still name an archived one, so a target must
// be looked up before it is relied on.
std::map<std::int64_t, std::optional<std::int64_t>> next_links(db::Connection& db) {
  std::map<std::int64_t, std::optional<std::int64_t>> out;
  db::Statement q(db, "SELECT id, next_bom_id FROM boms WHERE archived_at IS NULL");
  while (q.step()) out[q.get_int("id")] = q.get_optional_int("next_bom_id");
  return out;
}

nlohmann::json recipe_json(const Recipe& r) {
  return {{"id", id_text(r.id)},
          {"name", r.name},
          {"output_variant_id", id_text(r.output_variant_id)},
          {"output_label", r.output_label},
          {"output_quantity", quantity_json(r.output_quantity)},
          {"components", lines_json(r.components, false)},
          {"by_products", lines_json(r.by_products, true)},
          {"next_bom_id", id_or_null(r.next_bom_id)},
          {"labor_cost", money_json(r.labor_cost)},
          {"overhead_cost", money_json(r.overhead_cost)},
          {"shelf_life_days", r.shelf_life_days ? nlohmann::json(*r.shelf_life_days) : nlohmann::json(nullptr)}};
}

// An id of 0 means a new recipe; any other value updates that row. Returns the id in both cases,
// with the lines written afterwards under it.
std::int64_t save_recipe(db::Connection& db, const Recipe& r, const std::string& now) {
  std::int64_t id = r.id;
  if (id == 0) {
    db::Statement(db,
                  "INSERT INTO boms (name, output_variant_id, output_quantity, labor_cost, overhead_cost,"
                  " shelf_life_days, next_bom_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
        .bind_all(r.name, r.output_variant_id, r.output_quantity, r.labor_cost, r.overhead_cost, r.shelf_life_days,
                  r.next_bom_id, now)
        .run();
    id = db.last_insert_id();
  } else {
    // The output variant is not in this list: changing it on an existing recipe has no effect. The
    // creation and archive dates are left alone too.
    db::Statement(db,
                  "UPDATE boms SET name = ?, output_quantity = ?, labor_cost = ?, overhead_cost = ?,"
                  " shelf_life_days = ?, next_bom_id = ? WHERE id = ?")
        .bind_all(r.name, r.output_quantity, r.labor_cost, r.overhead_cost, r.shelf_life_days, r.next_bom_id, id)
        .run();
    // The old lines go first, since keeping them would collide with the unique key when the same
    // variant is inserted again.
    db::Statement(db, "DELETE FROM bom_lines WHERE bom_id = ?").bind_all(id).run();
  }
  db::Statement add(db,
                    "INSERT INTO bom_lines (bom_id, role, position, variant_id, quantity, note)"
                    " VALUES (?, ?, ?, ?, ?, ?)");
  // The count runs on across both roles: with 3 components, they take 1 to 3 and the first
  // by-product takes 4. Reading back by position thus restores the order within each list.
  int position = 0;
  for (const auto& [role, lines] : {std::pair{kComponent, &r.components}, std::pair{kByProduct, &r.by_products}})
    for (const auto& l : *lines) {
      add.bind_all(id, role, ++position, l.variant_id, l.quantity, l.note).run();
      // The statement is prepared once and must be reset before it can be bound and run for the
      // next line.
      add.reset();
    }
  return id;
}

// The condition on `archived_at` keeps the first archive date when this is called again, and an
// unknown id changes nothing.
void archive_recipe(db::Connection& db, std::int64_t id, const std::string& now) {
  db::Statement(db, "UPDATE boms SET archived_at = ? WHERE id = ? AND archived_at IS NULL").bind_all(now, id).run();
}

// Open means draft or in progress; completed and cancelled orders do not count. One matching row
// is enough, hence the LIMIT.
bool recipe_has_open_orders(db::Connection& db, std::int64_t id) {
  db::Statement q(db, "SELECT 1 FROM production_orders WHERE bom_id = ? AND status IN (?, ?) LIMIT 1");
  q.bind_all(id, code(OrderStatus::Draft), code(OrderStatus::InProgress));
  return q.step();
}

std::vector<OrderRow> all_orders(db::Connection& db) {
  db::Statement q(db, std::string(kOrderColumns) + " ORDER BY o.id DESC");
  std::vector<OrderRow> out;
  while (q.step()) out.push_back(read_order(q));
  return out;
}

std::optional<OrderRow> load_order(db::Connection& db, std::int64_t id) {
  db::Statement q(db, std::string(kOrderColumns) + " WHERE o.id = ?");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return read_order(q);
}

nlohmann::json order_json(const OrderRow& o) {
  // Stays null until the order has a batch. The expiry date inside it can be null on its own, for
  // goods that have none.
  nlohmann::json batch = nullptr;
  if (o.batch_code) batch = {{"batch_code", *o.batch_code}, {"expiry_date", text_or_null(o.expiry_date)}};
  return {{"id", id_text(o.id)},
          {"reference", o.reference},
          {"bom_id", id_text(o.bom_id)},
          {"bom_name", o.bom_name},
          {"store_id", id_text(o.store_id)},
          {"planned_quantity", quantity_json(o.planned_quantity)},
          {"produced_quantity", o.produced_quantity ? quantity_json(*o.produced_quantity) : nlohmann::json(nullptr)},
          {"unit_cost", money_or_null(o.unit_cost)},
          {"total_cost", money_or_null(o.total_cost)},
          {"batch", std::move(batch)},
          {"parent_order_id", id_or_null(o.parent_order_id)},
          {"status", code(o.status)}};
}

// Produced quantity and costs are not inserted even if `o` carries them: they stay null until
// `record_completion`.
std::int64_t insert_order(db::Connection& db, const OrderRow& o, std::optional<std::int64_t> user,
                          const std::string& now) {
  db::Statement(db,
                "INSERT INTO production_orders (reference, bom_id, store_id, planned_quantity, parent_order_id,"
                " status, created_by, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(o.reference, o.bom_id, o.store_id, o.planned_quantity, o.parent_order_id, code(o.status), user, now)
      .run();
  return db.last_insert_id();
}

// Writes whatever status it is given, without looking at the current one; the caller must have
// checked that the change is allowed.
void set_order_status(db::Connection& db, std::int64_t id, OrderStatus status, const std::string& now) {
  db::Statement(db, "UPDATE production_orders SET status = ?, updated_at = ? WHERE id = ?")
      .bind_all(code(status), now, id)
      .run();
}

// Status, quantity and costs change in one UPDATE, so an order is never seen as completed without
// its figures. The table refuses a produced quantity of 0.
void record_completion(db::Connection& db, std::int64_t id, Quantity produced, Money unit_cost, Money total_cost,
                       const std::string& now) {
  db::Statement(db,
                "UPDATE production_orders SET status = ?, produced_quantity = ?, unit_cost = ?, total_cost = ?,"
                " updated_at = ? WHERE id = ?")
      .bind_all(code(OrderStatus::Completed), produced, unit_cost, total_cost, now, id)
      .run();
}

// The id in `b` is ignored and the new one returned. A second batch for the same order, or a batch
// code already used, breaks a unique constraint.
std::int64_t insert_batch(db::Connection& db, const BatchRow& b) {
  db::Statement(db,
                "INSERT INTO production_batches (order_id, batch_code, variant_id, store_id, quantity,"
                " secondary_quantity, expiry_date, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(b.order_id, b.batch_code, b.variant_id, b.store_id, b.quantity, b.secondary_quantity, b.expiry_date,
                b.created_at)
      .run();
  return db.last_insert_id();
}

std::vector<BatchRow> all_batches(db::Connection& db) {
  db::Statement q(db, std::string(kBatchColumns) + " ORDER BY id DESC");
  std::vector<BatchRow> out;
  while (q.step()) out.push_back(read_batch(q));
  return out;
}

std::optional<BatchRow> load_batch(db::Connection& db, std::int64_t id) {
  db::Statement q(db, std::string(kBatchColumns) + " WHERE id = ?");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return read_batch(q);
}

nlohmann::json batch_json(const BatchRow& b) {
  return {{"id", id_text(b.id)},
          {"order_id", id_text(b.order_id)},
          {"batch_code", b.batch_code},
          {"variant_id", id_text(b.variant_id)},
          {"store_id", id_text(b.store_id)},
          {"quantity", quantity_json(b.quantity)},
          {"secondary_quantity", quantity_json(b.secondary_quantity)},
          {"expiry_date", text_or_null(b.expiry_date)},
          {"created_at", b.created_at}};
}

// Shares come in the order they were entered. `bonus_id` is empty when no bonus was created, and
// may name a bonus that payroll has since deleted.
std::vector<ShareRow> batch_shares(db::Connection& db, std::int64_t batch_id) {
  db::Statement q(db, "SELECT id, employee_id, quantity, bonus_id FROM batch_shares WHERE batch_id = ? ORDER BY id");
  q.bind(1, batch_id);
  std::vector<ShareRow> out;
  while (q.step())
    out.push_back(
        {q.get_int("id"), q.get_int("employee_id"), q.get_quantity("quantity"), q.get_optional_int("bonus_id")});
  return out;
}

void insert_share(db::Connection& db, std::int64_t batch_id, const ShareRow& s, const std::string& now) {
  db::Statement(
      db, "INSERT INTO batch_shares (batch_id, employee_id, quantity, bonus_id, created_at) VALUES (?, ?, ?, ?, ?)")
      .bind_all(batch_id, s.employee_id, s.quantity, s.bonus_id, now)
      .run();
}

// Removes the share alone; the bonus it names is a payroll row and is not touched here.
void delete_share(db::Connection& db, std::int64_t share_id) {
  db::Statement(db, "DELETE FROM batch_shares WHERE id = ?").bind_all(share_id).run();
}

// Lists only variants with at least one batch. Produced quantities come from the batches, while
// stock on hand and sales come from the stock records in a single call for all variants.
std::vector<ConsolidatedRow> consolidated(db::Connection& db) {
  std::vector<ConsolidatedRow> out;
  // Summed first, from the index alone, then named: one lookup of the names per variant, not per batch.
  db::Statement q(db,
                  "SELECT t.variant_id, t.produced, v.sku, p.name AS product, v.name AS variant"
                  " FROM (SELECT variant_id, SUM(quantity) AS produced FROM production_batches GROUP BY variant_id) t"
                  " JOIN variants v ON v.id = t.variant_id JOIN products p ON p.id = v.product_id");
  while (q.step()) {
    ConsolidatedRow row;
    row.variant_id = q.get_int("variant_id");
    row.label = label_of(q);
    // The sum is already per variant, so each row adds one value: batches of 2 and 3 arrive here
    // as 5.
    row.produced.add(q.get_quantity("produced"));
    out.push_back(std::move(row));
  }
  std::vector<std::int64_t> variants;
  for (const auto& r : out) variants.push_back(r.variant_id);
  // A variant missing from this result keeps the default figures of its row instead of being
  // dropped from the list.
  const auto flows = stock::variant_flows(db, variants);
  for (auto& r : out)
    if (auto f = flows.find(r.variant_id); f != flows.end()) {
      r.on_hand = f->second.on_hand;
      r.wholesale_sold = f->second.wholesale_sold;
      r.retail_sold = f->second.retail_sold;
    }
  // The query sets no order, and labels are only built after reading, so sorting happens here. The
  // variant id settles equal labels and keeps the order the same from one call to the next.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    return std::tie(a.label, a.variant_id) < std::tie(b.label, b.variant_id);
  });
  return out;
}

}  // namespace zelko::production
