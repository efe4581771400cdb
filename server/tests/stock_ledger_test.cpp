// The one stock ledger: every writer of stock (the register, a merge, the stock operations, a
// reception) leaves each level equal to the sum of its movements, each movement holding the running
// sum; no other code writes the levels or the movements; the migration takes over an older book.
#include "db/migrations.hpp"
#include "routes.hpp"
#include "support/pos_shop.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

using nlohmann::json;
using zelko::test::PosShop;
namespace db = zelko::db;

namespace {

const std::string kSales = "/api/v1/pos/sales/";

// Makes a complete one-line sale: created, filled, paid in cash, then checked out. `delivery`
// decides whether the goods leave at checkout ("now") or stay reserved for a later handover
// ("later"). The amount paid is the `balance_due` read back from the server, so the sale is
// settled exactly, whatever the variant's price. Returns the sale id.
std::string sell(PosShop& s, const std::string& variant, int qty, const char* delivery) {
  const auto sale = s.new_sale();
  s.add(sale, variant, qty);
  const std::string due = s.get(kSales + sale).body["balance_due"];
  PosShop::must(s.pay(sale, "cash", due, "k-" + sale).status == 200, "paiement", {});
  auto done = s.post(kSales + sale + "/checkout", {{"delivery", delivery}});
  PosShop::must(done.status == 200, "encaissement", done);
  return sale;
}

// Takes the first line of the sale, which is enough because `sell` adds a single variant to each
// sale.
std::string item_of(PosShop& s, const std::string& sale) { return s.get(kSales + sale).body["items"][0]["id"]; }

// Every level is the sum of its movements and every movement's quantity_after the running sum in id
// order; returns how many movements of each kind were read.
std::map<std::string, int> check_ledger(db::Connection& c) {
  // Keyed by store and variant, in thousandths of a unit. A new key starts at 0, so the first
  // movement of a pair must have a `quantity_after` equal to its own quantity.
  std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> running;
  std::map<std::string, int> kinds;
  db::Statement q(c, "SELECT store_id, variant_id, kind, quantity, quantity_after FROM stock_movements ORDER BY id");
  while (q.step()) {
    auto& sum = running[{q.get_int("store_id"), q.get_int("variant_id")}];
    sum += q.get_int("quantity");
    // With movements of 10000, -3000 and 1000, the rows must hold 10000, 7000 and 8000. A wrong
    // value in one row is reported with its kind, and the reading goes on.
    EXPECT_EQ(q.get_int("quantity_after"), sum) << q.get_text("kind");
    ++kinds[q.get_text("kind")];
  }
  db::Statement l(c, "SELECT store_id, variant_id, quantity FROM stock_levels");
  while (l.step()) {
    const std::pair<std::int64_t, std::int64_t> key{l.get_int("store_id"), l.get_int("variant_id")};
    // A level whose pair has no movement is compared with 0, since `running[key]` creates the
    // missing entry; a level of 7000 that nothing explains therefore fails.
    EXPECT_EQ(l.get_int("quantity"), running[key]) << "magasin " << key.first << ", article " << key.second;
  }
  return kinds;
}

}  // namespace

TEST(StockLedger, EveryWriterLeavesLevelsThatAreTheSumsOfTheirMovements) {
  PosShop s;
  // The second store receives the transfer, the loss, the merge and the reception, so the kinds of
  // movement are spread over two books that must each add up.
  const auto other = s.p.store_ids()[1];
  sell(s, s.water, 2, "now");
  const auto later = sell(s, s.soap, 3, "later");
  // Sold, not yet handed over: reserved, still on hand.
  auto levels = s.get("/api/v1/stock/?store_id=" + s.store).body;
  for (const auto& r : levels)
    if (r["variant_id"] == s.soap) {
      EXPECT_EQ(r["quantity"], "50");
      EXPECT_EQ(r["reserved"], "3");
    }
  // Two of the three reserved pieces leave, which brings the soap on hand from 50 to 48; the third
  // stays reserved.
  ASSERT_EQ(
      s.post(kSales + later + "/handover", {{"lines", {{{"sale_item_id", item_of(s, later)}, {"quantity", "2"}}}}})
          .status,
      200);
  // Four leave and one comes back, a net -3 on the water.
  const auto returned = sell(s, s.water, 4, "now");
  ASSERT_EQ(s.post(kSales + returned + "/returns",
                   {{"lines", json::array({json{{"sale_item_id", item_of(s, returned)}, {"quantity", "1"}}})},
                    {"refund_mode", "cash"},
                    {"account_id", s.accounts["cash"]}})
                .status,
            201);
  // The whole sale is refunded, so the rice goes 40, 39, 40: its level ends where it began, but
  // with movements behind it.
  const auto refunded = sell(s, s.rice, 1, "now");
  ASSERT_EQ(s.post(kSales + refunded + "/refund", {{"reason", "erreur"}}).status, 200);

  // The quantity is in cartons here: 2 × 12 adds 24 bottles to the level.
  ASSERT_EQ(s.post("/api/v1/stock/restock",
                   {{"store_id", s.store}, {"variant_id", s.water}, {"quantity", 2}, {"packaging_id", s.carton}})
                .status,
            201);
  // A count sets the level instead of adding to it: 48 on hand and 45 counted are booked as an
  // adjustment of -3.
  ASSERT_EQ(s.post("/api/v1/stock/inventory", {{"store_id", s.store}, {"variant_id", s.soap}, {"counted_quantity", 45}})
                .status,
            200);
  ASSERT_EQ(
      s.post("/api/v1/stock/transfer",
             {{"source_store_id", s.store}, {"target_store_id", other}, {"variant_id", s.water}, {"quantity", 10}})
          .status,
      200);
  // The other store holds only the 10 bottles just transferred, so this leaves 8.5.
  ASSERT_EQ(s.post("/api/v1/stock/loss",
                   {{"store_id", other}, {"variant_id", s.water}, {"quantity", "1.5"}, {"reason", "casse"}})
                .status,
            200);
  // The duplicate is stocked in the other store alone. Merged with factor 1, its 5 units bring the
  // water there from 8.5 to 13.5, through a `merge_out` on the twin and a `merge_in` on the kept
  // variant.
  const auto twin = s.variant({{"name", "Eau doublon"}}, {{"display_price", "1000"}, {"floor_price", "0"}});
  ASSERT_EQ(s.post("/api/v1/stock/restock", {{"store_id", other}, {"variant_id", twin}, {"quantity", 5}}).status, 201);
  ASSERT_EQ(s.post("/api/v1/stock/merge", {{"source_variant_id", twin}, {"target_variant_id", s.water}, {"factor", 1}})
                .status,
            200);
  auto supplier = s.post("/api/v1/suppliers", {{"name", "Sodiprix"}});
  ASSERT_EQ(supplier.status, 201) << supplier.body.dump();
  // Ordered, sent, then received in part: 4 of the 6 pieces. Only what is received may enter the
  // stock.
  auto order = s.post("/api/v1/suppliers/orders",
                      {{"supplier_id", supplier.body["id"]},
                       {"store_id", other},
                       {"currency_code", "GNF"},
                       {"lines", {{{"variant_id", s.soap}, {"quantity", 6}, {"unit_cost", "2000"}}}}});
  ASSERT_EQ(order.status, 201) << order.body.dump();
  const std::string po = order.body["id"];
  ASSERT_EQ(s.post("/api/v1/suppliers/orders/" + po + "/send", json::object()).status, 200);
  auto got = s.post("/api/v1/suppliers/orders/" + po + "/receive",
                    {{"lines", {{{"variant_id", s.soap}, {"received_qty", "4"}}}}});
  ASSERT_EQ(got.status, 200) << got.body.dump();

  EXPECT_EQ(s.stock_of(s.water), "109");  // 100 − 2 − 4 + 1 + 2 cartons of 12 − 10
  // The level counted, with nothing moved in this store since.
  EXPECT_EQ(s.stock_of(s.soap), "45");
  EXPECT_EQ(s.stock_of(s.rice), "40");

  const auto journal = s.get("/api/v1/stock/movements?store_id=" + other).body;
  ASSERT_GE(journal.size(), 4u);
  EXPECT_EQ(journal[0]["movement_type"], "restock");  // newest first: the reception
  // The other store held no soap before, so the level after the reception is the received quantity
  // itself.
  EXPECT_EQ(journal[0]["quantity_after"], "4");
  std::string transfer_ref;
  for (const auto& m : journal)
    if (m["movement_type"] == "transfer_in") transfer_ref = m["transfer_ref"];
  // `regex_match` must cover the whole string, so this also fails when no `transfer_in` was found
  // and the reference stayed empty.
  EXPECT_TRUE(std::regex_match(transfer_ref, std::regex("TRF-\\d{4}-\\d{4}"))) << transfer_ref;
  // The two halves of a transfer sit in the journals of two stores; the shared reference is what
  // ties them together.
  for (const auto& m : s.get("/api/v1/stock/movements?store_id=" + s.store).body)
    if (m["movement_type"] == "transfer_out") {
      EXPECT_EQ(m["transfer_ref"], transfer_ref);
    }

  // The books are read straight from the database, because the check needs each raw movement in id
  // order, in thousandths.
  s.p.seed([&](db::Connection& c) {
    const auto kinds = check_ledger(c);
    // Requires that the scenario produced each of these kinds; without this, a writer that stopped
    // recording its movement kind could go unnoticed.
    for (const char* kind :
         {"sale", "return", "restock", "adjustment", "loss", "transfer_in", "transfer_out", "merge_in", "merge_out"})
      EXPECT_GT(kinds.count(kind), 0u) << kind;
  });
}

// Only the ledger function writes the levels and the movements.
TEST(StockLedger, NoOtherCodeWritesTheLevelsOrTheMovements) {
  // `\s+` also spans line breaks, so a statement split over several lines is found. "INSERT OR
  // REPLACE INTO" is caught by its last two words, and the final `\b` keeps a longer table name
  // such as `stock_levels_x` from matching.
  const std::regex write(R"((INSERT\s+INTO|UPDATE|DELETE\s+FROM|REPLACE\s+INTO)\s+stock_(levels|movements)\b)",
                         std::regex::icase);
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(ZELKO_SOURCE_DIR)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".cpp") continue;
    ++files;
    // `generic_string` gives forward slashes on every platform, which the comparison with the two
    // exempt paths relies on.
    const auto relative = std::filesystem::relative(entry.path(), ZELKO_SOURCE_DIR).generic_string();
    if (relative == "stock/records.cpp" || relative == "stock/migrations.cpp") continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_FALSE(std::regex_search(text.str(), write)) << relative << " écrit le stock sans passer par le registre";
  }
  // Guards against a search that passes because it read nothing, for example from a wrong
  // directory. The count includes the two exempt files.
  EXPECT_GT(files, 50);
}

// A book of the previous version: sales, a return, a merge, a count, and a level written with no
// movement at all. The migration keeps each movement, gives it its level after, renames the count and
// makes up each difference with one opening movement; the register's popularity is unchanged.
TEST(StockLedger, TheMigrationTakesOverAnOlderBook) {
  db::Connection c;
  // The schema first stops below version 73, so that the rows can be inserted in their older form;
  // the second `migrate` then applies the remaining versions over them.
  std::vector<db::Migration> before, all = zelko::schema_migrations();
  for (const auto& m : all)
    if (m.version < 73) before.push_back(m);
  db::migrate(c, before);
  // The statements below name store 1, product 1 and variants 1 to 3 literally, so these inserts
  // must come first and in this order.
  c.exec("INSERT INTO stores (name, created_at) VALUES ('Centre', 'x')");
  c.exec("INSERT INTO products (name, created_at) VALUES ('Eau', 'x')");
  c.exec("INSERT INTO variants (product_id, name) VALUES (1, 'Standard'), (1, 'Doublon'), (1, 'Sans mouvement')");
  // In thousandths. Variant 1 adds up to 10000 - 3000 + 1000 - 2000 + 4000 - 500 = 9500; variant 2
  // to 4000 - 4000 = 0, which is its level; variant 3 has a level of 7000 and no movement.
  c.exec(R"sql(
    INSERT INTO stock_movements (store_id, variant_id, kind, quantity, reference, created_at) VALUES
      (1, 1, 'restock', 10000, NULL, 'a'), (1, 1, 'sale', -3000, '7', 'b'), (1, 1, 'return', 1000, '7', 'c'),
      (1, 1, 'sale', -2000, '8', 'd'), (1, 2, 'restock', 4000, NULL, 'e'), (1, 2, 'merge_out', -4000, 'f', 'f'),
      (1, 1, 'merge_in', 4000, 'f', 'f'), (1, 1, 'inventory', -500, NULL, 'g');
    INSERT INTO stock_levels (store_id, variant_id, quantity) VALUES (1, 1, 9500), (1, 2, 0), (1, 3, 7000);
    INSERT INTO product_popularity (store_id, product_id, sales_count) VALUES (1, 1, 2);
  )sql");
  // Before the ledger a merge wrote its level apart: the same level, one movement short.
  c.exec("UPDATE stock_levels SET quantity = 9000 WHERE variant_id = 1");
  db::migrate(c, all);

  const auto kinds = check_ledger(c);
  EXPECT_EQ(kinds.count("inventory"), 0u);
  EXPECT_EQ(kinds.at("adjustment"), 1);
  // Variant 2 gets none, since its movements already add up to its level.
  EXPECT_EQ(kinds.at("opening"), 2);  // variant 1 (−500) and variant 3 (+7)
  db::Statement opening(c,
                        "SELECT variant_id, quantity, quantity_after, note FROM stock_movements WHERE kind = 'opening'"
                        " ORDER BY variant_id");
  ASSERT_TRUE(opening.step());
  EXPECT_EQ(opening.get_int("quantity"), -500);
  // The movements reach 9500 and the level says 9000: the level wins, and the opening movement of
  // -500 closes the gap after the movements already there.
  EXPECT_EQ(opening.get_int("quantity_after"), 9000);
  EXPECT_EQ(opening.get_text("note"), "Reprise à la mise à jour");
  ASSERT_TRUE(opening.step());
  EXPECT_EQ(opening.get_int("variant_id"), 3);
  EXPECT_EQ(opening.get_int("quantity"), 7000);
  db::Statement popularity(c, "SELECT sales_count FROM product_popularity WHERE product_id = 1");
  ASSERT_TRUE(popularity.step());
  // Still the two sales of the old book: neither the renamed count nor the opening movements add
  // to it.
  EXPECT_EQ(popularity.get_int("sales_count"), 2);
}
