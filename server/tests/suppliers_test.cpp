// Suppliers, their invoices and ledger, purchase orders and cumulative receptions over HTTP.
#include "support/pos_shop.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <tuple>

using nlohmann::json;
using zelko::test::PosShop;

namespace {

// Drives the supplier endpoints through a PosShop and checks each effect by reading it back over
// HTTP: balances, ledgers, invoices, orders, stock, forecasts and printed documents. Every test
// builds its own shop, so the expected totals depend on the calls made earlier in that test, in
// that order. A purchase order goes from draft to sent, then through receptions that move stock
// and create invoices, which payments settle. A few states are written straight to the database
// with seed, and an admin token is then taken again before the next request.
std::string supplier(PosShop& s, json body) {
  auto a = s.post("/api/v1/suppliers", body);
  PosShop::must(a.status == 201, "fournisseur", a);
  return a.body["id"];
}

json supplier_row(PosShop& s, const std::string& id) { return s.get("/api/v1/suppliers/" + id).body; }

json invoices_of(PosShop& s, const std::string& id) {
  return s.get("/api/v1/suppliers/invoices?supplier_id=" + id).body;
}

json ledger_of(PosShop& s, const std::string& id) { return s.get("/api/v1/suppliers/" + id + "/ledger").body; }

// Searches the list of orders for the id. An id that is not listed gives a null json, so the
// caller's comparisons fail on its fields rather than here.
json order_row(PosShop& s, const std::string& id) {
  for (const auto& o : s.get("/api/v1/suppliers/orders").body)
    if (o["id"] == id) return o;
  return json();
}

}  // namespace

TEST(Suppliers, NamesCurrenciesTermsPatchesAndCodes) {
  PosShop s;
  struct Case {
    json body;
    int status;
    // Null when only the status matters for the case.
    const char* message;
  } refused[] = {
      {{{"name", "   "}}, 422, "Le nom du fournisseur est obligatoire."},
      {json::object(), 422, "Le nom du fournisseur est obligatoire."},
      {{{"name", "Sodiprix"}, {"currency_code", "eur"}}, 422, nullptr},
      {{{"name", "Sodiprix"}, {"currency_code", "EURO"}}, 422, nullptr},
      {{{"name", "Sodiprix"}, {"payment_terms_days", 366}}, 422, "Le délai de paiement va de 0 à 365 jours."},
  };
  for (const auto& c : refused) {
    auto a = s.post("/api/v1/suppliers", c.body);
    EXPECT_EQ(a.status, c.status) << c.body.dump();
    // Comparing a string with a null pointer is undefined, so the check is skipped when the case
    // has no message.
    if (c.message) {
      EXPECT_EQ(a.message(), c.message);
    }
  }
  // None of the refused requests may have left a supplier behind.
  EXPECT_TRUE(s.get("/api/v1/suppliers").body.empty());

  // The spaces around the name are there to be trimmed: the row read below must hold the bare
  // name.
  const auto a = supplier(s, {{"name", "  Sodiprix  "}, {"phone", "620000000"}});
  const auto b = supplier(s, {{"name", "Batimat"}, {"currency_code", "EUR"}});
  const auto c = supplier(s, {{"name", "Carrefour Kaloum"}});
  auto row = supplier_row(s, a);
  EXPECT_EQ(row["name"], "Sodiprix");
  EXPECT_EQ(row["currency_code"], "GNF");
  EXPECT_EQ(row["balance"], "0.00");
  EXPECT_EQ(supplier_row(s, b)["currency_code"], "EUR");

  // A patch changes what it carries only.
  ASSERT_EQ(s.patch("/api/v1/suppliers/" + a, {{"payment_terms_days", 30}}).status, 200);
  ASSERT_EQ(s.patch("/api/v1/suppliers/" + a, {{"email", "achats@sodiprix.gn"}, {"is_active", false}}).status, 200);
  // Read after both patches, so the row must join three requests: the phone from the creation, the
  // terms from the first patch, the email and the inactive flag from the second.
  row = supplier_row(s, a);
  EXPECT_EQ(row["payment_terms_days"], 30);
  EXPECT_EQ(row["phone"], "620000000");
  EXPECT_EQ(row["email"], "achats@sodiprix.gn");
  EXPECT_EQ(row["is_active"], false);
  // A patch may leave the name out but may not blank it, and the refusal keeps the stored one.
  EXPECT_EQ(s.patch("/api/v1/suppliers/" + a, {{"name", ""}}).status, 422);
  EXPECT_EQ(supplier_row(s, a)["name"], "Sodiprix");
  EXPECT_EQ(s.patch("/api/v1/suppliers/999999", {{"name", "X"}}).status, 404);

  // Codes in creation order, a taken one skipped; a second run gives none.
  s.p.seed([&](zelko::db::Connection& db) {
    // The third supplier takes number 2 by hand. The first two are then numbered 1 and 3, and the
    // run counts 2 because the third already has its code. The first supplier was made inactive
    // above and still gets one.
    zelko::db::Statement(db, "UPDATE suppliers SET code = 'FRS-0002' WHERE id = ?")
        .bind(1, static_cast<std::int64_t>(std::stoll(c)))
        .run();
  });
  // Each seed in these tests is followed by a new admin token before the next request; keep the
  // two together.
  s.token = s.p.admin().access;
  auto codes = s.post("/api/v1/suppliers/assign-codes", json());
  ASSERT_EQ(codes.status, 200) << codes.body.dump();
  EXPECT_EQ(codes.body["assigned"], 2);
  EXPECT_EQ(supplier_row(s, a)["code"], "FRS-0001");
  EXPECT_EQ(supplier_row(s, b)["code"], "FRS-0003");
  EXPECT_EQ(s.post("/api/v1/suppliers/assign-codes", json()).body["assigned"], 0);
}

TEST(Suppliers, InvoicesBillTheBalanceInGnfAndCancelOnlyWhileOpen) {
  PosShop s;
  // The terms start at 0 and become 45 before the first invoice, so the due date expected below
  // can only come from the patched value.
  const auto id = supplier(s, {{"name", "Batimat"}, {"payment_terms_days", 0}});
  ASSERT_EQ(s.patch("/api/v1/suppliers/" + id, {{"payment_terms_days", 45}}).status, 200);
  const std::string path = "/api/v1/suppliers/" + id + "/invoices";
  ASSERT_EQ(
      s.post(path, {{"amount", "150000"}, {"number", "F-1"}, {"invoice_date", "2026-11-20"}, {"due_date", nullptr}})
          .status,
      201);
  // This invoice carries its own due date, which must win over the supplier's 45 days.
  ASSERT_EQ(s.post(path, {{"amount", "1000.50"},
                          {"number", "F-2"},
                          {"invoice_date", "2026-12-01"},
                          {"due_date", "2026-12-10"},
                          {"currency_code", "EUR"},
                          {"fx_rate", "9500.5"}})
                .status,
            201);
  // Each case breaks one thing in an otherwise acceptable invoice. The statuses differ by kind: a
  // negative amount is answered 400, a zero amount or a missing rate or date 422, and a number
  // this supplier already uses 409.
  struct Case {
    const char* what;
    json body;
    int status;
  } refused[] = {
      {"zero", {{"amount", "0"}, {"invoice_date", "2026-12-01"}}, 422},
      {"negative", {{"amount", "-5"}, {"invoice_date", "2026-12-01"}}, 400},
      {"foreign without rate", {{"amount", "10"}, {"invoice_date", "2026-12-01"}, {"currency_code", "USD"}}, 422},
      {"foreign at 0",
       {{"amount", "10"}, {"invoice_date", "2026-12-01"}, {"currency_code", "USD"}, {"fx_rate", "0"}},
       422},
      {"no date", {{"amount", "10"}}, 422},
      {"no such date", {{"amount", "10"}, {"invoice_date", "2026-02-30"}}, 422},
      {"number used", {{"amount", "10"}, {"number", "F-1"}, {"invoice_date", "2026-12-01"}}, 409},
  };
  for (const auto& c : refused) {
    auto a = s.post(path, c.body);
    EXPECT_EQ(a.status, c.status) << c.what << " " << a.body.dump();
    EXPECT_FALSE(a.message().empty()) << c.what;
  }
  // Still two invoices after the refusals. The list puts the latest invoice date first, so F-2 of
  // December comes before F-1 of November.
  auto invoices = invoices_of(s, id);
  ASSERT_EQ(invoices.size(), 2u);
  EXPECT_EQ(invoices[0]["number"], "F-2");
  EXPECT_EQ(invoices[0]["amount"], "9505250.25");  // 1 000,50 × 9 500,5
  EXPECT_EQ(invoices[0]["fx_amount"], "1000.50");
  EXPECT_EQ(invoices[0]["outstanding_fx"], "1000.50");
  EXPECT_EQ(invoices[0]["due_date"], "2026-12-10");
  // From 20 November, 10 days reach the end of the month, 31 more the end of December, and the
  // last 4 give 4 January.
  EXPECT_EQ(invoices[1]["due_date"], "2027-01-04");  // 45 days of terms
  EXPECT_EQ(invoices[1]["status"], "open");
  // The balance is kept in GNF whatever the invoice's currency: 150 000 + 9 505 250.25.
  EXPECT_EQ(supplier_row(s, id)["balance"], "9655250.25");

  const std::string first = invoices[1]["id"];
  ASSERT_EQ(s.post("/api/v1/suppliers/invoices/" + first + "/cancel", json::object()).status, 200);
  // A repeated cancel is a conflict and must not take the 150 000 off a second time, which the
  // balance read next confirms.
  EXPECT_EQ(s.post("/api/v1/suppliers/invoices/" + first + "/cancel", json::object()).status, 409);
  EXPECT_EQ(supplier_row(s, id)["balance"], "9505250.25");

  // Opening balances: a debt is an open invoice, a negative one an advance.
  ASSERT_EQ(s.post("/api/v1/suppliers/" + id + "/opening-balance", {{"amount", "5000"}, {"note", "Reprise"}}).status,
            200);
  ASSERT_EQ(s.post("/api/v1/suppliers/" + id + "/opening-balance", {{"amount", "-2000"}, {"note", nullptr}}).status,
            200);
  // Zero is neither a debt nor an advance, so it is refused and adds no ledger entry.
  EXPECT_EQ(s.post("/api/v1/suppliers/" + id + "/opening-balance", {{"amount", "0"}}).status, 422);

  const auto ledger = ledger_of(s, id);
  // Five entries for five accepted operations: two invoices, one cancellation and two opening
  // balances. The refused requests leave no trace.
  ASSERT_EQ(ledger.size(), 5u);
  const char* types[] = {"invoice", "invoice", "adjustment", "invoice", "adjustment"};
  // The ledger reads oldest first and each entry holds the balance after it. The cancellation
  // takes 150 000 off, the opening debt adds 5 000 and the advance takes 2 000 off, which ends at
  // 9 508 250.25.
  const char* after[] = {"150000.00", "9655250.25", "9505250.25", "9510250.25", "9508250.25"};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(ledger[i]["entry_type"], types[i]) << i;
    EXPECT_EQ(ledger[i]["balance_after"], after[i]) << i;
  }
  // The cancellation lowers the balance but its amount is stored without a sign, so the direction
  // has to be read from balance_after.
  EXPECT_EQ(ledger[2]["amount"], "150000.00");
  EXPECT_EQ(supplier_row(s, id)["balance"], "9508250.25");
}

TEST(PurchaseOrders, LinesTheUsualPriceAndTheDraftOnlyEdits) {
  PosShop s;
  const auto id = supplier(s, {{"name", "Sodiprix"}});
  // The soap usually costs 1 000.
  s.p.seed([&](zelko::db::Connection& db) {
    // The column counts hundredths: 100000 stands for 1 000.00. It is set directly so that the
    // price band has a known centre.
    zelko::db::Statement(db, "UPDATE variants SET cost_price = 100000 WHERE id = ?")
        .bind(1, static_cast<std::int64_t>(std::stoll(s.soap)))
        .run();
  });
  s.token = s.p.admin().access;
  // The latest stock movement is noted here and compared after the order is sent, to show that
  // drafting, saving and sending an order move no stock.
  const auto levels_before = s.get("/api/v1/stock/movements?limit=1").body[0]["id"];
  auto body = [&](json lines) {
    return json{{"supplier_id", id}, {"store_id", s.store}, {"currency_code", "GNF"}, {"lines", lines}};
  };
  // The first two costs sit one hundredth outside the band around 1 000: 3000.01 is over three
  // times, and 333.33 × 3 = 999.99 falls short of it. The carton is a packaging of the water, so
  // the soap cannot be ordered by it.
  struct Case {
    const char* what;
    json lines;
    int status;
  } refused[] = {
      {"far above", {{{"variant_id", s.soap}, {"quantity", 1}, {"unit_cost", "3000.01"}}}, 422},
      {"far below", {{{"variant_id", s.soap}, {"quantity", 1}, {"unit_cost", "333.33"}}}, 422},
      {"no quantity", {{{"variant_id", s.soap}, {"quantity", 0}, {"unit_cost", "1000"}}}, 422},
      {"blank free label", {{{"label", "  "}, {"quantity", 1}, {"unit_cost", "1000"}}}, 422},
      {"free label too long", {{{"label", std::string(201, 'a')}, {"quantity", 1}, {"unit_cost", "1"}}}, 422},
      {"negative cost", {{{"label", "Transport"}, {"quantity", 1}, {"unit_cost", "-1"}}}, 400},
      {"other variant's packaging",
       {{{"variant_id", s.soap}, {"quantity", 1}, {"unit_cost", "1000"}, {"packaging_id", s.carton}}},
       422},
      {"no lines", json::array(), 422},
  };
  for (const auto& c : refused) {
    auto a = s.post("/api/v1/suppliers/orders", body(c.lines));
    EXPECT_EQ(a.status, c.status) << c.what << " " << a.body.dump();
  }
  auto far =
      s.post("/api/v1/suppliers/orders", body({{{"variant_id", s.soap}, {"quantity", 1}, {"unit_cost", "5000"}}}));
  // The message gives the line's label, the cost typed and the usual price, which is what the user
  // needs to confirm or correct the line.
  EXPECT_EQ(far.message(), "Savon : coût 5 000 GNF éloigné du prix habituel de cette variante (1 000 GNF).");
  // A refused order is not saved in part, not even as an empty draft.
  EXPECT_TRUE(s.get("/api/v1/suppliers/orders").body.empty());

  // Confirmed, the far price goes; two lines of one variant become one; a carton is stored per bottle.
  auto made =
      s.post("/api/v1/suppliers/orders",
             body({{{"variant_id", s.soap}, {"quantity", 1}, {"unit_cost", "5000"}, {"price_confirmed", true}},
                   {{"variant_id", s.water}, {"quantity", 3}, {"unit_cost", "1000"}, {"packaging_id", s.carton}},
                   {{"variant_id", s.soap}, {"quantity", 2}, {"unit_cost", "1000"}},
                   {{"label", " Transport "}, {"quantity", 1}, {"unit_cost", "25000"}}}));
  ASSERT_EQ(made.status, 201) << made.body.dump();
  const std::string po = made.body["id"];
  auto order = order_row(s, po);
  // Only the prefix is checked, as the rest of the reference is left to the server.
  EXPECT_TRUE(std::string(order["reference"]).rfind("BC-", 0) == 0) << order["reference"];
  EXPECT_EQ(order["status"], "draft");
  EXPECT_EQ(order["total_amount"], "35000.00");  // 5 000 + 3 000 + 2 000 + 25 000
  // Four lines were sent and three are stored, the second soap line having joined the first at its
  // place.
  ASSERT_EQ(order["items"].size(), 3u);
  EXPECT_EQ(order["items"][0]["quantity"], "3");
  // The merged soap line is worth 5 000 + 2 000 = 7 000 for 3 units, so its unit cost is 7 000 / 3
  // = 2333.33.
  EXPECT_EQ(order["items"][0]["unit_cost"], "2333.33");
  EXPECT_EQ(order["items"][1]["quantity"], "36");
  EXPECT_EQ(order["items"][1]["unit_cost"], "83.33");
  // The label is trimmed, and the line has no variant since it was typed freely.
  EXPECT_EQ(order["items"][2]["label"], "Transport");
  EXPECT_EQ(order["items"][2]["variant_id"], nullptr);

  // Saved again as the reply gave its lines, the draft keeps its totals.
  json lines = json::array();
  // Rebuilds the request from the reply, as a client does when it opens a draft and saves it. A
  // free line has a null variant_id and is sent back by its label instead.
  for (const auto& i : order["items"]) {
    json l = {{"quantity", i["quantity"]}, {"unit_cost", i["unit_cost"]}, {"price_confirmed", true}};
    if (i["variant_id"].is_null())
      l["label"] = i["label"];
    else
      l["variant_id"] = i["variant_id"];
    lines.push_back(l);
  }
  // The null supplier reference and rate are part of the check: a form sends its empty fields this
  // way and they must be accepted.
  auto again = s.patch("/api/v1/suppliers/orders/" + po, {{"expected_date", "2026-12-30"},
                                                          {"supplier_reference", nullptr},
                                                          {"payment_terms_days", 15},
                                                          {"currency_code", "GNF"},
                                                          {"fx_rate", nullptr},
                                                          {"lines", lines}});
  ASSERT_EQ(again.status, 200) << again.body.dump();
  order = order_row(s, po);
  // The rounded unit costs alone would give 6 999.99 + 2 999.88 + 25 000 = 34 999.87. The total
  // must stay at 35 000, so a line sent back unchanged may not be priced again from its rounded
  // cost.
  EXPECT_EQ(order["total_amount"], "35000.00");
  EXPECT_EQ(order["expected_date"], "2026-12-30");
  EXPECT_EQ(order["payment_terms_days"], 15);

  ASSERT_EQ(s.post("/api/v1/suppliers/orders/" + po + "/send", {{"supplier_reference", "DEV-12"}}).status, 200);
  // The same lines that were accepted on the draft are now a conflict, so the status of the order
  // is the only reason for the refusal.
  auto edit = s.patch("/api/v1/suppliers/orders/" + po, {{"currency_code", "GNF"}, {"lines", lines}});
  EXPECT_EQ(edit.status, 409);
  EXPECT_FALSE(edit.message().empty());
  EXPECT_EQ(s.post("/api/v1/suppliers/orders/" + po + "/send", json::object()).status, 409);
  order = order_row(s, po);
  EXPECT_EQ(order["status"], "sent");
  // The reference given with the send is stored on the order, replacing the null saved with the
  // draft.
  EXPECT_EQ(order["supplier_reference"], "DEV-12");
  EXPECT_EQ(s.get("/api/v1/stock/movements?limit=1").body[0]["id"], levels_before);

  // A foreign order needs its rate and counts its total in GNF.
  auto foreign = body({{{"label", "Fret maritime"}, {"quantity", 1}, {"unit_cost", "100"}}});
  foreign["currency_code"] = "EUR";
  // The body is complete except for the rate, and the next request differs by the rate alone.
  EXPECT_EQ(s.post("/api/v1/suppliers/orders", foreign).status, 422);
  foreign["fx_rate"] = "9500";
  auto eur = s.post("/api/v1/suppliers/orders", foreign);
  ASSERT_EQ(eur.status, 201) << eur.body.dump();
  EXPECT_EQ(eur.body["total_amount"], "950000.00");
  // The cost is kept twice: as typed in the order's currency, and in GNF at the order's rate, 100
  // × 9 500.
  EXPECT_EQ(eur.body["items"][0]["unit_cost_fx"], "100.00");
  EXPECT_EQ(eur.body["items"][0]["unit_cost"], "950000.00");
  const std::string eur_id = eur.body["id"];
  // A draft can be cancelled without being sent, but only once.
  ASSERT_EQ(s.post("/api/v1/suppliers/orders/" + eur_id + "/cancel", json::object()).status, 200);
  EXPECT_EQ(s.post("/api/v1/suppliers/orders/" + eur_id + "/cancel", json::object()).status, 409);
}

TEST(PurchaseOrders, ReceptionsAreCumulativeAndEachBillsWhatCame) {
  PosShop s;
  // The supplier's terms are 30 days and the order's 10. They differ so that the invoice's due
  // date shows which one was used.
  const auto id = supplier(s, {{"name", "Sodiprix"}, {"payment_terms_days", 30}});
  auto made =
      s.post("/api/v1/suppliers/orders", {{"supplier_id", id},
                                          {"store_id", s.store},
                                          {"currency_code", "GNF"},
                                          {"payment_terms_days", 10},
                                          {"lines",
                                           {{{"variant_id", s.soap}, {"quantity", 10}, {"unit_cost", "1000"}},
                                            {{"variant_id", s.rice}, {"quantity", "2.5"}, {"unit_cost", "10000"}},
                                            {{"label", "Transport"}, {"quantity", 1}, {"unit_cost", "5000"}}}}});
  ASSERT_EQ(made.status, 201) << made.body.dump();
  const std::string po = made.body["id"],
                    receive = "/api/v1/suppliers/orders/" + made.body["id"].get<std::string>() + "/receive";
  // Goods cannot be received before the order is sent, even with a quantity that is valid a moment
  // later.
  EXPECT_EQ(s.post(receive, {{"lines", {{{"variant_id", s.soap}, {"received_qty", "4"}}}}}).status, 409);  // a draft
  ASSERT_EQ(s.post("/api/v1/suppliers/orders/" + po + "/send", json::object()).status, 200);

  ASSERT_EQ(s.post(receive, {{"received_at", "2026-12-01T09:00:00Z"},
                             {"delivery_note_ref", "BL-1"},
                             {"lines", {{{"variant_id", s.soap}, {"received_qty", "4"}}}}})
                .status,
            200);
  // The shop starts with 50 soaps, and the 4 received go straight to the level.
  EXPECT_EQ(s.stock_of(s.soap), "54");
  EXPECT_EQ(order_row(s, po)["status"], "partially_received");
  EXPECT_EQ(order_row(s, po)["delivery_note_ref"], "BL-1");

  // Noted before the refusals, so that a movement written by any of them would show.
  const auto last_movement = s.get("/api/v1/stock/movements?limit=1").body[0]["id"];
  // A quantity is the total received since the order was sent, not what this delivery brings. With
  // 4 soaps already in and 10 ordered, 3 would undo a reception, 10.001 passes the order, and 4
  // again brings nothing.
  struct Case {
    const char* what;
    json lines;
    int status;
  } refused[] = {
      {"below what came", {{{"variant_id", s.soap}, {"received_qty", "3"}}}, 422},
      {"above the order", {{{"variant_id", s.soap}, {"received_qty", "10.001"}}}, 422},
      {"no increase", {{{"variant_id", s.soap}, {"received_qty", "4"}}}, 422},
      {"nothing at all", json::array(), 422},
      {"not on the order", {{{"variant_id", s.water}, {"received_qty", "1"}}}, 422},
  };
  for (const auto& c : refused) {
    auto a = s.post(receive, {{"lines", c.lines}});
    EXPECT_EQ(a.status, c.status) << c.what << " " << a.body.dump();
  }
  auto above = s.post(receive, {{"lines", {{{"variant_id", s.soap}, {"received_qty", "11"}}}}});
  // The message starts with the article's label so that the user can tell which line to correct.
  EXPECT_EQ(above.message().rfind("Savon : ", 0), 0u) << above.message();
  EXPECT_EQ(s.get("/api/v1/stock/movements?limit=1").body[0]["id"], last_movement);
  EXPECT_EQ(s.stock_of(s.soap), "54");

  ASSERT_EQ(
      s.post(receive,
             {{"received_at", "2026-12-05T09:00:00Z"},
              {"lines",
               {{{"variant_id", s.soap}, {"received_qty", "10"}}, {{"variant_id", s.rice}, {"received_qty", "2.5"}}}}})
          .status,
      200);
  // The total of 10 adds only the 6 soaps not yet counted: 54 + 6 = 60. Adding the number as sent
  // would give 64.
  EXPECT_EQ(s.stock_of(s.soap), "60");
  EXPECT_EQ(s.stock_of(s.rice), "42.5");
  auto order = order_row(s, po);
  // The order is complete once its two articles are; the transport line was never named in a
  // reception.
  EXPECT_EQ(order["status"], "received");
  EXPECT_EQ(order["items"][0]["received_qty"], "10");
  // On a finished order the refusal is a conflict about its status, where the same lack of
  // increase was a 422 while goods were still expected.
  EXPECT_EQ(s.post(receive, {{"lines", {{{"variant_id", s.soap}, {"received_qty", "10"}}}}}).status, 409);
  EXPECT_EQ(s.post("/api/v1/suppliers/orders/" + po + "/cancel", json::object()).status, 409);

  // One invoice per reception: the transport with the first; due by the order's terms.
  auto invoices = invoices_of(s, id);
  ASSERT_EQ(invoices.size(), 2u);
  EXPECT_EQ(invoices[1]["amount"], "9000.00");  // 4 soaps and the transport
  // 1 December, the day of the reception, plus the order's 10 days. The supplier's 30 days would
  // have given 31 December.
  EXPECT_EQ(invoices[1]["due_date"], "2026-12-11");
  // The transport is not billed again: 6 × 1 000 + 2.5 × 10 000 = 31 000.
  EXPECT_EQ(invoices[0]["amount"], "31000.00");  // 6 soaps and 2,5 kg of rice
  EXPECT_EQ(supplier_row(s, id)["balance"], "40000.00");
  const auto journal = s.get("/api/v1/stock/movements?variant_id=" + s.rice + "&limit=1").body;
  // A reception is written in the stock journal as a restock of the quantity that came, here a
  // fraction.
  EXPECT_EQ(journal[0]["movement_type"], "restock");
  EXPECT_EQ(journal[0]["quantity"], "2.5");

  // An order of free lines only is received with no lines and billed.
  auto services = s.post("/api/v1/suppliers/orders",
                         {{"supplier_id", id},
                          {"store_id", s.store},
                          {"currency_code", "GNF"},
                          {"lines", {{{"label", "Manutention"}, {"quantity", 2}, {"unit_cost", "1500"}}}}});
  ASSERT_EQ(services.status, 201);
  const std::string sv = services.body["id"];
  ASSERT_EQ(s.post("/api/v1/suppliers/orders/" + sv + "/send", json::object()).status, 200);
  // An empty list was refused on the order of articles above. It is accepted here because no line
  // of this order has stock to count.
  ASSERT_EQ(s.post("/api/v1/suppliers/orders/" + sv + "/receive", {{"lines", json::array()}}).status, 200);
  EXPECT_EQ(order_row(s, sv)["status"], "received");
  // 2 × 1 500 are added to the 40 000 already owed.
  EXPECT_EQ(supplier_row(s, id)["balance"], "43000.00");
}

TEST(SupplierPayments, OldestFirstAdvancesForeignRatesAndReplays) {
  PosShop s;
  const auto id = supplier(s, {{"name", "Batimat"}});
  const std::string invoices = "/api/v1/suppliers/" + id + "/invoices", pay = "/api/v1/suppliers/" + id + "/payments";
  // The later invoice is created first, so paying by creation order and paying by invoice date
  // give different results. The checks below expect the date to decide.
  for (const auto& [amount, date] : {std::pair{"30000", "2026-11-02"}, std::pair{"20000", "2026-11-01"}})
    ASSERT_EQ(s.post(invoices, {{"amount", amount}, {"invoice_date", date}}).status, 201);
  // 100 EUR at 9 000 and 50 EUR at 9 200: 900 000 and 460 000 GNF of book value.
  ASSERT_EQ(s.post(invoices,
                   {{"amount", "100"}, {"invoice_date", "2026-10-01"}, {"currency_code", "EUR"}, {"fx_rate", "9000"}})
                .status,
            201);
  ASSERT_EQ(s.post(invoices,
                   {{"amount", "50"}, {"invoice_date", "2026-10-05"}, {"currency_code", "EUR"}, {"fx_rate", "9200"}})
                .status,
            201);
  auto account =
      s.post("/api/v1/treasury/accounts", {{"name", "Banque"}, {"kind", "bank"}, {"opening_balance", "5000000"}});
  ASSERT_EQ(account.status, 201) << account.body.dump();
  const std::string bank = account.body["id"];
  // No currency is given, so the payment is in GNF. The key is a parameter because the replay
  // checks depend on repeating or changing it.
  const auto gnf = [&](const char* amount, const char* key) {
    return json{{"amount", amount}, {"method", "bank"},      {"account_id", bank}, {"payment_date", "2026-12-01"},
                {"note", nullptr},  {"idempotency_key", key}};
  };
  // amount is the GNF value of the euros and must agree with fx × rate. The account is null, so
  // these payments leave the bank's balance alone.
  const auto eur = [&](const char* fx, const char* rate, const char* amount, const char* key) {
    return json{{"amount", amount}, {"method", "cash"},       {"account_id", nullptr}, {"payment_date", "2026-12-02"},
                {"note", nullptr},  {"currency_code", "GNF"}, {"fx_currency", "EUR"},  {"fx_amount", fx},
                {"fx_rate", rate},  {"idempotency_key", key}};
  };

  // 25 000 GNF: the invoice of 1 November whole, 5 000 on the next.
  auto first = s.post(pay, gnf("25000", "k1"));
  ASSERT_EQ(first.status, 200) << first.body.dump();
  EXPECT_TRUE(std::string(first.body["reference"]).rfind("REG-", 0) == 0);
  auto list = invoices_of(s, id);  // newest first
  // Place 0 is the 30 000 of 2 November with 5 000 paid, place 1 the 20 000 of 1 November. The
  // euro invoices of October are older still, but a GNF payment passes over them.
  EXPECT_EQ(list[0]["status"], "partially_paid");
  EXPECT_EQ(list[0]["outstanding"], "25000.00");
  EXPECT_EQ(list[1]["status"], "paid");
  // The same key and body: the same payment, nothing more; another body: a conflict.
  auto replay = s.post(pay, gnf("25000", "k1"));
  EXPECT_EQ(replay.status, 200);
  // The same id shows that the first payment was returned and no second one made. A client that
  // lost the reply can therefore repeat its request.
  EXPECT_EQ(replay.body["id"], first.body["id"]);
  // Accepting a known key with another amount would hide a real second payment behind the first,
  // hence the conflict.
  EXPECT_EQ(s.post(pay, gnf("26000", "k1")).status, 409);
  // Without a key a repeated request could not be recognised, so an empty one is refused.
  EXPECT_EQ(s.post(pay, gnf("1000", "")).status, 422);
  EXPECT_EQ(s.get("/api/v1/suppliers/payments?supplier_id=" + id).body.size(), 1u);

  // 30 000 GNF: the 25 000 left, 5 000 in advance.
  ASSERT_EQ(s.post(pay, gnf("30000", "k2")).status, 200);
  EXPECT_EQ(invoices_of(s, id)[0]["status"], "paid");
  // That is 1 360 000 - 5 000: the advance lowers the balance without settling any of the euro
  // invoices.
  EXPECT_EQ(supplier_row(s, id)["balance"], "1355000.00");  // 1 360 000 of euros less the advance

  // The euro debt is 150 EUR booked 1 360 000 GNF. 60 EUR at 9 500 release 60 × 1 360 000 ÷ 150 =
  // 544 000 of it: a loss of 26 000 kept as an exchange adjustment (the oldest invoice is marked paid first).
  ASSERT_EQ(s.post(pay, eur("60", "9500", "570000", "k3")).status, 200);
  // 90 EUR at 8 800: the whole 90 left, whose book is the 816 000 left, paid 792 000: a gain of 24 000.
  ASSERT_EQ(s.post(pay, eur("90", "8800", "792000.5", "k4")).status, 200);
  // The value here is 1 × 8 800, so 8 802 is 2 GNF off. The payment before it was only half a
  // franc off, 792 000.5 for 90 × 8 800, and went through.
  EXPECT_EQ(s.post(pay, eur("1", "8800", "8802", "k5")).status, 422);  // more than 1 GNF away
  list = invoices_of(s, id);
  for (const auto& i : list) EXPECT_EQ(i["status"], "paid") << i.dump();
  const auto ledger = ledger_of(s, id);
  std::vector<std::pair<std::string, std::string>> tail;
  // The last four entries are the two euro payments, each followed by its exchange adjustment. The
  // subtraction is unsigned, so the ledger must hold at least four entries; the invoices alone
  // give that many.
  for (std::size_t i = ledger.size() - 4; i < ledger.size(); ++i)
    tail.emplace_back(ledger[i]["entry_type"], ledger[i]["amount"]);
  // Payments are recorded at the exact product, 792 000 and not the 792 000.5 typed. Neither
  // adjustment carries a sign, though they act in opposite ways: 570 000 - 26 000 = 544 000 leaves
  // the debt for the first payment, 792 000 + 24 000 = 816 000 for the second.
  const std::vector<std::pair<std::string, std::string>> expected{
      {"payment", "570000.00"}, {"adjustment", "26000.00"}, {"payment", "792000.00"}, {"adjustment", "24000.00"}};
  EXPECT_EQ(tail, expected);
  // The reference is made by the server, so only the start of the note can be compared.
  EXPECT_EQ(ledger[ledger.size() - 4]["note"].get<std::string>().rfind("Règlement REG-", 0), 0u);
  EXPECT_EQ(ledger[ledger.size() - 3]["note"], "Écart de change");
  // Every invoice settled at its book value: what is left is the advance.
  EXPECT_EQ(supplier_row(s, id)["balance"], "-5000.00");

  // One outflow per payment from the bank account.
  for (const auto& a : s.get("/api/v1/treasury/accounts").body)
    if (a["id"] == bank) {
      // 5 000 000 - 25 000 - 30 000. The replay and the refused payments took nothing out, and the
      // two euro payments named no account.
      EXPECT_EQ(a["current_balance"], "4945000.00");
    }
  // A euro payment from a GNF account is fine; from an account in a third currency it is refused.
  auto usd =
      s.post("/api/v1/treasury/accounts", {{"name", "Coffre USD"}, {"kind", "fx_vault"}, {"currency_code", "USD"}});
  ASSERT_EQ(usd.status, 201) << usd.body.dump();
  // 1 × 9 000 agrees with the amount and the key is new, so the account's currency is the only
  // ground for refusal.
  auto third = eur("1", "9000", "9000", "k6");
  third["account_id"] = usd.body["id"];
  EXPECT_EQ(s.post(pay, third).status, 422);
}

TEST(Forecast, ThirtyDaysOfSalesTheThresholdAndOpenOrdersGiveTheSuggestionAndOneDraftPerSupplier) {
  PosShop s;
  const auto a = supplier(s, {{"name", "Sodiprix"}}), b = supplier(s, {{"name", "Batimat"}});
  // Makes a complete sale: the amount due is read after the line is added, paid in full, then the
  // goods leave at checkout. The payment key contains the sale's id so that two sales do not count
  // as a replay. The id is returned because the stock movement carries it as its reference.
  const auto sell = [&](const std::string& variant, const json& qty) {
    const auto sale = s.new_sale();
    s.add(sale, variant, qty);
    const std::string due = s.get("/api/v1/pos/sales/" + sale).body["balance_due"];
    PosShop::must(s.pay(sale, "cash", due, "k-" + sale).status == 200, "paiement", {});
    PosShop::must(s.post("/api/v1/pos/sales/" + sale + "/checkout", {{"delivery", "now"}}).status == 200, "vente", {});
    return sale;
  };
  // Creates the order and sends it, so the caller can receive it or leave it as goods still to
  // come. The cost is 0 since only quantities matter to the forecast.
  const auto order = [&](const std::string& sup, const std::string& variant, int qty) {
    auto o = s.post("/api/v1/suppliers/orders",
                    {{"supplier_id", sup},
                     {"store_id", s.store},
                     {"currency_code", "GNF"},
                     {"lines", {{{"variant_id", variant}, {"quantity", qty}, {"unit_cost", "0"}}}}});
    PosShop::must(o.status == 201, "commande", o);
    const std::string id = o.body["id"];
    PosShop::must(s.post("/api/v1/suppliers/orders/" + id + "/send", json::object()).status == 200, "envoi", {});
    return id;
  };
  // One soap restocked from the first supplier is enough to make it the preferred one for the
  // soap.
  ASSERT_EQ(s.post("/api/v1/stock/restock",
                   {{"store_id", s.store}, {"variant_id", s.soap}, {"quantity", 1}, {"supplier_id", a}})
                .status,
            201);
  // This order is received in full, so it adds to the stock and has nothing left to come, unlike
  // the order of 5 made further down.
  const auto received = order(b, s.water, 10);
  ASSERT_EQ(s.post("/api/v1/suppliers/orders/" + received + "/receive",
                   {{"lines", {{{"variant_id", s.water}, {"received_qty", "10"}}}}})
                .status,
            200);
  // A later restock naming another supplier: the reception still says who delivers it.
  ASSERT_EQ(s.post("/api/v1/stock/restock",
                   {{"store_id", s.store}, {"variant_id", s.water}, {"quantity", 2}, {"supplier_id", a}})
                .status,
            201);
  order(b, s.water, 5);  // 5 still to come
  sell(s.soap, 6);
  // The id is kept so that this sale alone can be moved out of the thirty days below.
  const auto old = sell(s.soap, 3);
  sell(s.water, 12);
  sell(s.rice, "3");
  s.p.seed([&](zelko::db::Connection& db) {
    // Only the date of the movement changes. The 3 soaps stay out of the stock but no longer count
    // as recent sales.
    zelko::db::Statement(db, "UPDATE stock_movements SET created_at = '2000-01-01T00:00:00Z' WHERE reference = ?")
        .bind(1, old)
        .run();
  });
  s.token = s.p.admin().access;
  // Never sold, under its threshold in the depot only: suggested there, from its restock's supplier.
  const auto sugar = s.variant({{"name", "Sucre"}, {"category", "Épicerie"}}, {{"display_price", "1500"}});
  // The last store of the shop serves as the depot and must differ from s.store, where the
  // automatic order is run.
  const auto depot = s.p.store_ids().back();
  ASSERT_EQ(
      s.post("/api/v1/stock/restock", {{"store_id", depot}, {"variant_id", sugar}, {"quantity", 4}, {"supplier_id", b}})
          .status,
      201);
  // A threshold belongs to a stock level, which has its own id, so the store's levels are searched
  // for the variant. A level must already exist: if none matches, nothing is set and nothing fails
  // here.
  const auto threshold = [&](const std::string& variant, int value, const std::string& store) {
    for (const auto& r : s.get("/api/v1/stock/?store_id=" + store).body)
      if (r["variant_id"] == variant)
        PosShop::must(
            s.patch("/api/v1/stock/" + r["id"].get<std::string>() + "/threshold", {{"threshold", value}}).status == 200,
            "seuil", {});
  };
  threshold(s.soap, 50, s.store);
  threshold(s.water, 100, s.store);
  threshold(s.rice, 40, s.store);
  threshold(sugar, 20, depot);

  const auto rows = s.get("/api/v1/suppliers/forecast").body;
  // Keyed by variant, so a variant listed in two stores would keep only its last row. The size
  // counts articles: soap, water, rice and sugar.
  std::map<std::string, json> by_variant;
  for (const auto& r : rows) by_variant[r["variant_id"]] = r;
  ASSERT_EQ(by_variant.size(), 4u) << rows.dump();
  const auto& soap = by_variant[s.soap];
  EXPECT_EQ(soap["quantity_on_hand"], "42");  // 50 + 1 − 6 − 3
  EXPECT_EQ(soap["daily_sales"], 0.2);        // the sale of long ago left out
  // 6 sales over 30 days are 0.2 a day, and 42 / 0.2 = 210 days.
  EXPECT_EQ(soap["days_remaining"], 210);
  EXPECT_EQ(soap["recommended_quantity"], 14);  // 6 + 50 − 42
  EXPECT_EQ(soap["preferred_supplier_id"], a);
  const auto& water = by_variant[s.water];
  EXPECT_EQ(water["quantity_on_hand"], "100");  // 100 + 10 + 2 − 12
  EXPECT_EQ(water["recommended_quantity"], 7);  // 12 + 100 − 100 − 5 to come
  // The first supplier made the latest restock of the water, yet the second is expected because an
  // order was received from it.
  EXPECT_EQ(water["preferred_supplier_id"], b);
  const auto& rice = by_variant[s.rice];
  EXPECT_EQ(rice["recommended_quantity"], 6);  // 3 + 40 − 37
  // The rice was sold but neither restocked nor received from a supplier in this test, so there is
  // none to suggest.
  EXPECT_EQ(rice["preferred_supplier_id"], nullptr);
  // 37 left at 3 / 30 = 0.1 a day.
  EXPECT_EQ(rice["days_remaining"], 370);
  const auto& sweet = by_variant[sugar];
  EXPECT_EQ(sweet["store_id"], depot);
  EXPECT_EQ(sweet["daily_sales"], 0);
  // With no sales there is no rate to divide by, so the days left are null, not 0 or a very large
  // number.
  EXPECT_EQ(sweet["days_remaining"], nullptr);
  EXPECT_EQ(sweet["recommended_quantity"], 16);  // 20 − 4
  EXPECT_EQ(sweet["preferred_supplier_id"], b);

  auto first = s.post("/api/v1/suppliers/auto-reorder", {{"store_id", s.store}});
  ASSERT_EQ(first.status, 200) << first.body.dump();
  // One draft for the soap and one for the water, which have different suppliers. The rice has no
  // supplier and is returned as unassigned, and the sugar belongs to the depot, not to this store.
  ASSERT_EQ(first.body["orders"].size(), 2u);
  EXPECT_EQ(first.body["unassigned"].size(), 1u);
  for (const auto& o : first.body["orders"]) {
    EXPECT_EQ(o["status"], "draft");
    ASSERT_EQ(o["items"].size(), 1u);
    // Quantities are text in an order but numbers in the forecast, so the same 14 and 7 are
    // compared here as strings.
    EXPECT_EQ(o["items"][0]["quantity"], o["supplier_id"] == a ? "14" : "7");
  }
  // The drafts just made must be enough to stop a second order for the same need. The rice got no
  // draft, so it is still reported.
  auto again = s.post("/api/v1/suppliers/auto-reorder", {{"store_id", s.store}});
  ASSERT_EQ(again.status, 200);
  EXPECT_TRUE(again.body["orders"].empty());
  EXPECT_EQ(again.body["unassigned"].size(), 1u);
  // The store is required; the request does not fall back on all of them.
  EXPECT_EQ(s.post("/api/v1/suppliers/auto-reorder", json::object()).status, 422);
}

// Which levels the forecast lists at the edges of need: the window's largest sale here is 6, and a
// level is listed when its sales and threshold exceed what it holds (each counted from 0 up).
TEST(Forecast, ALevelIsListedExactlyWhenItsSalesAndThresholdExceedWhatItHolds) {
  PosShop s;
  // The need is sold + threshold, less what is held, where a level below 0 counts as 0. First row:
  // 11 - 6 = 5 held, 6 needed, so 1 is recommended. Fourth row: 1 - 3 = -2 held counts as 0, so a
  // threshold of 1 recommends 1 and not 3. Last row: 8 held against 2 + 6 = 8, so it is not
  // listed.
  struct Case {
    const char* name;
    int restocked, sold, lost, threshold;
    int recommended;  // 0: not listed
  } cases[] = {
      {"Vendu plus qu'il n'en reste", 11, 6, 0, 0, 1},
      {"Vendu autant qu'il en reste", 12, 6, 0, 0, 0},
      {"Sous zéro sans seuil", 1, 0, 3, 0, 0},
      {"Sous zéro sous son seuil", 1, 0, 3, 1, 1},
      {"Au-dessus de la plus grosse vente, sous son seuil", 10, 2, 0, 7, 1},
      {"Au-dessus de sa vente et de son seuil", 10, 2, 0, 6, 0},
  };
  // The pointers aim into the cases array, which lives until the end of the test.
  std::map<std::string, const Case*> by_variant;
  // The order matters: the restock creates the level that the loss, the sale and the threshold
  // then work on.
  for (const auto& c : cases) {
    const auto v = s.variant({{"name", c.name}, {"category", "Essai"}}, {{"display_price", "1000"}});
    by_variant[v] = &c;
    ASSERT_EQ(
        s.post("/api/v1/stock/restock", {{"store_id", s.store}, {"variant_id", v}, {"quantity", c.restocked}}).status,
        201);
    // Losing 3 where 1 is held is accepted and takes the level below zero, the state that the
    // third and fourth cases need.
    if (c.lost) {
      ASSERT_EQ(s.post("/api/v1/stock/loss",
                       {{"store_id", s.store}, {"variant_id", v}, {"quantity", c.lost}, {"reason", "casse"}})
                    .status,
                200);
    }
    // The sale is paid in full and delivered at once, so the quantity leaves the stock before the
    // forecast is read.
    if (c.sold) {
      const auto sale = s.new_sale();
      s.add(sale, v, c.sold);
      const std::string due = s.get("/api/v1/pos/sales/" + sale).body["balance_due"];
      ASSERT_EQ(s.pay(sale, "cash", due, "k-" + sale).status, 200);
      ASSERT_EQ(s.post("/api/v1/pos/sales/" + sale + "/checkout", {{"delivery", "now"}}).status, 200);
    }
    // A threshold of 0 is not sent, so those cases also cover a level whose threshold was never
    // set.
    if (c.threshold) {
      for (const auto& r : s.get("/api/v1/stock/?store_id=" + s.store).body) {
        if (r["variant_id"] == v) {
          ASSERT_EQ(s.patch("/api/v1/stock/" + r["id"].get<std::string>() + "/threshold", {{"threshold", c.threshold}})
                        .status,
                    200);
        }
      }
    }
  }
  std::map<std::string, json> listed;
  for (const auto& r : s.get("/api/v1/suppliers/forecast").body) listed[r["variant_id"]] = r;
  for (const auto& [variant, c] : by_variant) {
    SCOPED_TRACE(c->name);
    const auto row = listed.find(variant);
    // Absence is the expected result here: a row with a recommendation of 0 would be wrong too.
    if (!c->recommended) {
      EXPECT_EQ(row, listed.end());
      continue;
    }
    ASSERT_NE(row, listed.end());
    EXPECT_EQ(row->second["recommended_quantity"], c->recommended);
  }
  EXPECT_EQ(listed.size(), 3u);  // the shop's own articles hold enough and have no threshold
}

namespace {

// The document's status and, for a PDF, its words.
std::pair<int, std::string> document(PosShop& s, const std::string& path, const std::string& name) {
  // A plain HTTP client is used because the body is a PDF and not JSON; the session's token is
  // therefore added by hand.
  httplib::Client raw("127.0.0.1", s.p.server().port());
  auto r = raw.Get(("/api/v1/suppliers/" + path).c_str(), {{"Authorization", "Bearer " + s.token}});
  // Status 0 stands for no reply at all and matches none of the statuses the tests expect.
  if (!r) return {0, ""};
  // Leaves before the PDF checks, so that a refusal can be tested by its status alone.
  if (r->status != 200) return {r->status, r->body};
  EXPECT_EQ(r->get_header_value("Content-Type"), "application/pdf");
  EXPECT_EQ(r->body.rfind("%PDF", 0), 0u);
  const auto file = s.p.home() / (name + ".pdf");
  // The stream is a temporary, closed at the end of this statement, so the file is fully written
  // before pdftotext opens it.
  std::ofstream(file, std::ios::binary) << r->body;
  std::string words;
  // The final dash sends the text to standard output and -layout keeps the columns side by side.
  // If the tool is not installed the words come back empty, and the searches in the test fail.
  if (FILE* f = popen(("pdftotext -layout " + file.string() + " -").c_str(), "r")) {
    char buf[4096];
    while (auto n = fread(buf, 1, sizeof buf, f)) words.append(buf, n);
    pclose(f);
  }
  return {200, words};
}

}  // namespace

TEST(SupplierDocuments, TheFiveDocumentsReadBackAndRefuseWhatMayNotBePrinted) {
  PosShop s;
  const auto id = supplier(s, {{"name", "Sodiprix"}, {"phone", "620112233"}});
  auto made =
      s.post("/api/v1/suppliers/orders", {{"supplier_id", id},
                                          {"store_id", s.store},
                                          {"currency_code", "GNF"},
                                          {"lines",
                                           {{{"variant_id", s.soap}, {"quantity", 10}, {"unit_cost", "1500"}},
                                            {{"label", "Transport"}, {"quantity", 1}, {"unit_cost", "5000"}}}}});
  ASSERT_EQ(made.status, 201);
  const std::string po = made.body["id"], reference = made.body["reference"];
  EXPECT_EQ(document(s, "orders/" + po + "/receipt-voucher.pdf", "r0").first, 404);  // nothing received yet
  // The order is still a draft, which can already be printed. Its total is 10 × 1 500 + 5 000 = 20
  // 000. The two names bound here are assigned again with std::tie for the later documents.
  auto [status, words] = document(s, "orders/" + po + "/purchase-order.pdf", "bc");
  ASSERT_EQ(status, 200);
  for (const char* w : {"BON DE COMMANDE", "Sodiprix", "Savon", "Transport", "20 000 GNF"})
    EXPECT_NE(words.find(w), std::string::npos) << w << "\n" << words;
  EXPECT_NE(words.find(reference), std::string::npos);

  ASSERT_EQ(s.post("/api/v1/suppliers/orders/" + po + "/send", json::object()).status, 200);
  // Only 4 of the 10 soaps come in, so that the voucher has to say the reception is partial.
  ASSERT_EQ(s.post("/api/v1/suppliers/orders/" + po + "/receive",
                   {{"delivery_note_ref", "BL-77"}, {"lines", {{{"variant_id", s.soap}, {"received_qty", "4"}}}}})
                .status,
            200);
  std::tie(status, words) = document(s, "orders/" + po + "/receipt-voucher.pdf", "br");
  ASSERT_EQ(status, 200);
  for (const char* w : {"BON DE RÉCEPTION", "BL-77", "Savon", "partiellement"})
    EXPECT_NE(words.find(w), std::string::npos) << w << "\n" << words;

  // The reception created the supplier's only invoice so far, so the first of the list is the
  // right one.
  const std::string invoice = invoices_of(s, id)[0]["id"];
  std::tie(status, words) = document(s, "invoices/" + invoice + "/debt-acknowledgment.pdf", "rd");
  ASSERT_EQ(status, 200);
  for (const char* w : {"RECONNAISSANCE", "Sodiprix", "11 000 GNF"})  // 4 soaps and the transport
    EXPECT_NE(words.find(w), std::string::npos) << w << "\n" << words;

  // Paying 6 000 of the 11 000 leaves 5 000 owed, the amount looked for in the statement further
  // down.
  auto paid = s.post("/api/v1/suppliers/" + id + "/payments", {{"amount", "6000"},
                                                               {"method", "cash"},
                                                               {"account_id", nullptr},
                                                               {"payment_date", "2026-12-03"},
                                                               {"note", "Acompte"},
                                                               {"idempotency_key", "doc-1"}});
  ASSERT_EQ(paid.status, 200) << paid.body.dump();
  std::tie(status, words) = document(s, "payments/" + paid.body["id"].get<std::string>() + "/voucher.pdf", "reg");
  ASSERT_EQ(status, 200);
  // The stored date 2026-12-03 is printed day first, and the cash method appears under its French
  // name.
  for (const char* w : {"BON DE RÈGLEMENT", "Espèces", "6 000 GNF", "Acompte", "03/12/2026"})
    EXPECT_NE(words.find(w), std::string::npos) << w << "\n" << words;
  EXPECT_NE(words.find(paid.body["reference"].get<std::string>()), std::string::npos);

  std::tie(status, words) = document(s, id + "/statement.pdf", "releve");
  ASSERT_EQ(status, 200);
  for (const char* w : {"RELEVÉ DE COMPTE", "Facture", "Règlement", "5 000 GNF"})
    EXPECT_NE(words.find(w), std::string::npos) << w << "\n" << words;

  // A cancelled invoice or order is not printed.
  ASSERT_EQ(s.post("/api/v1/suppliers/" + id + "/invoices", {{"amount", "100"}, {"invoice_date", "2026-12-01"}}).status,
            201);
  // The list now also holds the invoice of the reception, so the new one is found by its amount,
  // which no other invoice has.
  std::string open;
  for (const auto& i : invoices_of(s, id))
    if (i["amount"] == "100.00") open = i["id"];
  ASSERT_EQ(s.post("/api/v1/suppliers/invoices/" + open + "/cancel", json::object()).status, 200);
  // The invoice still exists, but once cancelled it answers 404 like an unknown one.
  EXPECT_EQ(document(s, "invoices/" + open + "/debt-acknowledgment.pdf", "x").first, 404);
  auto draft =
      s.post("/api/v1/suppliers/orders", {{"supplier_id", id},
                                          {"store_id", s.store},
                                          {"currency_code", "GNF"},
                                          {"lines", {{{"label", "Frais"}, {"quantity", 1}, {"unit_cost", "1"}}}}});
  const std::string cancelled = draft.body["id"];
  ASSERT_EQ(s.post("/api/v1/suppliers/orders/" + cancelled + "/cancel", json::object()).status, 200);
  // This order was cancelled as a draft. The first order was printed as a draft above, so the
  // cancellation is what makes the difference.
  EXPECT_EQ(document(s, "orders/" + cancelled + "/purchase-order.pdf", "y").first, 404);
  // An id that was never given to a payment is answered 404 as well, not with an empty document.
  EXPECT_EQ(document(s, "payments/999999/voucher.pdf", "z").first, 404);
}
