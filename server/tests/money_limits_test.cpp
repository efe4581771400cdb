// Amounts and quantities at the edges over HTTP: what the body readers refuse on every route, a total
// that would fall below 0, the largest allowed amounts through a whole session, and rows stored before
// the bounds that a report must still add up.
#include "support/pos_shop.hpp"

#include <gtest/gtest.h>

using nlohmann::json;
using zelko::test::PosShop;

namespace {

// Ends in a slash so that a sale id, and then a suffix such as "/items", can be appended directly.
const std::string kSales = "/api/v1/pos/sales/";
// These texts are compared whole with the "message" of the answer, so a change of wording on the
// server must be made here too.
constexpr const char* kAmount = "Montant trop élevé : 1 000 000 000 000 GNF au plus.";
constexpr const char* kQuantity = "Quantité trop élevée : 1 000 000 000 unités au plus.";
constexpr const char* kLine = "Montant de ligne trop élevé : 10 000 000 000 000 GNF au plus.";

// Reads the sale back over HTTP and returns the id of its first line. The sale must already hold a
// line.
std::string item_id(PosShop& s, const std::string& sale) { return s.get(kSales + sale).body["items"][0]["id"]; }

}  // namespace

// Each value beyond a bound is refused with its French 400 and leaves sales, stock, accounts, the
// catalogue and the cash session as they were.
TEST(MoneyLimitsHttp, BodyReadersRefuseOutOfBoundsValuesOnEveryRoute) {
  // The product's price sits exactly on the 10^12 GNF bound with a floor price of 0, so the line
  // bound can be reached with small quantities: 10 units make 10^13 GNF, 11 pass it.
  PosShop s;
  const auto session = s.post("/api/v1/pos/cash-sessions", {{"store_id", s.store}, {"opening_float", "1000"}});
  ASSERT_EQ(session.status, 201) << session.body.dump();
  // The close route needs the id of an open session. Its refused close must leave that session
  // open, which the state comparison checks.
  const std::string close = "/api/v1/pos/cash-sessions/" + session.body["id"].get<std::string>() + "/close";
  // The most a price may be.
  const auto generator = s.variant({{"name", "Groupe électrogène"}, {"category", "Énergie"}},
                                   {{"display_price", "1000000000000"}, {"floor_price", "0"}});

  const auto open = s.new_sale();
  s.add(open, s.soap, 2);
  // A line already near the quantity bound: adding to it must not pass it.
  const auto big = s.new_sale();
  // 600,000,000 soaps at 2500 GNF make 1.5 × 10^12 GNF, well under the line bound. Only the
  // quantity bound can therefore stop the later merge.
  s.add(big, s.soap, 600'000'000);
  // Paid and not handed over yet, so that hand-overs and returns can be asked.
  const auto paid = s.new_sale();
  s.add(paid, s.soap, 1);
  ASSERT_EQ(s.pay(paid, "cash", "2500", "k-paid").status, 200);
  ASSERT_EQ(s.post(kSales + paid + "/checkout", {{"delivery", "later"}}).status, 200);
  const auto paid_item = item_id(s, paid);

  // Takes whole response bodies rather than chosen fields, so a side effect anywhere in them shows
  // up. It captures by reference and sends its requests anew at each call.
  const auto state = [&] {
    return json{{"sales", {s.get(kSales + open).body, s.get(kSales + big).body, s.get(kSales + paid).body}},
                {"stock", s.get("/api/v1/stock/").body},
                {"accounts", s.get("/api/v1/treasury/accounts").body},
                {"products", s.get("/api/v1/catalogue/products").body},
                {"session", s.get("/api/v1/pos/cash-sessions/current").body}};
  };
  // Taken once all the setup is done. Anything that changes data between this line and the
  // comparison after the loop would make the test fail for the wrong reason.
  const auto before = state();

  struct Case {
    const char* name;
    std::string path;
    json body;
    const char* message;
    // False means POST. The discount is the one case that sets it, since its route takes a PATCH.
    bool patch = false;
  };
  // Most values stand just past a bound, or at the edge of 64 bits where they still parse, so the
  // bound has to refuse them rather than the number format. Others pass only once combined: 11 ×
  // 10^12 GNF breaks the line bound though price and quantity are each allowed, and 600,000,000 +
  // 400,000,001 soaps give one too many. The 100,000,000 cartons are likewise within the bound
  // until they are converted to units.
  const std::vector<Case> cases = {
      {"the soaps whose line wrapped below 0",
       kSales + open + "/items",
       {{"variant_id", s.soap}, {"quantity", 38835250681494}},
       kQuantity},
      {"a quantity a thousandth above the bound",
       kSales + open + "/items",
       {{"variant_id", s.soap}, {"quantity", "1000000000.001"}},
       kQuantity},
      {"a quantity below minus the bound",
       kSales + open + "/items",
       {{"variant_id", s.soap}, {"quantity", "-1000000000.001"}},
       kQuantity},
      {"a line above 10^13 GNF", kSales + open + "/items", {{"variant_id", generator}, {"quantity", 11}}, kLine},
      {"a line made too big by merging",
       kSales + big + "/items",
       {{"variant_id", s.soap}, {"quantity", 400'000'001}},
       kQuantity},
      {"a negotiated price",
       kSales + open + "/items",
       {{"variant_id", s.soap}, {"quantity", 1}, {"negotiated_price", "1000000000000.01"}},
       kAmount},
      {"the free line at the largest 64-bit price",
       kSales + open + "/misc-items",
       {{"label", "Libre"}, {"quantity", 2}, {"unit_price", "92233720368547758.07"}},
       kAmount},
      {"a free line above 10^13 GNF",
       kSales + open + "/misc-items",
       {{"label", "Libre"}, {"quantity", "10.001"}, {"unit_price", "1000000000000"}},
       kLine},
      {"a free line's expense",
       kSales + open + "/misc-items",
       {{"label", "Libre"}, {"quantity", 1}, {"unit_price", "10"}, {"expense_amount", "1000000000000.01"}},
       kAmount},
      {"a discount", kSales + open + "/discount", {{"amount", "1000000000000.01"}}, kAmount, true},
      {"a cash tender of the locked till",
       kSales + open + "/payments",
       {{"method", "cash"}, {"amount", "50000000000000000"}, {"idempotency_key", "k-big"}},
       kAmount},
      {"a tender as a JSON number",
       kSales + open + "/payments",
       {{"method", "cash"}, {"amount", 1000000000001}, {"idempotency_key", "k-big"}},
       kAmount},
      {"a hand-over",
       kSales + paid + "/handover",
       {{"lines", {{{"sale_item_id", paid_item}, {"quantity", "1000000000.001"}}}}},
       kQuantity},
      {"a return",
       kSales + paid + "/returns",
       {{"lines", {{{"sale_item_id", paid_item}, {"quantity", 38835250681494}}}}, {"refund_mode", "none"}},
       kQuantity},
      {"counted cash", close, {{"counted_cash", "1000000000000.01"}}, kAmount},
      {"a restock at the largest 64-bit quantity",
       "/api/v1/stock/restock",
       {{"store_id", s.store}, {"variant_id", s.soap}, {"quantity", "9223372036854775.807"}},
       kQuantity},
      {"a restock whose cartons exceed the bound",
       "/api/v1/stock/restock",
       {{"store_id", s.store}, {"variant_id", s.water}, {"packaging_id", s.carton}, {"quantity", 100'000'000}},
       kQuantity},
      {"a restock's unit cost",
       "/api/v1/stock/restock",
       {{"store_id", s.store}, {"variant_id", s.soap}, {"quantity", 1}, {"unit_cost", "1000000000000.01"}},
       kAmount},
      {"a catalogue price",
       "/api/v1/catalogue/products",
       {{"name", "Trop cher"}, {"variants", {{{"display_price", "1000000000000.01"}}}}},
       kAmount},
      {"a treasury account's opening balance below minus the bound",
       "/api/v1/treasury/accounts",
       {{"name", "Coffre"}, {"kind", "cash"}, {"opening_balance", "-1000000000000.01"}},
       kAmount},
  };
  // The checks are EXPECT, so one wrong answer does not hide the cases after it, and the case name
  // in the output tells which one failed.
  for (const auto& c : cases) {
    const auto a = c.patch ? s.patch(c.path, c.body) : s.post(c.path, c.body);
    EXPECT_EQ(a.status, 400) << c.name << ": " << a.body.dump();
    // The default "" turns an answer without a message into an ordinary mismatch instead of an
    // exception.
    EXPECT_EQ(a.body.value("message", ""), c.message) << c.name << ": " << a.body.dump();
  }
  // One comparison covers all the refusals together: it shows that something was written, not by
  // which case. It must stay before the accepted requests below, which do change the data.
  EXPECT_EQ(state(), before);

  // At the bounds themselves, everything is taken.
  const auto at_bound = s.post(kSales + open + "/items", {{"variant_id", generator}, {"quantity", 10}});
  ASSERT_EQ(at_bound.status, 200) << at_bound.body.dump();
  // Index 1, because the two soaps added during setup hold index 0.
  EXPECT_EQ(at_bound.body["items"][1]["line_total"], "10000000000000.00");
  // 600,000,000 + 400,000,000 merges to exactly 10^9 units.
  EXPECT_EQ(s.post(kSales + big + "/items", {{"variant_id", s.soap}, {"quantity", 400'000'000}}).status, 200);
  // The shop already had soaps in stock, so the level ends above 10^9. The bound applies to the
  // quantity of a request, not to the resulting stock.
  EXPECT_EQ(
      s.post("/api/v1/stock/restock", {{"store_id", s.store}, {"variant_id", s.soap}, {"quantity", 1'000'000'000}})
          .status,
      201);
}

// A discount the lines no longer cover is refused, never turned into a total of 0.
TEST(MoneyLimitsHttp, TotalBelowZeroIsRefused) {
  PosShop s;
  const auto sale = s.new_sale();
  s.add(sale, s.soap, 2);
  // Two soaps at 2500 GNF make 5000, so this discount is the largest the lines cover and brings
  // the total to exactly 0.
  ASSERT_EQ(s.patch(kSales + sale + "/discount", {{"amount", "5000"}}).status, 200);
  const auto before = s.get(kSales + sale).body;
  const auto item = before["items"][0]["id"].get<std::string>();
  // One soap would leave 2500 − 5000 = −2500 GNF, and no soap −5000. Both requests are sent before
  // the first check, and each gets a 422, where a value out of bounds gets a 400.
  for (const auto& a :
       {s.patch(kSales + sale + "/items/" + item, {{"quantity", 1}}), s.del(kSales + sale + "/items/" + item)}) {
    EXPECT_EQ(a.status, 422) << a.body.dump();
    EXPECT_EQ(a.body.value("message", ""),
              "La remise dépasse le montant des articles : le total de la vente serait négatif.");
  }
  // The line, its quantity and the discount must all still be there, not just the total.
  EXPECT_EQ(s.get(kSales + sale).body, before);
  EXPECT_EQ(before["total_amount"], "0.00");
  // A sale that is not checked out has taken nothing from the stock.
  EXPECT_EQ(s.stock_of(s.soap), "50");
}

// The largest lines and tenders the readers allow, through payment, checkout, the Z report and the close.
TEST(MoneyLimitsHttp, ZReportOverTheLargestAllowedAmounts) {
  PosShop s;
  const auto generator = s.variant({{"name", "Groupe électrogène"}, {"category", "Énergie"}},
                                   {{"display_price", "1000000000000"}, {"floor_price", "0"}});
  const auto opened = s.post("/api/v1/pos/cash-sessions", {{"store_id", s.store}, {"opening_float", "1000000000000"}});
  ASSERT_EQ(opened.status, 201) << opened.body.dump();
  const std::string session = opened.body["id"];
  // Serves as tender, unit price and counted cash: the largest amount a single field may carry.
  const std::string max = "1000000000000";

  const auto goods = s.new_sale();
  s.add(goods, generator, 10);
  // The sale is worth 10^13 GNF and one tender at most 10^12, so it takes ten: nine by card and
  // one in cash, each with its own idempotency key.
  for (int i = 0; i < 9; ++i) ASSERT_EQ(s.pay(goods, "card", max, "k-card-" + std::to_string(i)).status, 200);
  ASSERT_EQ(s.pay(goods, "cash", max, "k-cash").status, 200);
  ASSERT_EQ(s.post(kSales + goods + "/checkout", {{"delivery", "now"}}).status, 200);

  const auto service = s.new_sale();
  // A free line reaches the same 10^13 GNF without a catalogue product, so it counts in the report
  // but moves no stock.
  auto misc = s.post(kSales + service + "/misc-items", {{"label", "Chantier"}, {"quantity", 10}, {"unit_price", max}});
  ASSERT_EQ(misc.status, 200) << misc.body.dump();
  EXPECT_EQ(misc.body["total_amount"], "10000000000000.00");
  for (int i = 0; i < 10; ++i) ASSERT_EQ(s.pay(service, "orange_money", max, "k-om-" + std::to_string(i)).status, 200);
  ASSERT_EQ(s.post(kSales + service + "/checkout", {{"delivery", "now"}}).status, 200);

  // Read while the session is still open. Computed totals may go past the bounds set on requests:
  // two sales of 10^13 GNF give 2 × 10^13, and an average of 10^13.
  auto z = s.get("/api/v1/pos/cash-sessions/" + session + "/zreport");
  ASSERT_EQ(z.status, 200) << z.body.dump();
  EXPECT_EQ(z.body["sales_count"], 2);
  // Ten units of the product plus the ten of the free line.
  EXPECT_EQ(z.body["items_sold"], 20);
  EXPECT_EQ(z.body["total_sales"], "20000000000000.00");
  EXPECT_EQ(z.body["average_basket"], "10000000000000.00");
  EXPECT_EQ(z.body["by_method"],
            json({{"card", "9000000000000.00"}, {"cash", "1000000000000.00"}, {"orange_money", "10000000000000.00"}}));
  // The opening float of 10^12 plus the single cash tender of 10^12. Card and mobile payments stay
  // out of the drawer.
  EXPECT_EQ(z.body["expected_cash"], "2000000000000.00");
  EXPECT_EQ(s.balance_of("card"), "9000000000000.00");
  // The product was never restocked, so selling ten takes its level below 0 instead of blocking
  // the checkout.
  EXPECT_EQ(s.stock_of(generator), "-10");

  auto closed = s.post("/api/v1/pos/cash-sessions/" + session + "/close", {{"counted_cash", max}});
  ASSERT_EQ(closed.status, 200) << closed.body.dump();
  // Counted minus expected: 10^12 − 2 × 10^12. A shortage is negative.
  EXPECT_EQ(closed.body["cash_variance"], "-1000000000000.00");
}

// Tenders stored before the bounds, whose sum no 64-bit integer holds: the report still adds them up,
// the session closes and the next one opens.
TEST(MoneyLimitsHttp, StoredRowsBeyond64BitsStillMakeAReport) {
  PosShop s;
  const auto opened = s.post("/api/v1/pos/cash-sessions", {{"store_id", s.store}, {"opening_float", "0"}});
  ASSERT_EQ(opened.status, 201) << opened.body.dump();
  const std::string session = opened.body["id"];
  // Ordinary sales come first, since the request bounds would refuse the huge amounts. The rows
  // are enlarged afterwards in the database.
  for (const char* key : {"k-1", "k-2"}) {
    const auto sale = s.new_sale();
    s.add(sale, s.soap, 1);
    ASSERT_EQ(s.pay(sale, "cash", "2500", key).status, 200);
    ASSERT_EQ(s.post(kSales + sale + "/checkout", {{"delivery", "now"}}).status, 200);
  }
  // Two tenders of 50 000 000 000 000 000 GNF each, as an older server let them in.
  s.p.write_beside([](zelko::db::Connection& db) {
    // Stored amounts are in cents: 5 × 10^18 fits in 64 bits, but two of them make 10^19, above
    // the limit of about 9.22 × 10^18. Without a WHERE this changes every payment, which here
    // means the two just made.
    zelko::db::Statement(db, "UPDATE sale_payments SET amount = 5000000000000000000").run();
    // The sale totals must grow with the tenders, because the report gives total_sales as well as
    // the amounts by method.
    zelko::db::Statement(db, "UPDATE sales SET total_amount = 5000000000000000000 WHERE status = 'paid'").run();
  });

  auto z = s.get("/api/v1/pos/cash-sessions/" + session + "/zreport");
  ASSERT_EQ(z.status, 200) << z.body.dump();
  EXPECT_EQ(z.body["by_method"]["cash"], "100000000000000000.00");
  EXPECT_EQ(z.body["total_sales"], "100000000000000000.00");
  // The opening float is 0, so the expected cash equals the cash tenders.
  EXPECT_EQ(z.body["expected_cash"], "100000000000000000.00");
  auto closed = s.post("/api/v1/pos/cash-sessions/" + session + "/close", {{"counted_cash", "0"}});
  ASSERT_EQ(closed.status, 200) << closed.body.dump();
  EXPECT_EQ(closed.body["cash_variance"], "-100000000000000000.00");
  // The same store can open a session again, which shows that the close really went through.
  EXPECT_EQ(s.post("/api/v1/pos/cash-sessions", {{"store_id", s.store}, {"opening_float", "0"}}).status, 201);
}
