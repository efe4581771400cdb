// Tournées and home deliveries on the real server: the goods move through the stock ledger, the
// sales of a tournée are an agent's orders on its virtual store, couriers earn their bonus.

#include "support/pos_shop.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace zelko::test {
namespace {

using nlohmann::json;

// Drives a running shop over HTTP and checks the answers together with the stock they leave
// behind. The helpers create employees and read levels, lines and row counts back through the API,
// so expectations rest on what the server reports. Each test builds its own Rounds and then runs
// one long scenario in which later figures depend on earlier steps: inserting, dropping or moving
// a request shifts the stock numbers after it.
struct Rounds : PosShop {
  Rounds() : PosShop(std::map<std::string, std::string>{{"ZELKO_TEST_CONTROLS", "1"}}) {}
  // Leaves user_id out of the body when no user is given. The link matters for the agent's own
  // requests: /mine and the orders below are made with the login of the user tied to the employee.
  std::string employee(const std::string& name, std::optional<std::string> user = std::nullopt) {
    json body = {{"name", name}};
    if (user) body["user_id"] = *user;
    auto a = post("/api/v1/payroll/employees", body);
    must(a.status == 201, "employé", a);
    return a.body["id"];
  }
  // Quantities are text in the API, so callers compare strings such as "80". A variant with no row
  // in the store also reads as "0", so the result does not tell an absent row from an empty one.
  std::string level(const std::string& store_id, const std::string& variant_id) {
    for (const auto& row : get("/api/v1/stock/?store_id=" + store_id).body)
      if (row.value("variant_id", "") == variant_id) return row["quantity"];
    return "0";
  }
  // Gives JSON null when the variant has no line. Subscripting that temporary yields null again,
  // so a missing line fails the comparison and does not throw.
  json line_of(const json& tournee, const std::string& variant_id) {
    for (const auto& l : tournee["lines"])
      if (l["variant_id"] == variant_id) return l;
    return nullptr;
  }
  // Counts the entries of the body without looking at the status. An error answered as a JSON
  // object would be counted by its fields, so use it on paths that answer with a list.
  int count(const std::string& path) { return static_cast<int>(get(path).body.size()); }
};

// Follows water through two tournées, starting from 100 in the depot: 20 loaded, 3 sold, 5 added,
// 2 transferred, 17 returned and 3 lost. The depot ends at 94, which is 100 less the 3 delivered
// and the 3 lost.
TEST(Tournees, ALifeThroughTheLedger) {
  Rounds s;
  const auto agent = s.p.user("agent", "+224620200001");
  // Only this employee is tied to a login. The second one is there to hold another tournée and
  // receive a transfer.
  const auto fatou = s.employee("Fatou Bangoura", agent.id);
  const auto moussa = s.employee("Moussa Camara");
  const std::string t = "/api/v1/tournees";

  struct Refusal {
    json body;
    int status;
    std::string message;
  };
  // Each body departs from a valid request in one respect, so the message checked can be put down
  // to that one field.
  const std::vector<Refusal> refusals = {
      {{{"employee_id", "999"}, {"store_id", s.store}, {"lines", {{{"variant_id", s.water}, {"quantity", 1}}}}},
       422,
       "Employé introuvable ou inactif."},
      {{{"employee_id", fatou}, {"store_id", "999"}, {"lines", {{{"variant_id", s.water}, {"quantity", 1}}}}},
       422,
       "Dépôt introuvable ou inactif."},
      {{{"employee_id", fatou}, {"store_id", s.store}, {"lines", json::array()}}, 422, "Ajoutez au moins un article."},
      {{{"employee_id", fatou}, {"store_id", s.store}, {"lines", {{{"variant_id", s.water}, {"quantity", 0}}}}},
       422,
       "Chaque quantité doit être supérieure à 0."},
  };
  for (const auto& r : refusals) {
    auto a = s.post(t, r.body);
    EXPECT_EQ(a.status, r.status) << r.body.dump();
    EXPECT_EQ(a.message(), r.message);
  }
  // The refused requests must leave no tournée behind, and the lookup that follows relies on it
  // too.
  EXPECT_EQ(s.count(t), 0);
  auto mine = s.get(t + "/mine", agent.access);
  EXPECT_EQ(mine.status, 404);
  EXPECT_EQ(mine.message(), "Aucune tournée en cours.");

  auto a =
      s.post(t, {{"employee_id", fatou},
                 {"store_id", s.store},
                 {"lines", {{{"variant_id", s.water}, {"quantity", 20}}, {{"variant_id", s.soap}, {"quantity", 5}}}}});
  // Stops the test here on failure, since the ids read next feed the later requests.
  ASSERT_EQ(a.status, 201) << a.body.dump();
  const auto tour = a.body;
  // The tournée carries its goods in a store of its own. Sales name this id, and the loss at
  // closing is looked up in its movements.
  const std::string id = tour["id"], mobile = tour["mobile_store_id"];
  EXPECT_TRUE(tour["reference"].get<std::string>().starts_with("TRN-"));
  EXPECT_EQ(tour["status"], "in_progress");
  EXPECT_EQ(s.line_of(tour, s.water)["quantity_out"], 20);
  EXPECT_EQ(s.line_of(tour, s.water)["book_remaining"], 20);
  // The goods leave the depot as soon as the tournée is created: 100 - 20 = 80.
  EXPECT_EQ(s.level(s.store, s.water), "80");
  // An employee with a tournée in progress cannot start a second one. The body is otherwise valid
  // and the depot still has stock, hence a conflict (409) and not a 422.
  EXPECT_EQ(
      s.post(t,
             {{"employee_id", fatou}, {"store_id", s.store}, {"lines", {{{"variant_id", s.water}, {"quantity", 1}}}}})
          .status,
      409);
  mine = s.get(t + "/mine", agent.access);
  ASSERT_EQ(mine.status, 200);
  EXPECT_EQ(mine.body["id"], id);

  // The agent sells to a new shop on the tournée's store only; the same phone finds the same shop.
  const json sale = {{"store_id", mobile},
                     {"new_customer", {{"full_name", "Boutique Sylla"}, {"phone", " 620 30 00 01 "}}},
                     {"lines", {{{"variant_id", s.water}, {"quantity", 3}}}}};
  // Sent with the agent's own token, unlike the shop's requests around it, because the server ties
  // the sale and the new customer to that agent's employee.
  a = s.post("/api/v1/distribution/orders", sale, agent.access);
  ASSERT_EQ(a.status, 201) << a.body.dump();
  const std::string order = a.body["id"];
  const auto customers = s.get("/api/v1/customers").body;
  ASSERT_EQ(customers.size(), 1u);
  // The phone was sent with spaces around and inside it and is stored without them.
  EXPECT_EQ(customers[0]["phone"], "620300001");
  EXPECT_EQ(customers[0]["customer_type"], "b2b");
  // Holds the employee's id, not the id of the user who was logged in.
  EXPECT_EQ(customers[0]["recruited_by_employee_id"], fatou);
  // The identical body makes a second order but no second customer. That extra order also waits
  // for validation and has to be cancelled before the tournée can close.
  ASSERT_EQ(s.post("/api/v1/distribution/orders", sale, agent.access).status, 201);
  EXPECT_EQ(s.get("/api/v1/customers").body.size(), 1u);
  // Same sale with the depot as its store: the agent is refused there even though the goods exist.
  json elsewhere = sale;
  elsewhere["store_id"] = s.store;
  EXPECT_EQ(s.post("/api/v1/distribution/orders", elsewhere, agent.access).status, 403);

  // Its sales await validation: neither closing nor cancelling may count them as lost.
  for (const auto& path : {t + "/" + id + "/close", t + "/" + id + "/cancel"}) {
    // A note is supplied so that the pending sales, not a missing note, are what stops the
    // request.
    a = s.post(path, {{"returns", json::array()}, {"note", "x"}});
    EXPECT_EQ(a.status, 409);
    EXPECT_EQ(a.message(), "Des ventes de la tournée attendent leur validation : livrez-les ou annulez-les.");
  }
  const auto orders = s.get("/api/v1/distribution/orders").body;
  // Settles both pending orders: the repeat is cancelled, the first is confirmed and delivered in
  // full. Only the delivery counts as sold, so the tournée goes on with 3 delivered and not 6.
  for (const auto& o : orders) {
    if (o["id"] != order) {
      ASSERT_EQ(s.post("/api/v1/distribution/orders/" + o["id"].get<std::string>() + "/cancel", json::object()).status,
                200);
      continue;
    }
    ASSERT_EQ(s.post("/api/v1/distribution/orders/" + order + "/confirm", json::object()).status, 200);
    // The delivery names order items by their own id, which the detail view provides.
    const auto detail = s.get("/api/v1/distribution/orders/" + order).body;
    ASSERT_EQ(s.post("/api/v1/distribution/orders/" + order + "/deliver",
                     {{"lines", {{{"item_id", detail["items"][0]["id"]}, {"qty", 3}}}}})
                  .status,
              201);
  }
  a = s.post(t + "/" + id + "/replenish", {{"lines", {{{"variant_id", s.water}, {"quantity", 5}}}}});
  ASSERT_EQ(a.status, 200) << a.body.dump();
  // Replenishing adds to what went out, 20 + 5 = 25. With 3 delivered, 25 - 3 = 22 should remain.
  EXPECT_EQ(s.line_of(a.body, s.water)["quantity_out"], 25);
  EXPECT_EQ(s.line_of(a.body, s.water)["delivered"], 3);
  EXPECT_EQ(s.line_of(a.body, s.water)["book_remaining"], 22);

  // A transfer to another tournée in progress, within what is left.
  a = s.post(t,
             {{"employee_id", moussa}, {"store_id", s.store}, {"lines", {{{"variant_id", s.soap}, {"quantity", 2}}}}});
  ASSERT_EQ(a.status, 201);
  const std::string other = a.body["id"];
  // One more than the 22 left. The refusal quotes the remainder, so a wrong book figure would show
  // in the message as well.
  a = s.post(t + "/" + id + "/transfer",
             {{"to_tournee_id", other}, {"lines", {{{"variant_id", s.water}, {"quantity", 23}}}}});
  EXPECT_EQ(a.status, 422);
  EXPECT_EQ(a.message(), "La quantité transférée de « Eau minérale 1,5 L » dépasse le reste de la tournée (22).");
  // A tournée cannot be its own destination, even for a quantity it does hold.
  EXPECT_EQ(s.post(t + "/" + id + "/transfer",
                   {{"to_tournee_id", id}, {"lines", {{{"variant_id", s.water}, {"quantity", 1}}}}})
                .status,
            422);
  ASSERT_EQ(s.post(t + "/" + id + "/transfer",
                   {{"to_tournee_id", other}, {"lines", {{{"variant_id", s.water}, {"quantity", 2}}}}})
                .status,
            200);
  // The receiving tournée was loaded with soap only, so the transfer gives it a water line it did
  // not have.
  EXPECT_EQ(s.line_of(s.get(t + "/" + other).body, s.water)["book_remaining"], 2);

  // Closing: 20 water expected, 17 brought back; 5 soaps, all back. A gap needs a note.
  const json returns = {{{"variant_id", s.water}, {"quantity_returned", "17"}},
                        {{"variant_id", s.soap}, {"quantity_returned", "5"}}};
  // 17 against 20 expected leaves a gap of 3, which is refused without a note.
  a = s.post(t + "/" + id + "/close", {{"returns", returns}});
  EXPECT_EQ(a.status, 422);
  EXPECT_EQ(a.message(), "Une note est obligatoire : il y a un écart entre le reste attendu et le rapporté.");
  // Bringing back 21 when 20 are expected is refused even with a note: a note can explain a
  // shortage, not a surplus.
  a = s.post(t + "/" + id + "/close",
             {{"returns", {{{"variant_id", s.water}, {"quantity_returned", "21"}}}}, {"note", "Trop"}});
  EXPECT_EQ(a.status, 422);
  // The refused closings must leave the tournée open, or the valid closing below would meet a
  // conflict.
  EXPECT_EQ(s.get(t + "/" + id).body["status"], "in_progress");
  // Read before the closing because the returns change it. The value is 100 - 20 - 5 = 75, and the
  // 17 returned make it 92.
  const auto depot_before = s.level(s.store, s.water);
  a = s.post(t + "/" + id + "/close", {{"returns", returns}, {"note", "Trois bouteilles cassées"}});
  ASSERT_EQ(a.status, 200) << a.body.dump();
  EXPECT_EQ(a.body["status"], "closed");
  EXPECT_EQ(s.line_of(a.body, s.water)["quantity_returned"], 17);
  EXPECT_EQ(s.line_of(a.body, s.water)["quantity_lost"], 3);
  EXPECT_EQ(s.line_of(a.body, s.soap)["quantity_lost"], 0);
  EXPECT_EQ(depot_before, "75");
  EXPECT_EQ(s.level(s.store, s.water), "92");
  // The 17 returned and the 3 lost together empty the tournée's store.
  EXPECT_EQ(s.level(mobile, s.water), "0");
  const auto moves = s.get("/api/v1/stock/movements?store_id=" + mobile).body;
  // Without this flag the test would pass when no loss was recorded, since the checks inside the
  // loop would not run.
  bool loss = false;
  for (const auto& m : moves)
    if (m["movement_type"] == "loss") {
      loss = true;
      // The loss is a signed movement out of the tournée's store, and it keeps the closing note as
      // its explanation.
      EXPECT_EQ(m["quantity"], "-3");
      EXPECT_EQ(m["note"], "Trois bouteilles cassées");
    }
  EXPECT_TRUE(loss) << moves.dump();
  EXPECT_EQ(s.post(t + "/" + id + "/close", {{"returns", returns}, {"note", "x"}}).status, 409);
  EXPECT_EQ(s.post(t + "/" + id + "/replenish", {{"lines", {{{"variant_id", s.water}, {"quantity", 1}}}}}).status, 409);
  // The other tournée is still in progress but belongs to the second employee, so the agent has
  // none.
  EXPECT_EQ(s.get(t + "/mine", agent.access).status, 404);

  // Cancelled: all it carries goes back to the depot.
  a = s.post(t + "/" + other + "/cancel", json::object());
  ASSERT_EQ(a.status, 200) << a.body.dump();
  EXPECT_EQ(a.body["status"], "cancelled");
  // The 2 transferred bottles return to the depot they first came from: 92 + 2 = 94. Soap is whole
  // again too: 50 - 5 - 2 + 5 + 2 = 50.
  EXPECT_EQ(s.level(s.store, s.water), "94");
  EXPECT_EQ(s.level(s.store, s.soap), "50");
  EXPECT_EQ(s.post(t + "/" + other + "/cancel", json::object()).status, 409);
  EXPECT_EQ(s.count(t + "?status=in_progress"), 0);
  // Closed and cancelled tournées stay in the unfiltered list.
  EXPECT_EQ(s.count(t), 2);
  // The full list is closed to the agent, who reads only the current tournée through /mine.
  EXPECT_EQ(s.get(t, agent.access).status, 403);
}

// One paid sale of 5 bottles is delivered in two attempts. The first, for 3, fails and gives its
// goods back; the second takes all 5 and earns the bonus.
TEST(HomeDeliveries, ALifeFromAPaidSale) {
  Rounds s;
  // Set before any delivery because the bonus checked at the end depends on it: 5 bottles at 100
  // give 500.00.
  s.p.api().patch("/api/v1/tenant/profile", {{"delivery_bonus_rate", "100"}}, s.token);
  const auto courier = s.employee("Ibrahima Touré");
  const auto sale = s.new_sale();
  const auto line = s.add(sale, s.water, 5)["items"][0]["id"].get<std::string>();
  ASSERT_EQ(s.pay(sale, "cash", "5000", "k1").status, 200);
  // With delivery postponed, checkout leaves the 5 bottles in stock. They go out at dispatch,
  // which is why the level later reads 97 and not 92.
  ASSERT_EQ(s.post("/api/v1/pos/sales/" + sale + "/checkout", {{"delivery", "later"}}).status, 200);
  const std::string d = "/api/v1/delivery/deliveries";
  // A valid request from which the refusals and the later deliveries are derived. The fee is 0
  // because the sale is already paid, and the spaces around the name check that it is trimmed.
  const json base = {{"sale_id", sale},
                     {"recipient_name", " Awa Diallo "},
                     {"recipient_phone", "620 00 00 09"},
                     {"address", "Kipé, près de la mosquée"},
                     {"delivery_fee", "0"},
                     {"lines", {{{"sale_item_id", line}, {"quantity", 3}}}}};
  struct Refusal {
    json change;
    std::string message;
  };
  const std::vector<Refusal> refusals = {
      {{{"delivery_fee", "1000"}}, "Vente déjà encaissée : les frais de livraison ne peuvent pas être ajoutés."},
      {{{"recipient_name", "  "}}, "Le nom du destinataire est obligatoire."},
      {{{"address", ""}}, "L'adresse de livraison est obligatoire."},
      {{{"lines", {{{"sale_item_id", line}, {"quantity", 6}}}}},
       "« Eau minérale 1,5 L » : la quantité dépasse ce qui reste à livrer (5)."},
      {{{"lines", {{{"sale_item_id", line}, {"quantity", 0}}}}},
       "« Eau minérale 1,5 L » : la quantité doit être supérieure à 0."},
      {{{"sale_id", "999"}}, "Vente introuvable."},
  };
  for (const auto& r : refusals) {
    json body = base;
    // Replaces whole top-level fields in a fresh copy, so a changed "lines" drops the base line
    // entirely and no case affects the next.
    body.update(r.change);
    auto a = s.post(d, body);
    EXPECT_EQ(a.status, 422) << body.dump();
    EXPECT_EQ(a.message(), r.message);
  }
  // Had a refused request been kept, it would hold some of the 5 bottles and upset the remainders
  // below.
  EXPECT_EQ(s.count(d), 0);

  auto a = s.post(d, base);
  ASSERT_EQ(a.status, 201) << a.body.dump();
  const std::string first = a.body["id"];
  EXPECT_EQ(a.body["status"], "pending");
  EXPECT_EQ(a.body["recipient_name"], "Awa Diallo");
  // What the first holds is no longer there to deliver.
  json more = base;
  more["lines"] = {{{"sale_item_id", line}, {"quantity", 3}}};
  // Asks for 3 when the pending delivery already holds 3 of the 5, which leaves 2. Merely creating
  // a delivery reserves its quantity, before any goods move.
  a = s.post(d, more);
  EXPECT_EQ(a.status, 422);
  EXPECT_EQ(a.message(), "« Eau minérale 1,5 L » : la quantité dépasse ce qui reste à livrer (2).");

  // Transitions out of turn change nothing.
  EXPECT_EQ(s.post(d + "/" + first + "/dispatch", json::object()).status, 409);
  EXPECT_EQ(s.post(d + "/" + first + "/delivered", json::object()).status, 409);
  // The state allows an assignment here, so an unknown employee is a bad value (422) and not a
  // conflict (409).
  EXPECT_EQ(s.post(d + "/" + first + "/assign", {{"employee_id", "999"}}).status, 422);
  ASSERT_EQ(s.post(d + "/" + first + "/assign", {{"employee_id", courier}}).status, 200);
  ASSERT_EQ(s.post(d + "/" + first + "/dispatch", json::object()).status, 200);
  // Dispatch is the step that takes the goods out: 100 - 3 = 97.
  EXPECT_EQ(s.stock_of(s.water), "97");
  // Once the goods are on the road, cancelling is refused; the delivery ends as failed or
  // delivered.
  EXPECT_EQ(s.post(d + "/" + first + "/cancel", json::object()).status, 409);
  // Failed: the goods come back and may go again.
  ASSERT_EQ(s.post(d + "/" + first + "/fail", {{"reason", "Client absent"}}).status, 200);
  EXPECT_EQ(s.stock_of(s.water), "100");
  // The repeat must not bring the goods back a second time, which would lift the stock to 103.
  EXPECT_EQ(s.post(d + "/" + first + "/fail", {{"reason", "Client absent"}}).status, 409);
  EXPECT_EQ(s.stock_of(s.water), "100");
  const auto list = s.get(d).body;
  EXPECT_EQ(list[0]["status"], "failed");
  EXPECT_EQ(list[0]["failure_reason"], "Client absent");

  // All 5 can be asked for again, since a failed delivery no longer holds its 3.
  more["lines"] = {{{"sale_item_id", line}, {"quantity", 5}}};
  a = s.post(d, more);
  ASSERT_EQ(a.status, 201) << a.body.dump();
  const std::string second = a.body["id"];
  ASSERT_EQ(s.post(d + "/" + second + "/assign", {{"employee_id", courier}}).status, 200);
  ASSERT_EQ(s.post(d + "/" + second + "/dispatch", json::object()).status, 200);
  ASSERT_EQ(s.post(d + "/" + second + "/delivered", json::object()).status, 200);
  EXPECT_EQ(s.post(d + "/" + second + "/delivered", json::object()).status, 409);
  // Confirming the delivery moves no stock: the 5 already left at dispatch, and the refused repeat
  // changes nothing.
  EXPECT_EQ(s.stock_of(s.water), "95");
  const auto bonuses = s.get("/api/v1/payroll/bonuses").body;
  // One bonus only: neither the failed delivery nor the repeated confirmation adds another.
  ASSERT_EQ(bonuses.size(), 1u);
  EXPECT_EQ(bonuses[0]["amount"], "500.00");
  EXPECT_EQ(bonuses[0]["source_type"], "home_delivery");

  // The one list of delivery notes, and the note itself.
  const auto shipments = s.get("/api/v1/stock/shipments").body;
  // The failed delivery stays in the list, after the more recent one.
  ASSERT_EQ(shipments.size(), 2u);
  EXPECT_EQ(shipments[0]["id"], second);
  EXPECT_EQ(shipments[0]["kind"], "home");
  EXPECT_EQ(shipments[0]["customer_name"], "Awa Diallo");
  EXPECT_EQ(shipments[0]["courier_name"], "Ibrahima Touré");
  EXPECT_EQ(shipments[0]["total_amount"], "5000.00");
  EXPECT_EQ(shipments[0]["pdf_url"], "/api/v1/delivery/deliveries/" + second + "/note.pdf");
  // Fetches the PDF with a plain HTTP client to get the raw bytes, so the token has to be put in
  // the header by hand.
  httplib::Client raw("127.0.0.1", s.p.server().port());
  auto pdf = raw.Get(shipments[0]["pdf_url"].get<std::string>().c_str(), {{"Authorization", "Bearer " + s.token}});
  ASSERT_TRUE(pdf && pdf->status == 200);
  const auto file = s.p.home() / "note.pdf";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // pdftotext opens it.
  std::ofstream(file, std::ios::binary) << pdf->body;
  std::string words;
  // Turns the PDF into text on standard output. If the tool cannot run, words stays empty and the
  // checks below fail.
  if (FILE* f = popen(("pdftotext -layout " + file.string() + " -").c_str(), "r")) {
    char buf[4096];
    while (auto n = fread(buf, 1, sizeof buf, f)) words.append(buf, n);
    pclose(f);
  }
  for (const char* expected : {"BON DE LIVRAISON", "Awa Diallo", "Kipé", "Eau minérale 1,5 L"})
    EXPECT_NE(words.find(expected), std::string::npos) << expected << "\n" << words;
}

// A delivery and the order's own fulfilment draw on the same 4 bottles, and together they must
// take out 4, not 7.
TEST(HomeDeliveries, AWebOrderBillsTheFeeAndIsFulfilledOnce) {
  Rounds s;
  auto c = s.post("/api/v1/customers", {{"full_name", "Awa Diallo"}, {"phone", "+224620000009"}});
  ASSERT_EQ(c.status, 201);
  auto order = s.post(
      "/api/v1/test/online-orders",
      {{"store_id", s.store}, {"customer_id", c.body["id"]}, {"items", {{{"variant_id", s.water}, {"quantity", 4}}}}});
  ASSERT_EQ(order.status, 201) << order.body.dump();
  const std::string sale = order.body["id"];
  const std::string line = order.body["items"][0]["id"];
  const std::string d = "/api/v1/delivery/deliveries";
  // The fee is accepted here because the order has not been paid, unlike the paid sale in the test
  // above. Only 3 of the 4 bottles are delivered.
  auto a = s.post(d, {{"sale_id", sale},
                      {"recipient_name", "Awa Diallo"},
                      {"recipient_phone", "620000009"},
                      {"address", "Ratoma"},
                      {"delivery_fee", "1500"},
                      {"lines", {{{"sale_item_id", line}, {"quantity", 3}}}}});
  ASSERT_EQ(a.status, 201) << a.body.dump();
  const std::string id = a.body["id"];
  auto web = s.get("/api/v1/online/orders/" + sale).body;
  // The fee is billed as a second item on the order, so the total becomes 4 x 1000 + 1500 = 5500.
  ASSERT_EQ(web["items"].size(), 2u);
  EXPECT_EQ(web["items"][1]["label"], "Frais de livraison");
  EXPECT_EQ(web["total_amount"], "5500.00");
  const auto courier = s.employee("Ibrahima Touré");
  ASSERT_EQ(s.post(d + "/" + id + "/assign", {{"employee_id", courier}}).status, 200);
  ASSERT_EQ(s.post(d + "/" + id + "/dispatch", json::object()).status, 200);
  EXPECT_EQ(s.stock_of(s.water), "97");
  // Fulfilled afterwards: only the bottle that did not leave goes now.
  ASSERT_EQ(s.post("/api/v1/online/orders/" + sale + "/fulfill", json::object()).status, 200);
  // 97 - 1 = 96. Fulfilling the full order without counting the dispatched bottles would give 93.
  EXPECT_EQ(s.stock_of(s.water), "96");
}

}  // namespace
}  // namespace zelko::test
