// The history takeover over HTTP: the go-live date and the lock, the opening inventory, the documents
// open at go-live (which move no stock, money or revenue) and the lock holding on the server.
#include "support/pos_shop.hpp"

#include <gtest/gtest.h>

using nlohmann::json;
using zelko::test::Answer;
using zelko::test::PosShop;

namespace {

// Sends real requests to the takeover routes and checks what the shop's books show afterwards. A
// Takeover builds a shop with one supplier and two customers, and its small builders make the JSON
// bodies. Three tests take a snapshot with books(), send their writes and compare a second
// snapshot with the first; the inventory test reads stock levels and movements instead. Order
// matters: the go-live date has to be saved before the lock can be set, and the lock then refuses
// the opening writes that worked before it.
const std::string kReprise = "/api/v1/reprise";

// A test makes its own Takeover, so ids and counts start fresh. The base class is built first,
// which is why depot can already read p; at(1) throws if the shop has fewer than two stores.
struct Takeover : PosShop {
  std::string depot = p.store_ids().at(1);
  std::string supplier, wholesaler, shopper;

  // Creates the parties through the public API, not in the database. The ids are assigned straight
  // from JSON to std::string, which throws unless the server sends them as text.
  Takeover() {
    auto a = post("/api/v1/suppliers", {{"name", "Sodiprix"}});
    must(a.status == 201, "fournisseur", a);
    supplier = a.body["id"];
    a = post("/api/v1/customers",
             {{"full_name", "Boutique Kaba"}, {"phone", "+224620100001"}, {"customer_type", "b2b"}});
    must(a.status == 201, "client", a);
    wholesaler = a.body["id"];
    a = post("/api/v1/customers", {{"full_name", "Awa Diallo"}, {"phone", "+224620100002"}});
    must(a.status == 201, "client", a);
    shopper = a.body["id"];
  }

  json status() { return get(kReprise + "/status").body; }
  json documents() { return get(kReprise + "/documents").body; }
  // Looks for the variant in the store's stock list and returns the quantity as the server wrote
  // it. "absent" keeps a missing row apart from a row at "0", a difference the emptied rice line
  // relies on.
  std::string level(const std::string& store_id, const std::string& variant_id) {
    for (const auto& row : get("/api/v1/stock/?store_id=" + store_id).body)
      if (row.value("variant_id", "") == variant_id) return row["quantity"].get<std::string>();
    return "absent";
  }
  // Filters the store's movement list down to the type "opening", so stock movements of other
  // types do not disturb the counts.
  json opening_movements(const std::string& store_id) {
    json out = json::array();
    for (const auto& m : get("/api/v1/stock/movements?store_id=" + store_id).body)
      if (m["movement_type"] == "opening") out.push_back(m);
    return out;
  }
  // Everything a takeover write could wrongly touch.
  json books() {
    // Stock becomes a flat list of [variant_id, quantity] pairs, store after store. Comparing two
    // snapshots therefore relies on the lists coming back in the same order both times.
    json stock = json::array();
    for (const auto& store_id : p.store_ids())
      for (const auto& row : get("/api/v1/stock/?store_id=" + store_id).body)
        stock.push_back({row["variant_id"], row["quantity"]});
    json balances = json::array();
    for (const auto& a : get("/api/v1/treasury/accounts").body) balances.push_back(a["current_balance"]);
    // Sales are kept as the full reply, while orders and movements are kept as counts. A test that
    // expects one entry to change overwrites that key before comparing the rest.
    return {{"stock", stock},
            {"balances", balances},
            {"sales", get("/api/v1/pos/sales").body},
            {"orders", get("/api/v1/distribution/orders").body.size()},
            {"wholesaler", get("/api/v1/customers/" + wholesaler).body["credit_balance"]},
            {"shopper", get("/api/v1/customers/" + shopper).body["credit_balance"]},
            {"supplier", get("/api/v1/suppliers/" + supplier).body["balance"]},
            {"movements", get("/api/v1/stock/movements").body.size()}};
  }
  // The quantity is plain json so that a test can send text ("130"), an emptied field (""), a
  // number (0) or a word ("douze") through the same builder.
  json line(const std::string& variant_id, json quantity) {
    return {{"variant_id", variant_id}, {"quantity", quantity}};
  }
  // Without a number the key is still sent, as JSON null, and the document list is expected to
  // give null back.
  json invoice(const std::string& amount, const std::string& date, json number = nullptr) {
    return {{"amount", amount}, {"invoice_date", date}, {"number", number}};
  }
  // lines must arrive as an array. Callers wrap a single ready-made line in json::array, because
  // braces around one json value may be taken as a copy of that value, depending on the compiler.
  json purchase(json lines) {
    return {{"store_id", store}, {"supplier_reference", " DV-88 "}, {"expected_date", nullptr}, {"lines", lines}};
  }
  // The order belongs to the b2b customer, whose credit_balance is part of books(), so a charge
  // made by mistake would show there.
  json customer_order(json lines) {
    return {{"customer_id", wholesaler}, {"store_id", store}, {"note", " Reste à livrer "}, {"lines", lines}};
  }
  // Customer and date are json so that either can be null; a sale with both null is accepted in
  // the open documents test.
  json counter_sale(json customer, json date, json lines) {
    return {{"store_id", store}, {"customer_id", customer}, {"sale_date", date}, {"lines", lines}};
  }
};

}  // namespace

// Runs two tables of refused requests, one before the go-live date is saved and one after, between
// two snapshots. A refusal that still wrote something to the books shows up in the final
// comparison even when its status and message were right.
TEST(Reprise, RefusalsAreFrenchAndChangeNothing) {
  Takeover s;
  // This token goes in the rows that expect 403. Their bodies are otherwise acceptable, so the
  // refusal comes from who asks: the same PATCH body gets 200 from the default caller further
  // down.
  const auto manager = s.p.user("manager", "+224620100009").access;
  const auto before = s.books();

  // A filled message must match exactly; an empty one asks only for some text. An empty who leaves
  // the request to the shop's default caller.
  struct Case {
    std::string method, path;
    json body;
    int status;
    std::string message;  // empty: any French text
    std::string who;
  };
  // Varies ordered against received quantity. 10 with 11 received is more than was ordered, 10
  // with 10 leaves nothing open, and 0 with 0 orders nothing; the three are refused with 422.
  const auto po_line = [](const std::string& v, const char* q, const char* r) {
    return json{{"variant_id", v}, {"quantity", q}, {"received_qty", r}, {"unit_cost", ""}};
  };
  // The same idea for customer orders, with delivered_qty: 5 with 6 delivered and 5 with 5
  // delivered are both refused.
  const auto so_line = [](const std::string& v, const char* q, const char* d) {
    return json{{"variant_id", v}, {"quantity", q}, {"delivered_qty", d}, {"unit_price", ""}};
  };
  // The statuses are part of the contract and differ by case. In an inventory "douze" cannot be
  // read as a quantity and gives 400, while "-1" can be read but is refused with 422; an unknown
  // article gives 404, an unknown store 400.
  const std::vector<Case> without_date = {
      {"POST", kReprise + "/close", nullptr, 422, "Enregistrez d'abord la date de bascule.", ""},
      {"PATCH",
       kReprise + "/config",
       {{"go_live_date", "2026-02-30x"}},
       400,
       "Date invalide : AAAA-MM-JJ attendu.",
       ""},
      {"PATCH", kReprise + "/config", {{"go_live_date", "2026-06-30"}}, 403, "", manager},
      {"POST",
       kReprise + "/inventory",
       {{"store_id", s.store}, {"lines", json::array()}},
       422,
       "Ajoutez au moins une ligne.",
       ""},
      {"POST", kReprise + "/inventory", {{"store_id", s.store}, {"lines", {s.line(s.water, "-1")}}}, 422, "", ""},
      {"POST", kReprise + "/inventory", {{"store_id", s.store}, {"lines", {s.line(s.water, "douze")}}}, 400, "", ""},
      {"POST",
       kReprise + "/inventory",
       {{"store_id", s.store}, {"lines", {s.line(s.soap, "3"), s.line(s.soap, "4")}}},
       422,
       "« Savon » figure sur plusieurs lignes.",
       ""},
      {"POST",
       kReprise + "/inventory",
       {{"store_id", "999"}, {"lines", {s.line(s.water, "3")}}},
       400,
       "Dépôt introuvable ou inactif.",
       ""},
      {"POST",
       kReprise + "/inventory",
       {{"store_id", s.store}, {"lines", {s.line("999999", "3")}}},
       404,
       "Article introuvable.",
       ""},
      {"POST", kReprise + "/inventory", {{"store_id", s.store}, {"lines", {s.line(s.water, "3")}}}, 403, "", manager},
      {"POST", kReprise + "/suppliers/" + s.supplier + "/order",
       s.purchase(json::array({po_line(s.water, "10", "11")})), 422, "", ""},
      {"POST", kReprise + "/suppliers/" + s.supplier + "/order",
       s.purchase(json::array({po_line(s.water, "10", "10")})), 422, "Ce bon est entièrement reçu : rien à reprendre.",
       ""},
      {"POST", kReprise + "/suppliers/" + s.supplier + "/order", s.purchase(json::array({po_line(s.water, "0", "0")})),
       422, "", ""},
      {"POST", kReprise + "/suppliers/999999/order", s.purchase(json::array({po_line(s.water, "10", "0")})), 404, "",
       ""},
      {"POST", kReprise + "/customer-order", s.customer_order(json::array({so_line(s.water, "5", "6")})), 422, "", ""},
      {"POST", kReprise + "/customer-order", s.customer_order(json::array({so_line(s.water, "5", "5")})), 422, "", ""},
      {"POST", kReprise + "/suppliers/" + s.supplier + "/invoice", s.invoice("0", "2026-01-10"), 422,
       "Le montant restant dû doit être supérieur à 0.", ""},
      {"POST", kReprise + "/suppliers/" + s.supplier + "/invoice", s.invoice("-5", "2026-01-10"), 422, "", ""},
      {"POST", kReprise + "/pos-sale",
       s.counter_sale(nullptr, nullptr, {{{"variant_id", s.water}, {"quantity", "1"}, {"unit_price", "-1"}}}), 400,
       "Le montant ne peut pas être négatif.", ""},
      {"POST", kReprise + "/pos-sale", s.counter_sale("999999", nullptr, json::array({s.line(s.water, "1")})), 400,
       "Client introuvable.", ""},
  };
  // These rows need a saved date. 2026-07-01 is one day past the go-live date of 2026-06-30; the
  // open documents test covers the other side, where an invoice dated 2026-06-30 itself is
  // accepted.
  const std::vector<Case> with_date = {
      {"POST", kReprise + "/suppliers/" + s.supplier + "/invoice", s.invoice("5000", "2026-07-01"), 422,
       "Ce document est daté après la date de bascule (2026-06-30).", ""},
      {"POST", kReprise + "/pos-sale", s.counter_sale(nullptr, "2026-07-01", json::array({s.line(s.water, "1")})), 422,
       "Ce document est daté après la date de bascule (2026-06-30).", ""},
      {"POST", kReprise + "/close", nullptr, 403, "", manager},
  };
  // Uses EXPECT throughout, so one wrong row does not hide the ones after it; the path and body in
  // the output tell which row failed.
  const auto run = [&](const std::vector<Case>& cases) {
    for (const auto& c : cases) {
      const auto a = c.method == "PATCH" ? s.patch(c.path, c.body, c.who) : s.post(c.path, c.body, c.who);
      EXPECT_EQ(a.status, c.status) << c.path << " " << c.body.dump() << " " << a.body.dump();
      if (!c.message.empty()) {
        EXPECT_EQ(a.message(), c.message) << c.path << " " << c.body.dump();
      } else {
        EXPECT_FALSE(a.message().empty()) << c.path << " " << c.body.dump();
      }
    }
  };
  run(without_date);
  // The one write that is meant to succeed. It stops the test on failure, since the second table
  // would then be checking against a date that is not there.
  ASSERT_EQ(s.patch(kReprise + "/config", {{"go_live_date", "2026-06-30"}}).status, 200);
  run(with_date);

  EXPECT_EQ(s.books(), before);
  const auto st = s.status();
  // The manager's close came after the date was saved, so this shows that the missing right held
  // it back, not the missing date.
  EXPECT_EQ(st["opening_closed"], false);
  EXPECT_EQ(st["go_live_date"], "2026-06-30");
  for (const auto& [name, count] : st["counts"].items()) EXPECT_EQ(count, 0) << name;
  // Kept in a variable because items() only refers to the json it walks; called on a temporary, it
  // would be left pointing at a destroyed value.
  const auto docs = s.documents();
  for (const auto& [name, list] : docs.items()) EXPECT_TRUE(list.empty()) << name;
}

// A line gives the counted level, not a change, and the server works out the movement as counted
// minus current: water 130 - 100 = 30, soap 20 - 50 = -30, rice 0 - 40 = -40.
TEST(Reprise, InventorySetsEachLevelWithOneOpeningMovementPerLine) {
  Takeover s;
  // Water 100 → 130, soap 50 → 20, rice 40 → 0 sent emptied; the depot had none of the soap.
  auto a =
      s.post(kReprise + "/inventory",
             {{"store_id", s.store}, {"lines", {s.line(s.water, "130"), s.line(s.soap, "20"), s.line(s.rice, "")}}});
  ASSERT_EQ(a.status, 200) << a.body.dump();
  EXPECT_EQ(a.body["applied"], 3);
  // Covers a fractional quantity and a zero sent as a number instead of text. Both lines count as
  // applied.
  a = s.post(kReprise + "/inventory", {{"store_id", s.depot}, {"lines", {s.line(s.soap, "7.5"), s.line(s.water, 0)}}});
  ASSERT_EQ(a.status, 200) << a.body.dump();
  EXPECT_EQ(a.body["applied"], 2);

  // Levels are compared as text, so this also fixes how quantities are written: "130" and "7.5",
  // without trailing zeros.
  EXPECT_EQ(s.level(s.store, s.water), "130");
  EXPECT_EQ(s.level(s.store, s.soap), "20");
  EXPECT_EQ(s.level(s.store, s.rice), "0");
  EXPECT_EQ(s.level(s.depot, s.soap), "7.5");
  EXPECT_EQ(s.level(s.depot, s.water), "0");

  // Keyed by variant, so the order of the movement list does not matter. A second movement for the
  // same variant would overwrite the first here; the counts below are what catch it.
  std::map<std::string, std::string> moved;
  for (const auto& m : s.opening_movements(s.store)) moved[m["variant_id"]] = m["quantity"];
  EXPECT_EQ(moved, (std::map<std::string, std::string>{{s.water, "30"}, {s.soap, "-30"}, {s.rice, "-40"}}));
  // A line that changes nothing still leaves its trace.
  ASSERT_EQ(s.opening_movements(s.depot).size(), 2u);
  // Water already stands at 130, so the difference is 0, yet the store goes from 3 opening
  // movements to 4.
  a = s.post(kReprise + "/inventory", {{"store_id", s.store}, {"lines", {s.line(s.water, "130")}}});
  ASSERT_EQ(a.status, 200);
  EXPECT_EQ(s.opening_movements(s.store).size(), 4u);
  EXPECT_EQ(s.level(s.store, s.water), "130");
  // Counts both stores: 3 lines, then 2 for the depot, then the repeated 1.
  EXPECT_EQ(s.status()["counts"]["opening_stock_movements"], 6);
}

TEST(Reprise, OpenDocumentsMoveNoStockMoneyOrRevenueAndAreListed) {
  Takeover s;
  // The session is opened before either snapshot is taken, so that whatever opening it changes is
  // in the starting state and not blamed on the documents.
  s.ensure_session();
  const auto session = s.get("/api/v1/pos/cash-sessions/current").body["id"].get<std::string>();
  // The whole report is kept and compared at the end; an opening sale counted in the open session
  // would change it.
  const auto z_before = s.get("/api/v1/pos/cash-sessions/" + session + "/zreport").body;
  ASSERT_EQ(s.patch(kReprise + "/config", {{"go_live_date", "2026-06-30"}}).status, 200);
  auto before = s.books();

  // The number is sent with spaces around it and must be listed as "F-17".
  auto a = s.post(kReprise + "/suppliers/" + s.supplier + "/invoice", s.invoice("250000", "2026-05-02", " F-17 "));
  ASSERT_EQ(a.status, 201) << a.body.dump();
  // Dated on the go-live day itself, which is still allowed, and with cents so that rounding would
  // show in the supplier's balance.
  a = s.post(kReprise + "/suppliers/" + s.supplier + "/invoice", s.invoice("40000.50", "2026-06-30"));
  ASSERT_EQ(a.status, 201) << a.body.dump();
  // Water is 10 received out of 24, which makes the order partially received. The soap line leaves
  // received_qty and unit_cost empty: nothing received, and the article's own cost price.
  a = s.post(kReprise + "/suppliers/" + s.supplier + "/order",
             s.purchase({{{"variant_id", s.water}, {"quantity", "24"}, {"received_qty", "10"}, {"unit_cost", "700"}},
                         {{"variant_id", s.soap}, {"quantity", "5"}, {"received_qty", ""}, {"unit_cost", ""}}}));
  ASSERT_EQ(a.status, 201) << a.body.dump();
  a = s.post(kReprise + "/suppliers/" + s.supplier + "/order",
             s.purchase({{{"variant_id", s.rice}, {"quantity", "2"}, {"received_qty", "0"}, {"unit_cost", "9000"}}}));
  ASSERT_EQ(a.status, 201) << a.body.dump();
  // Water has no price and falls back to 1000, while soap keeps the typed 2400. With 4 of 12
  // already delivered the order must be listed as partially delivered.
  a = s.post(
      kReprise + "/customer-order",
      s.customer_order({{{"variant_id", s.water}, {"quantity", "12"}, {"delivered_qty", "4"}, {"unit_price", ""}},
                        {{"variant_id", s.soap}, {"quantity", "2"}, {"delivered_qty", "0"}, {"unit_price", "2400"}}}));
  ASSERT_EQ(a.status, 201) << a.body.dump();
  const std::string order = a.body["id"];
  a = s.post(
      kReprise + "/pos-sale",
      s.counter_sale(s.shopper, "2026-03-14", {{{"variant_id", s.water}, {"quantity", "3"}, {"unit_price", ""}}}));
  ASSERT_EQ(a.status, 201) << a.body.dump();
  // The line has no unit_price key at all, where the sale before sends it empty; both take the
  // article's price.
  a = s.post(kReprise + "/pos-sale", s.counter_sale(nullptr, nullptr, json::array({s.line(s.soap, "2")})));
  ASSERT_EQ(a.status, 201) << a.body.dump();

  // Only the supplier's debt grows, by the two invoices.
  auto after = s.books();
  EXPECT_EQ(after["supplier"], "290000.50");
  EXPECT_EQ(after["orders"], 1);  // the customer order carries on among the others
  // The two expected changes, checked just above, are set back so that a single comparison covers
  // the rest of the books.
  after["supplier"] = before["supplier"];
  after["orders"] = before["orders"];
  EXPECT_EQ(after, before);
  EXPECT_EQ(s.get("/api/v1/pos/cash-sessions/" + session + "/zreport").body, z_before);

  const auto counts = s.status()["counts"];
  // Compares the whole object, so adding or renaming a counter in the reply breaks this test too.
  EXPECT_EQ(counts, (json{{"opening_stock_movements", 0},
                          {"opening_supplier_invoices", 2},
                          {"opening_purchase_orders", 2},
                          {"opening_customer_orders", 1},
                          {"opening_pos_sales", 2}}));
  // The indexes below expect the lists to follow the order in which the documents were entered.
  const auto docs = s.documents();
  ASSERT_EQ(docs["supplier_invoices"].size(), 2u);
  EXPECT_EQ(docs["supplier_invoices"][0]["number"], "F-17");
  EXPECT_EQ(docs["supplier_invoices"][0]["invoice_date"], "2026-05-02");
  // Amounts come back as text with two decimals, even though this one was sent as "250000".
  EXPECT_EQ(docs["supplier_invoices"][0]["outstanding"], "250000.00");
  EXPECT_TRUE(docs["supplier_invoices"][1]["number"].is_null());
  ASSERT_EQ(docs["purchase_orders"].size(), 2u);
  EXPECT_EQ(docs["purchase_orders"][0]["status"], "partially_received");
  EXPECT_EQ(docs["purchase_orders"][0]["total"], "16800.00");  // 24 × 700 + 5 × the soap's cost price (0)
  EXPECT_EQ(docs["purchase_orders"][1]["status"], "sent");
  ASSERT_EQ(docs["customer_orders"].size(), 1u);
  EXPECT_EQ(docs["customer_orders"][0]["status"], "partially_delivered");
  EXPECT_EQ(docs["customer_orders"][0]["total"], "16800.00");  // 12 × 1000 + 2 × 2400
  ASSERT_EQ(docs["pos_sales"].size(), 2u);
  EXPECT_EQ(docs["pos_sales"][0]["sale_date"], "2026-03-14");
  // Water at 3 × 1000; the soap sale below is 2 × 2500, the normal price and not the 2400 typed on
  // the customer order.
  EXPECT_EQ(docs["pos_sales"][0]["total"], "3000.00");
  EXPECT_EQ(docs["pos_sales"][1]["total"], "5000.00");

  // It carries on like the others, with what was already delivered.
  const auto o = s.get("/api/v1/distribution/orders/" + order).body;
  // This route gives the delivered quantity as a number, unlike the stock routes, which give text.
  EXPECT_EQ(o["items"][0]["delivered_qty"], 4);
}

// Saves the date, closes, takes the snapshot and then tries the opening writes. The snapshot comes
// after the close so that it covers the refused writes alone.
TEST(Reprise, AfterTheLockEveryOpeningWriteIs409AndChangesNothing) {
  Takeover s;
  ASSERT_EQ(s.patch(kReprise + "/config", {{"go_live_date", "2026-06-30"}}).status, 200);
  // Closing needs the date saved just before; without it the server answers 422.
  ASSERT_EQ(s.post(kReprise + "/close", nullptr).status, 200);
  EXPECT_EQ(s.status()["opening_closed"], true);
  const auto before = s.books();

  // The bodies carry believable values, such as an invoice dated before go-live, so that the lock
  // is what refuses them. Closing a second time is refused as well, and the opening balances of
  // customers and suppliers are included although they live outside the takeover routes.
  const std::vector<std::pair<std::string, json>> writes = {
      {kReprise + "/config", {{"go_live_date", "2026-01-01"}}},
      {kReprise + "/close", nullptr},
      {kReprise + "/inventory", {{"store_id", s.store}, {"lines", {s.line(s.water, "5")}}}},
      {kReprise + "/suppliers/" + s.supplier + "/invoice", s.invoice("1000", "2026-01-01")},
      {kReprise + "/suppliers/" + s.supplier + "/order",
       s.purchase({{{"variant_id", s.water}, {"quantity", "2"}, {"received_qty", "0"}, {"unit_cost", ""}}})},
      {kReprise + "/customer-order",
       s.customer_order({{{"variant_id", s.water}, {"quantity", "2"}, {"delivered_qty", "0"}, {"unit_price", ""}}})},
      {kReprise + "/pos-sale", s.counter_sale(nullptr, nullptr, json::array({s.line(s.water, "1")}))},
      {"/api/v1/customers/" + s.wholesaler + "/opening-balance",
       {{"amount", "5000"}, {"note", "Reprise d'historique"}}},
      {"/api/v1/suppliers/" + s.supplier + "/opening-balance", {{"amount", "5000"}, {"note", "Reprise d'historique"}}},
  };
  for (const auto& [path, body] : writes) {
    // The config route is the one that takes PATCH; the others are sent as POST.
    const auto a = path.ends_with("/config") ? s.patch(path, body) : s.post(path, body);
    EXPECT_EQ(a.status, 409) << path << " " << a.body.dump();
    EXPECT_EQ(a.message(), "La reprise est verrouillée : plus aucune saisie d'ouverture.") << path;
  }
  EXPECT_EQ(s.books(), before);
  // The refused PATCH asked for 2026-01-01, so the first date still standing shows it was not
  // applied.
  EXPECT_EQ(s.status()["go_live_date"], "2026-06-30");
  const auto counts = s.status()["counts"];
  for (const auto& [name, count] : counts.items()) EXPECT_EQ(count, 0) << name;
}
