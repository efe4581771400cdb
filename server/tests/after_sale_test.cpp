// After the sale over HTTP: returns and refunds capped across calls, stock back only for goods that
// left, settlement of a return, the exchange's totals, and the web shop's orders fulfilled once.
#include "support/pos_shop.hpp"

#include <gtest/gtest.h>

#include <set>

using nlohmann::json;
using zelko::test::PosShop;

namespace {

const std::string kSales = "/api/v1/pos/sales/";

json line(const std::string& item, const json& quantity) { return {{"sale_item_id", item}, {"quantity", quantity}}; }
json article(const std::string& variant, const json& quantity) {
  return {{"variant_id", variant}, {"quantity", quantity}};
}

// A paid sale of `lines` (variant, quantity), paid in cash, handed over as `delivery` says, made out to
// `customer` when one is given (a credit note needs its owner).
std::string paid_sale(PosShop& s, const std::vector<std::pair<std::string, int>>& lines,
                      const std::string& delivery = "now", const std::string& discount = "",
                      const std::string& customer = "") {
  const auto sale = s.new_sale();
  for (const auto& [v, q] : lines) s.add(sale, v, q);
  if (!customer.empty()) {
    EXPECT_EQ(s.patch(kSales + sale + "/customer", {{"customer_id", customer}}).status, 200);
  }
  if (!discount.empty()) {
    EXPECT_EQ(s.patch(kSales + sale + "/discount", {{"amount", discount}}).status, 200);
  }
  const std::string due = s.get(kSales + sale).body["balance_due"];
  EXPECT_EQ(s.pay(sale, "cash", due, "k-" + sale).status, 200);
  auto done = s.post(kSales + sale + "/checkout", {{"delivery", delivery}});
  EXPECT_EQ(done.status, 200) << done.body.dump();
  return sale;
}

std::string item_of(PosShop& s, const std::string& sale, const std::string& variant) {
  const auto items = s.get(kSales + sale).body["items"];
  for (const auto& i : items)
    if (i["variant_id"] == variant) return i["id"];
  return "absent";
}

json customer_row(PosShop& s, const std::string& id) {
  const auto all = s.get("/api/v1/customers").body;
  for (const auto& c : all)
    if (c["id"] == id) return c;
  return json();
}

std::string seed_customer(PosShop& s) {
  std::string id;
  s.p.seed([&](zelko::db::Connection& db) {
    zelko::db::Statement(
        db, "INSERT INTO customers (full_name, phone, created_at) VALUES ('Aïssatou Bah', '620000001', 'x')")
        .run();
    id = std::to_string(db.last_insert_id());
  });
  s.token = s.p.admin().access;
  return id;
}

}  // namespace

TEST(AfterSaleHttp, ReturnsAreCappedAcrossCallsAndTheRefundTakesOnlyTheRest) {
  PosShop s;
  // 4 water + 2 soap = 9 000, less 900: every franc returned is worth 0.9.
  const auto sale = paid_sale(s, {{s.water, 4}, {s.soap, 2}}, "now", "900", seed_customer(s));
  const auto water = item_of(s, sale, s.water), soap = item_of(s, sale, s.soap);
  EXPECT_EQ(s.stock_of(s.water), "96");

  auto first = s.post(kSales + sale + "/returns",
                      {{"lines", json::array({line(water, "2")})}, {"refund_mode", "none"}, {"reason", nullptr}});
  ASSERT_EQ(first.status, 201) << first.body.dump();
  EXPECT_EQ(first.body["total_amount"], "1800.00");
  EXPECT_EQ(s.stock_of(s.water), "98");
  EXPECT_EQ(s.get(kSales + sale).body["has_returns"], true);

  const auto before = s.get(kSales + sale).body;
  struct Case {
    const char* name;
    json lines;
    int status;
  } refused[] = {
      {"more than is left", json::array({line(water, "3")}), 422},
      {"the rest split in two lines of one call", json::array({line(water, 1), line(water, "1.5")}), 422},
      {"zero", json::array({line(water, "0")}), 400},
      {"negative", json::array({line(water, -1)}), 400},
      {"not a number", json::array({line(water, "deux")}), 400},
      {"no lines", json::array(), 400},
      {"a line of another sale", json::array({line("999999", 1)}), 404},
  };
  for (const auto& c : refused) {
    auto a = s.post(kSales + sale + "/returns", {{"lines", c.lines}, {"refund_mode", "none"}});
    EXPECT_EQ(a.status, c.status) << c.name << " " << a.body.dump();
    EXPECT_FALSE(a.message().empty()) << c.name;
  }
  EXPECT_EQ(s.get(kSales + sale).body, before);
  EXPECT_EQ(s.stock_of(s.water), "98");

  // The rest of the sale: together the returns credit exactly its total.
  auto rest = s.post(kSales + sale + "/returns",
                     {{"lines", json::array({line(water, 2), line(soap, 2)})}, {"refund_mode", "none"}});
  ASSERT_EQ(rest.status, 201) << rest.body.dump();
  EXPECT_EQ(rest.body["total_amount"], "6300.00");
  EXPECT_EQ(s.stock_of(s.water), "100");
  EXPECT_EQ(s.stock_of(s.soap), "50");
  // The client hides « Rembourser » once the returns credited the whole total.
  EXPECT_EQ(s.get(kSales + sale).body["returned_amount"], s.get(kSales + sale).body["total_amount"]);
  auto refund = s.post(kSales + sale + "/refund", {{"reason", nullptr}});
  EXPECT_EQ(refund.status, 409) << refund.body.dump();
  EXPECT_EQ(s.balance_of("cash"), "8100.00");

  // The credit note of a return is a PDF behind the bearer.
  httplib::Client raw("127.0.0.1", s.p.server().port());
  const auto path = "/api/v1/pos/returns/" + first.body["id"].get<std::string>() + "/credit-note.pdf";
  auto pdf = raw.Get(path.c_str(), {{"Authorization", "Bearer " + s.token}});
  ASSERT_TRUE(pdf);
  EXPECT_EQ(pdf->status, 200);
  EXPECT_EQ(pdf->get_header_value("Content-Type"), "application/pdf");
  EXPECT_EQ(pdf->body.substr(0, 5), "%PDF-");
  EXPECT_EQ(raw.Get(path.c_str())->status, 401);
  EXPECT_EQ(s.get("/api/v1/pos/returns/999999/credit-note.pdf").status, 404);
}

TEST(AfterSaleHttp, RefundOfALaterSalePartlyHandedOverPutsBackOnlyWhatLeft) {
  PosShop s;
  const auto sale = paid_sale(s, {{s.water, 5}}, "later", "", seed_customer(s));
  const auto water = item_of(s, sale, s.water);
  EXPECT_EQ(s.stock_of(s.water), "100");
  ASSERT_EQ(s.post(kSales + sale + "/handover", {{"lines", json::array({line(water, 2)})}}).status, 200);
  EXPECT_EQ(s.stock_of(s.water), "98");

  // One handed-over bottle comes back, paid back in cash from the account chosen.
  auto back =
      s.post(kSales + sale + "/returns",
             {{"lines", json::array({line(water, 1)})}, {"refund_mode", "cash"}, {"account_id", s.accounts["cash"]}});
  ASSERT_EQ(back.status, 201) << back.body.dump();
  EXPECT_EQ(s.stock_of(s.water), "99");
  EXPECT_EQ(s.balance_of("cash"), "4000.00");
  EXPECT_EQ(
      s.post(kSales + sale + "/returns", {{"lines", json::array({line(water, 1)})}, {"refund_mode", "cash"}}).status,
      400);

  auto refund = s.post(kSales + sale + "/refund", {{"reason", "erreur de saisie"}});
  ASSERT_EQ(refund.status, 200) << refund.body.dump();
  EXPECT_EQ(refund.body["status"], "refunded");
  // One bottle had left and not come back: only it returns to the shelf.
  EXPECT_EQ(s.stock_of(s.water), "100");
  EXPECT_EQ(s.balance_of("cash"), "0.00");
  EXPECT_EQ(s.post(kSales + sale + "/refund", json::object()).status, 409);
  EXPECT_EQ(s.post(kSales + sale + "/returns", {{"lines", json::array({line(water, 1)})}}).status, 409);

  // An open sale is neither refunded nor returned.
  const auto open = s.new_sale();
  s.add(open, s.soap, 1);
  EXPECT_EQ(s.post(kSales + open + "/refund", json::object()).status, 409);
}

TEST(AfterSaleHttp, GoodsReturnedBeforeTheHandOverAreNeverHandedOverLater) {
  PosShop s;
  const auto sale = paid_sale(s, {{s.water, 5}}, "later", "", seed_customer(s));
  const auto water = item_of(s, sale, s.water);
  ASSERT_EQ(s.post(kSales + sale + "/handover", {{"lines", json::array({line(water, 2)})}}).status, 200);
  EXPECT_EQ(s.stock_of(s.water), "98");

  // Three come back: the two handed over go back on the shelf, the third never left.
  ASSERT_EQ(
      s.post(kSales + sale + "/returns", {{"lines", json::array({line(water, 3)})}, {"refund_mode", "none"}}).status,
      201);
  EXPECT_EQ(s.stock_of(s.water), "100");

  auto too_many = s.post(kSales + sale + "/handover", {{"lines", json::array({line(water, 3)})}});
  EXPECT_EQ(too_many.status, 422) << too_many.body.dump();
  EXPECT_EQ(s.stock_of(s.water), "100");

  ASSERT_EQ(s.post(kSales + sale + "/handover", {{"lines", json::array({line(water, 2)})}}).status, 200);
  EXPECT_EQ(s.stock_of(s.water), "98");
  EXPECT_EQ(s.get(kSales + sale).body["fully_delivered"], true);
  // The last two come back too, and both were really in the customer's hands.
  ASSERT_EQ(
      s.post(kSales + sale + "/returns", {{"lines", json::array({line(water, 2)})}, {"refund_mode", "none"}}).status,
      201);
  EXPECT_EQ(s.stock_of(s.water), "100");
}

TEST(AfterSaleHttp, AccountCreditNeedsACustomerAndTheRefundCancelsLoyalty) {
  PosShop s;
  const auto walk_in = paid_sale(s, {{s.soap, 2}});
  auto refused = s.post(kSales + walk_in + "/returns", {{"lines", json::array({line(item_of(s, walk_in, s.soap), 1)})},
                                                        {"refund_mode", "account_credit"}});
  EXPECT_EQ(refused.status, 400) << refused.body.dump();
  EXPECT_EQ(s.get(kSales + walk_in).body["has_returns"], false);
  EXPECT_EQ(s.stock_of(s.soap), "48");

  const auto customer = seed_customer(s);
  const auto sale = s.new_sale();
  s.add(sale, s.soap, 4);  // 10 000: 10 points
  ASSERT_EQ(s.patch(kSales + sale + "/customer", {{"customer_id", customer}}).status, 200);
  ASSERT_EQ(s.pay(sale, "cash", "10000", "k-c").status, 200);
  ASSERT_EQ(s.post(kSales + sale + "/checkout", {{"delivery", "now"}}).status, 200);
  EXPECT_EQ(customer_row(s, customer)["loyalty_points"], 10);

  auto credited = s.post(kSales + sale + "/returns", {{"lines", json::array({line(item_of(s, sale, s.soap), 1)})},
                                                      {"refund_mode", "account_credit"}});
  ASSERT_EQ(credited.status, 201) << credited.body.dump();
  EXPECT_EQ(customer_row(s, customer)["credit_balance"], "-2500.00");
  // Settled on the account: nothing left to spend as a credit note.
  EXPECT_EQ(s.get("/api/v1/pos/customers/" + customer + "/credit-notes").body, json::array());

  ASSERT_EQ(s.post(kSales + sale + "/refund", json::object()).status, 200);
  EXPECT_EQ(customer_row(s, customer)["loyalty_points"], 0);
  EXPECT_EQ(s.balance_of("cash"), "7500.00");  // 5 000 + 10 000 in, 7 500 back for the three soaps kept
}

TEST(AfterSaleHttp, ExchangeIssuesACreditNoteAndOpensTheNewSale) {
  PosShop s;
  const auto walk_in = paid_sale(s, {{s.soap, 1}});
  EXPECT_EQ(
      s.post(kSales + walk_in + "/exchange", {{"return_lines", json::array({line(item_of(s, walk_in, s.soap), "1")})},
                                              {"new_items", json::array({article(s.water, "1")})}})
          .status,
      422);

  const auto customer = seed_customer(s);
  const auto sale = s.new_sale();
  s.add(sale, s.soap, 4);
  ASSERT_EQ(s.patch(kSales + sale + "/customer", {{"customer_id", customer}}).status, 200);
  ASSERT_EQ(s.pay(sale, "cash", "10000", "k-x").status, 200);
  ASSERT_EQ(s.post(kSales + sale + "/checkout", {{"delivery", "now"}}).status, 200);
  const auto soap = item_of(s, sale, s.soap);

  struct Case {
    const char* returned;
    const char* taken;
    const char* note;
    const char* net_due;
    const char* new_total;
  } cases[] = {
      {"2", "3", "5000.00", "0.00", "3000.00"},     // goods worth less than the note: the rest stays on it
      {"1", "4", "2500.00", "1500.00", "4000.00"},  // worth more: the difference is due
  };
  for (const auto& c : cases) {
    auto a = s.post(kSales + sale + "/exchange", {{"return_lines", json::array({line(soap, c.returned)})},
                                                  {"new_items", json::array({article(s.water, c.taken)})},
                                                  {"reason", "Article non conforme"}});
    ASSERT_EQ(a.status, 201) << a.body.dump();
    EXPECT_EQ(a.body["credit_note"]["total_amount"], c.note);
    EXPECT_EQ(a.body["net_due"], c.net_due);
    auto fresh = s.get(kSales + a.body["sale"]["id"].get<std::string>()).body;
    EXPECT_EQ(fresh["status"], "draft");
    EXPECT_EQ(fresh["customer_id"], customer);
    EXPECT_EQ(fresh["store_id"], s.store);
    EXPECT_EQ(fresh["channel"], "pos_cashier");
    EXPECT_EQ(fresh["total_amount"], c.new_total);
  }
  EXPECT_EQ(s.stock_of(s.soap), "48");  // 50, one sold walk-in, four sold, three back
  EXPECT_EQ(s.get("/api/v1/pos/customers/" + customer + "/credit-notes").body.size(), 2u);

  // Only one soap is left to take back.
  const auto before = s.get(kSales + sale).body;
  for (const json& body :
       {json{{"return_lines", json::array({line(soap, "2")})}, {"new_items", json::array({article(s.water, "1")})}},
        json{{"return_lines", json::array({line(soap, "1")})}, {"new_items", json::array()}},
        json{{"return_lines", json::array({line(soap, "1")})}, {"new_items", json::array({article("999999", "1")})}}}) {
    auto a = s.post(kSales + sale + "/exchange", body);
    EXPECT_GE(a.status, 400) << body.dump();
    EXPECT_LT(a.status, 500) << body.dump();
  }
  EXPECT_EQ(s.get(kSales + sale).body, before);
  EXPECT_EQ(s.get("/api/v1/pos/customers/" + customer + "/credit-notes").body.size(), 2u);
}

TEST(AfterSaleHttp, WebShopOrdersAreFulfilledOrCancelledOnce) {
  EXPECT_EQ(PosShop().post("/api/v1/test/online-orders", {{"store_id", "1"}}).status, 404);

  PosShop s(std::map<std::string, std::string>{{"ZELKO_TEST_CONTROLS", "1"}});
  auto order = [&](int bottles) {
    auto a = s.post("/api/v1/test/online-orders",
                    {{"store_id", s.store}, {"items", json::array({article(s.water, bottles)})}});
    EXPECT_EQ(a.status, 201) << a.body.dump();
    return a.body["id"].get<std::string>();
  };
  const auto first = order(3), second = order(2);
  const auto counter = paid_sale(s, {{s.soap, 1}});
  // The web shop's method is recorded by a fulfilment only, never taken at the register.
  const auto open = s.new_sale();
  s.add(open, s.soap, 1);
  EXPECT_EQ(s.pay(open, "web_shop", "1000", "k-web").status, 400);
  EXPECT_TRUE(s.get(kSales + open).body["payments"].empty());
  // Each order goes by a receipt number of its own from the start, drawn like the register's tickets.
  std::set<std::string> numbers{s.get(kSales + counter).body["receipt_number"].get<std::string>()};
  const auto listed = s.get("/api/v1/online/orders").body;
  ASSERT_EQ(listed.size(), 2u);
  for (const auto& o : listed) {
    ASSERT_TRUE(o["receipt_number"].is_string()) << o.dump();
    numbers.insert(o["receipt_number"].get<std::string>());
  }
  EXPECT_EQ(numbers.size(), 3u);
  EXPECT_EQ(s.get("/api/v1/online/orders/" + counter).status, 404);

  // With no account collecting the web shop's payments, an order is paid all the same, outside the treasury.
  const auto early = order(1);
  auto paid = s.post("/api/v1/online/orders/" + early + "/fulfill", json());
  ASSERT_EQ(paid.status, 200) << paid.body.dump();
  EXPECT_EQ(paid.body["balance_due"], "0.00");
  EXPECT_EQ(paid.body["payments"][0]["method"], "web_shop");
  EXPECT_EQ(s.stock_of(s.water), "99");
  EXPECT_EQ(s.get("/api/v1/online/orders/" + first).body["total_amount"], "3000.00");

  // Fulfilled: the balance is paid by the web shop, into the account that collects it, once.
  auto account = s.post("/api/v1/treasury/accounts",
                        {{"name", "Boutique en ligne"}, {"kind", "bank"}, {"payment_method_key", "web_shop"}});
  ASSERT_EQ(account.status, 201) << account.body.dump();
  auto web_balance = [&] {
    for (const auto& a : s.get("/api/v1/treasury/accounts").body)
      if (a["id"] == account.body["id"]) return a["current_balance"].get<std::string>();
    return std::string("absent");
  };
  auto done = s.post("/api/v1/online/orders/" + first + "/fulfill", json());
  ASSERT_EQ(done.status, 200) << done.body.dump();
  EXPECT_EQ(done.body["status"], "paid");
  EXPECT_EQ(done.body["paid_amount"], "3000.00");
  EXPECT_EQ(done.body["balance_due"], "0.00");
  ASSERT_EQ(done.body["payments"].size(), 1u);
  EXPECT_EQ(done.body["payments"][0]["method"], "web_shop");
  EXPECT_EQ(done.body["payments"][0]["amount"], "3000.00");
  EXPECT_EQ(web_balance(), "3000.00");
  EXPECT_EQ(s.stock_of(s.water), "96");
  EXPECT_EQ(s.post("/api/v1/online/orders/" + first + "/fulfill", json()).status, 409);
  EXPECT_EQ(s.post("/api/v1/online/orders/" + first + "/cancel", json()).status, 409);
  EXPECT_EQ(s.stock_of(s.water), "96");
  EXPECT_EQ(web_balance(), "3000.00");
  EXPECT_EQ(s.get("/api/v1/online/orders/" + first).body["payments"].size(), 1u);

  EXPECT_EQ(s.post("/api/v1/online/orders/" + second + "/cancel", json()).body["status"], "cancelled");
  EXPECT_EQ(s.post("/api/v1/online/orders/" + second + "/fulfill", json()).status, 409);
  EXPECT_EQ(s.stock_of(s.water), "96");
  EXPECT_EQ(s.get("/api/v1/online/orders?status=paid").body.size(), 2u);
  EXPECT_EQ(s.get("/api/v1/online/orders?status=cancelled").body[0]["id"], second);
  EXPECT_EQ(web_balance(), "3000.00");
}

// Every line of every reply says, as numbers, what is still to hand over and what came back: the
// hand-over and the return dialogs cap their inputs with them.
TEST(AfterSaleHttp, EveryLineCarriesWhatIsLeftToHandOverAndWhatCameBack) {
  PosShop s;
  const auto customer = seed_customer(s);
  const auto sale = s.new_sale();
  ASSERT_EQ(s.patch(kSales + sale + "/customer", {{"customer_id", customer}}).status, 200);
  s.add(sale, s.water, 5);
  s.add(sale, s.rice, 1.5);
  ASSERT_EQ(
      s.post(kSales + sale + "/misc-items", {{"label", "Livraison"}, {"quantity", "1"}, {"unit_price", "5000"}}).status,
      200);
  using Lines = std::map<std::string, std::pair<json, json>>;  // label → (remaining_qty, returned_qty)
  auto lines_of = [](const json& body) {
    Lines out;
    for (const auto& i : body["items"]) {
      EXPECT_TRUE(i["remaining_qty"].is_number()) << i.dump();
      EXPECT_TRUE(i["returned_qty"].is_number()) << i.dump();
      out[i["label"]] = {i["remaining_qty"], i["returned_qty"]};
    }
    return out;
  };
  auto listed = [&]() {
    for (const auto& row : s.get("/api/v1/pos/sales?limit=200").body)
      if (row["id"] == sale) return row;
    return json();
  };
  auto expect_lines = [&](const char* step, const Lines& want) {
    EXPECT_EQ(lines_of(s.get(kSales + sale).body), want) << step;
    EXPECT_EQ(lines_of(listed()), want) << step << " (liste)";
  };
  const std::string water = "Eau minérale 1,5 L", rice = "Riz local", misc = "Livraison";

  expect_lines("brouillon", {{water, {5, 0}}, {rice, {1.5, 0}}, {misc, {1, 0}}});
  const std::string due = s.get(kSales + sale).body["balance_due"];
  ASSERT_EQ(s.pay(sale, "cash", due, "k-rest").status, 200);
  ASSERT_EQ(s.post(kSales + sale + "/checkout", {{"delivery", "later"}}).status, 200);
  // A free line has nothing to hand over: the checkout counts it delivered, even for "later".
  expect_lines("payée, à remettre", {{water, {5, 0}}, {rice, {1.5, 0}}, {misc, {0, 0}}});

  ASSERT_EQ(
      s.post(kSales + sale + "/handover",
             {{"lines", json::array({line(item_of(s, sale, s.water), "2"), line(item_of(s, sale, s.rice), "0.5")})}})
          .status,
      200);
  expect_lines("remise partielle", {{water, {3, 0}}, {rice, {1, 0}}, {misc, {0, 0}}});

  // Two handed over and one still on the shelf come back: that one is no longer to hand over.
  ASSERT_EQ(s.post(kSales + sale + "/returns",
                   {{"lines", json::array({line(item_of(s, sale, s.water), "3")})}, {"refund_mode", "none"}})
                .status,
            201);
  expect_lines("après retour", {{water, {2, 3}}, {rice, {1, 0}}, {misc, {0, 0}}});
  EXPECT_NE(s.get(kSales + sale).body["returned_amount"], "0.00");

  ASSERT_EQ(s.post(kSales + sale + "/refund", json::object()).status, 200);
  expect_lines("remboursée", {{water, {2, 3}}, {rice, {1, 0}}, {misc, {0, 0}}});
}
