// Loyalty points over HTTP: earned at the register at the company's rate, taken back by a refund,
// exchanged within what is held, and the history with the points held after each movement; the
// typed movements of a database of the previous version.
#include "db/migrations.hpp"
#include "routes.hpp"
#include "support/pos_shop.hpp"

#include <gtest/gtest.h>

#include <tuple>

using nlohmann::json;
using zelko::test::PosShop;

namespace {

// The trailing slash lets a test append an id directly, followed by a sub-path such as "/refund"
// or "/redeem".
const std::string kSales = "/api/v1/pos/sales/";
const std::string kLoyalty = "/api/v1/loyalty/customers/";

// A shop with one customer, to whom each sale made here is attached. The member initializer runs
// after the PosShop base is built, so made_customer() can already post to the server. Each test
// builds its own Shop, and points from one test never show up in another.
struct Shop : PosShop {
  std::string customer = made_customer();

  std::string made_customer() {
    auto a = post("/api/v1/customers/", {{"full_name", "Aïssatou Bah"}, {"phone", "620000001"}});
    must(a.status == 201, "client", a);
    return a.body["id"];
  }
  // A sale of `bottles` waters to the customer, paid in cash.
  std::string sale(int bottles) {
    // The customer is attached before the payment and the checkout, so that the sale has someone
    // to credit with its points when it completes.
    const auto id = new_sale();
    add(id, water, bottles);
    must(patch(kSales + id + "/customer", {{"customer_id", customer}}).status == 200, "client de la vente", {});
    // The amount is read back from the server once the line is in, so the payment settles the sale
    // exactly whatever the price of water. The payment key carries the sale id, which keeps two
    // sales of one test from sharing a key.
    const std::string due = get(kSales + id).body["balance_due"];
    must(pay(id, "cash", due, "k-" + id).status == 200, "paiement", {});
    auto done = post(kSales + id + "/checkout", {{"delivery", "now"}});
    must(done.status == 200, "encaissement", done);
    return id;
  }
  // A wrong status is recorded as a failure but does not stop the test, and the body is returned
  // either way.
  json account() {
    auto a = get(kLoyalty + customer);
    EXPECT_EQ(a.status, 200) << a.body.dump();
    return a.body;
  }
};

using Moves = std::vector<std::tuple<std::string, std::int64_t, std::int64_t>>;

// Keeps the type, the points and the balance after of each movement, in the order the server lists
// them, so that a whole history compares in one expectation without its other fields.
Moves moves(const json& account) {
  Moves out;
  for (const auto& e : account["history"]) out.emplace_back(e["entry_type"], e["points"], e["balance_after"]);
  return out;
}

}  // namespace

TEST(LoyaltyHttp, TheHistoryFollowsSalesAnExchangeAndARefundAtTheCompanysRates) {
  Shop s;
  EXPECT_EQ(s.get("/api/v1/loyalty/settings").body, json({{"point_value_gnf", "50.00"}}));
  s.sale(10);                     // 10 000 GNF: 10 points at 1 000 GNF a point
  const auto second = s.sale(5);  // 5 points
  // 4 points at 50 GNF each are worth 200.00.
  auto redeemed = s.post(kLoyalty + s.customer + "/redeem", {{"points", 4}});
  ASSERT_EQ(redeemed.status, 200) << redeemed.body.dump();
  EXPECT_EQ(redeemed.body, json({{"value_gnf", "200.00"}}));
  // The exchange leaves the credit account as it is.
  EXPECT_EQ(s.get("/api/v1/customers/" + s.customer).body["credit_balance"], "0.00");
  // The refund takes back the 5 points of the second sale even though 4 points have been spent
  // since. The first sale's 10 points are untouched.
  ASSERT_EQ(s.post(kSales + second + "/refund", {{"reason", nullptr}}).status, 200);

  auto a = s.account();
  // Newest first, so the balances read from the right: 10, then 10 + 5 = 15, 15 - 4 = 11 and 11 -
  // 5 = 6. A refund is an "adjustment" with negative points, not a removed "earn" row.
  EXPECT_EQ(moves(a), (Moves{{"adjustment", -5, 6}, {"redeem", -4, 11}, {"earn", 5, 15}, {"earn", 10, 10}}));
  EXPECT_EQ(a["loyalty_points"], 6);
  EXPECT_EQ(a["value_gnf"], "300.00");
  EXPECT_EQ(s.get("/api/v1/customers/" + s.customer).body["loyalty_points"], 6);

  // The company profile's amount per point and point value are what the register and the page use.
  auto set =
      s.patch("/api/v1/tenant/profile", {{"loyalty_gnf_per_point", "2500"}, {"loyalty_point_value_gnf", "75.5"}});
  ASSERT_EQ(set.status, 200) << set.body.dump();
  // 12 000 / 2 500 is 4.8 and the fraction is dropped, not rounded up to 5.
  s.sale(12);  // 12 000 GNF: 4 whole points at 2 500
  a = s.account();
  EXPECT_EQ(std::get<1>(moves(a).front()), 4);
  EXPECT_EQ(a["loyalty_points"], 10);
  // 6 points held plus 4 earned make 10, at 75.50 each. The points earned before the change are
  // valued at the new rate too, since the value is worked out from the current setting.
  EXPECT_EQ(a["value_gnf"], "755.00");
  EXPECT_EQ(s.get("/api/v1/loyalty/settings").body["point_value_gnf"], "75.50");

  // An unknown number and an id that is not a number get the same 404, for reading and for
  // exchanging.
  for (const auto& path : {kLoyalty + "999999", kLoyalty + "abc"}) {
    auto missing = s.get(path);
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.message(), "Client introuvable.");
    EXPECT_EQ(s.post(path + "/redeem", {{"points", 1}}).status, 404);
  }
}

TEST(LoyaltyHttp, AnExchangeOutsideWhatIsHeldIsRefusedAndChangesNothing) {
  Shop s;
  s.sale(7);
  const auto before = s.account();
  ASSERT_EQ(before["loyalty_points"], 7);
  // With 7 points held, 8 is the first amount too many. The last two are beyond a signed 64-bit
  // integer: 18446744073709551615 is 2^64 - 1 and would become -1 in a careless conversion, so
  // both must be refused and not wrapped.
  const std::vector<json> refused = {
      json{{"points", 0}},   json{{"points", -1}},   json{{"points", 2.5}},
      json{{"points", "5"}}, json{{"points", 8}},    json{{"points", nullptr}},
      json::object(),        json{{"points", 1e20}}, json{{"points", 18446744073709551615u}}};
  for (const auto& body : refused) {
    auto a = s.post(kLoyalty + s.customer + "/redeem", body);
    EXPECT_EQ(a.status, 422) << body.dump();
    EXPECT_FALSE(a.message().empty()) << body.dump();
    EXPECT_TRUE(a.body["errors"]["json"].contains("points")) << a.body.dump();
  }
  // Comparing the whole account covers the history as well as the total: a refused exchange leaves
  // no movement behind.
  EXPECT_EQ(s.account(), before);
  EXPECT_EQ(s.post(kLoyalty + s.customer + "/redeem", {{"points", 8}}).message(), "Le client ne détient que 7 points.");

  // An agent sees the points; exchanging them is done at the counter.
  const auto agent = s.p.user("agent", "+224620000004");
  EXPECT_EQ(s.get(kLoyalty + s.customer, agent.access).status, 200);
  EXPECT_EQ(s.post(kLoyalty + s.customer + "/redeem", {{"points", 1}}, agent.access).status, 403);
  const auto cashier = s.p.user("cashier", "+224620000003");
  // Exchanging exactly what is held is allowed, 7 x 50 = 350.00, and brings the balance to zero.
  // From there even a single point is refused.
  auto all = s.post(kLoyalty + s.customer + "/redeem", {{"points", 7}}, cashier.access);
  ASSERT_EQ(all.status, 200) << all.body.dump();
  EXPECT_EQ(all.body["value_gnf"], "350.00");
  const auto after = s.account();
  EXPECT_EQ(after["loyalty_points"], 0);
  EXPECT_EQ(after["value_gnf"], "0.00");
  EXPECT_EQ(std::get<0>(moves(after).front()), "redeem");
  EXPECT_EQ(s.post(kLoyalty + s.customer + "/redeem", {{"points", 1}}).status, 422);
}

namespace {

// The migration under test. The database is first built up to the version just before it, filled
// with old rows, then brought up to date.
constexpr int kTypedLoyalty = 65;

std::vector<zelko::db::Migration> up_to(int last) {
  std::vector<zelko::db::Migration> out;
  for (const auto& m : zelko::schema_migrations())
    if (m.version <= last) out.push_back(m);
  return out;
}

}  // namespace

TEST(LoyaltyMigration, OldMovementsAreTypedWithThePointsHeldAfterEachAndSumToTheTotal) {
  zelko::db::Connection db;
  zelko::db::migrate(db, up_to(kTypedLoyalty - 1));
  auto insert = [&](const std::string& sql) {
    db.exec(sql);
    return db.last_insert_id();
  };
  const auto store = insert("INSERT INTO stores (name, created_at) VALUES ('Centre', 'x')");
  const auto awa = insert("INSERT INTO customers (full_name, phone, created_at) VALUES ('Awa', '620', 'x')");
  // Points put straight on the record, without a movement.
  const auto binta =
      insert("INSERT INTO customers (full_name, phone, loyalty_points, created_at) VALUES ('Binta', '621', 7, 'x')");
  const auto sale = insert("INSERT INTO sales (store_id, channel, status, total_amount, created_at) VALUES (" +
                           std::to_string(store) + ", 'pos_cashier', 'paid', 1000000, 'x')");
  // What the previous version wrote: earned at checkouts, taken back on a refund.
  for (const auto& [customer, points] :
       {std::pair{awa, 10}, std::pair{binta, 3}, std::pair{awa, 5}, std::pair{awa, -4}}) {
    // These rows name neither a type nor a balance, which the migration has to supply. The update
    // below keeps the customer's total in step with them, as it must be for the sums to be
    // comparable.
    zelko::db::Statement(db,
                         "INSERT INTO loyalty_entries (customer_id, sale_id, points, created_at) VALUES (?, ?, ?, 'x')")
        .bind_all(customer, sale, points)
        .run();
    zelko::db::Statement(db, "UPDATE customers SET loyalty_points = loyalty_points + ? WHERE id = ?")
        .bind_all(points, customer)
        .run();
  }
  zelko::db::migrate(db, zelko::schema_migrations());

  // Reads in id order, oldest first, the reverse of what the HTTP history gives.
  auto ledger = [&](std::int64_t customer) {
    zelko::db::Statement q(db,
                           "SELECT entry_type, points, balance_after FROM loyalty_entries WHERE customer_id = ?"
                           " ORDER BY id");
    q.bind(1, customer);
    Moves out;
    while (q.step()) out.emplace_back(q.get_text("entry_type"), q.get_int("points"), q.get_int("balance_after"));
    return out;
  };
  // The sign decides the type of an old row: the -4 becomes an "adjustment", the others "earn".
  // Binta holds 3 + 7 = 10 but only 3 have a movement, so the migration appends an adjustment of 7
  // to close the gap.
  EXPECT_EQ(ledger(awa), (Moves{{"earn", 10, 10}, {"earn", 5, 15}, {"adjustment", -4, 11}}));
  EXPECT_EQ(ledger(binta), (Moves{{"earn", 3, 3}, {"adjustment", 7, 10}}));
  // Counts the customers whose total differs from their movements. COALESCE matters for a customer
  // without movements: SUM would give NULL, the comparison would not be true, and a mismatch would
  // go uncounted.
  zelko::db::Statement totals(db,
                              "SELECT COUNT(*) AS n FROM customers c WHERE loyalty_points <>"
                              " (SELECT COALESCE(SUM(points), 0) FROM loyalty_entries e WHERE e.customer_id = c.id)");
  totals.step();
  EXPECT_EQ(totals.get_int("n"), 0);
}
