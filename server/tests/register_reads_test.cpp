// What the register reads while it sells: the store's popularity, kept by the calls that move a
// sale's goods and equal to a count over the history, and the stock levels moved since a version.
#include "support/pos_shop.hpp"

#include <gtest/gtest.h>

using nlohmann::json;
using zelko::test::PosShop;

namespace {

const std::string kSales = "/api/v1/pos/sales/";

// A return or a handover names the line of the sale, not the variant, and sends its quantity as
// text: 2 becomes "2".
json line(const std::string& item, int quantity) {
  return {{"sale_item_id", item}, {"quantity", std::to_string(quantity)}};
}

// Takes a sale from opening to checkout and returns its id for later returns, refunds or
// handovers. With "later" the goods are paid but stay to be handed over. The checks are EXPECTs
// because an ASSERT cannot be used in a function that returns a value.
std::string paid_sale(PosShop& s, const std::vector<std::pair<std::string, int>>& lines,
                      const std::string& delivery = "now") {
  const auto sale = s.new_sale();
  for (const auto& [v, q] : lines) s.add(sale, v, q);
  // Read once all the lines are in, so that the payment covers the whole sale before checkout.
  const std::string due = s.get(kSales + sale).body["balance_due"];
  EXPECT_EQ(s.pay(sale, "cash", due, "k-" + sale).status, 200);
  auto done = s.post(kSales + sale + "/checkout", {{"delivery", delivery}});
  EXPECT_EQ(done.status, 200) << done.body.dump();
  return sale;
}

// Finds the sale's line for a variant. When there is none, "absent" goes out as the id and the
// caller's own status check reports it.
std::string item_of(PosShop& s, const std::string& sale, const std::string& variant) {
  const auto items = s.get(kSales + sale).body["items"];
  for (const auto& i : items)
    if (i["variant_id"] == variant) return i["id"];
  return "absent";
}

void give_back(PosShop& s, const std::string& sale, const std::string& variant, int quantity) {
  auto a = s.post(kSales + sale + "/returns", {{"lines", json::array({line(item_of(s, sale, variant), quantity)})},
                                               {"refund_mode", "cash"},
                                               {"account_id", s.accounts["cash"]}});
  EXPECT_EQ(a.status, 201) << a.body.dump();
}

// Sales are made by variant but popularity is counted by product, so the tests translate one into
// the other.
std::string product_of(PosShop& s, const std::string& variant) {
  const auto products = s.get("/api/v1/catalogue/products").body;
  for (const auto& p : products)
    for (const auto& v : p["variants"])
      if (v["id"] == variant) return p["id"];
  return "absent";
}

// product id → sales_count, as the register reads it.
std::map<std::string, std::int64_t> popularity(PosShop& s, const std::string& query) {
  // `query` carries its own "?"; left empty, it asks for no particular store.
  auto a = s.get("/api/v1/catalogue/products/popularity" + query);
  EXPECT_EQ(a.status, 200) << a.body.dump();
  std::map<std::string, std::int64_t> out;
  for (const auto& row : a.body) out[row["product_id"]] = row["sales_count"];
  return out;
}

// A status of 0 means that no reply came at all.
struct StockRead {
  int status = 0;
  std::string version;
  std::map<std::string, std::string> levels;  // variant id → quantity
};

// Uses the raw client because the version travels in a header, not in the body. `query` starts
// with "&", since store_id is already there. Levels are filled on a 200 only.
StockRead stock(PosShop& s, const std::string& query) {
  auto c = s.p.server().client();
  auto r = c->Get("/api/v1/stock/?store_id=" + s.store + query, {{"Authorization", "Bearer " + s.token}});
  StockRead out;
  if (!r) return out;
  out.status = r->status;
  out.version = r->get_header_value("X-Stock-Version");
  if (r->status == 200)
    for (const auto& row : json::parse(r->body)) out.levels[row["variant_id"]] = row["quantity"];
  return out;
}

}  // namespace

// Popularity counts sales, not units: the first sale holds two waters and adds 1. A product whose
// count falls to zero leaves the reply, hence the comparisons of whole maps.
TEST(RegisterReadsHttp, PopularityFollowsSalesReturnsAndRefundsAndEqualsTheHistorysCount) {
  PosShop s;
  const auto water = product_of(s, s.water), soap = product_of(s, s.soap), rice = product_of(s, s.rice);

  paid_sale(s, {{s.water, 2}, {s.soap, 1}});
  paid_sale(s, {{s.water, 1}});
  // Every soap of this sale comes back: it no longer counts for soap.
  const auto all_back = paid_sale(s, {{s.soap, 2}});
  give_back(s, all_back, s.soap, 2);
  // Part of the water back keeps the sale counted; the refund then takes the sale out for both products.
  const auto refunded = paid_sale(s, {{s.water, 3}, {s.rice, 1}});
  // Two of the three waters stay sold, so water stands at 3 sales, soap at 1 and rice at 1.
  give_back(s, refunded, s.water, 1);
  EXPECT_EQ(popularity(s, "?store_id=" + s.store),
            (std::map<std::string, std::int64_t>{{water, 3}, {soap, 1}, {rice, 1}}));
  ASSERT_EQ(s.post(kSales + refunded + "/refund", json::object()).status, 200);
  // Goods taken later count once they are handed over.
  const auto later = paid_sale(s, {{s.soap, 1}}, "later");
  // The refund took water from 3 to 2 and removed rice; the soap paid for but not handed over
  // leaves soap at 1.
  EXPECT_EQ(popularity(s, "?store_id=" + s.store), (std::map<std::string, std::int64_t>{{water, 2}, {soap, 1}}));
  ASSERT_EQ(s.post(kSales + later + "/handover", {{"lines", json::array({line(item_of(s, later, s.soap), 1)})}}).status,
            200);
  paid_sale(s, {{s.rice, 1}});

  const std::map<std::string, std::int64_t> expected{{water, 2}, {soap, 2}, {rice, 1}};
  EXPECT_EQ(popularity(s, "?store_id=" + s.store), expected);
  EXPECT_EQ(popularity(s, ""), expected);
  // Nothing was sold in the second store, so its popularity is empty rather than a list of zeros.
  EXPECT_TRUE(popularity(s, "?store_id=" + s.p.store_ids()[1]).empty());

  // The same count made over every movement of the history.
  std::map<std::string, std::int64_t> counted;
  // Sums each sale's movements per product, goods out being negative and returns positive. The
  // soap sale given back gives -2 + 2 = 0 and is left out, while a partial return such as -3 + 1 =
  // -2 would still count. This relies on a sale and its returns sharing one reference.
  s.p.seed([&](zelko::db::Connection& db) {
    zelko::db::Statement q(db,
                           "SELECT product_id, COUNT(*) AS n FROM (SELECT v.product_id FROM stock_movements m"
                           " JOIN variants v ON v.id = m.variant_id WHERE m.kind IN ('sale', 'return')"
                           " GROUP BY m.reference, v.product_id HAVING SUM(m.quantity) < 0) GROUP BY product_id");
    while (q.step()) counted[std::to_string(q.get_int("product_id"))] = q.get_int("n");
  });
  s.token = s.p.admin().access;
  EXPECT_EQ(counted, expected);
}

TEST(RegisterReadsHttp, AfterACheckoutTheRegisterReadsOnlyTheLevelsThatMoved) {
  PosShop s;
  // The full read gives both the starting levels and the version that later reads are measured
  // from.
  const auto opened = stock(s, "");
  ASSERT_EQ(opened.status, 200);
  EXPECT_EQ(opened.levels, (std::map<std::string, std::string>{{s.water, "100"}, {s.soap, "50"}, {s.rice, "40"}}));
  ASSERT_FALSE(opened.version.empty());
  EXPECT_TRUE(stock(s, "&since=" + opened.version).levels.empty());

  // Lines added and a sale left open move nothing.
  const auto open = s.new_sale();
  s.add(open, s.rice, 1);
  EXPECT_TRUE(stock(s, "&since=" + opened.version).levels.empty());

  paid_sale(s, {{s.water, 2}, {s.soap, 1}});
  // Water goes from 100 to 98 and soap from 50 to 49. Rice is missing although the open sale has a
  // line of it, because that sale was not checked out.
  const auto after = stock(s, "&since=" + opened.version);
  EXPECT_EQ(after.levels, (std::map<std::string, std::string>{{s.water, "98"}, {s.soap, "49"}}));
  // Versions are compared as numbers: as text, "10" would come before "9".
  EXPECT_GT(std::stoll(after.version), std::stoll(opened.version));
  EXPECT_TRUE(stock(s, "&since=" + after.version).levels.empty());

  // Goods moved in another store are not this store's changes.
  ASSERT_EQ(
      s.post("/api/v1/stock/restock", {{"store_id", s.p.store_ids()[1]}, {"variant_id", s.water}, {"quantity", 5}})
          .status,
      201);
  // The restock concerned water, which this store also holds, so the result depends on changes
  // being told apart by store and not by variant alone.
  EXPECT_TRUE(stock(s, "&since=" + after.version).levels.empty());
  // Version 0 comes before every change, so it gives the same levels as a read without `since`.
  EXPECT_EQ(stock(s, "&since=0").levels, stock(s, "").levels);

  // A negative, a non-numeric and a fractional version are each refused, with the error filed
  // under `since`. The plain get is used because stock() does not keep the body of a refusal.
  for (const auto* bad : {"&since=-1", "&since=abc", "&since=1.5"}) {
    auto a = s.get("/api/v1/stock/?store_id=" + s.store + bad);
    EXPECT_EQ(a.status, 400) << bad;
    EXPECT_TRUE(a.body["errors"]["json"].contains("since")) << a.body.dump();
    EXPECT_NE(a.body.dump().find("Version du stock invalide."), std::string::npos) << a.body.dump();
  }
}
