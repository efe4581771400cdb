// The sale engine over HTTP: a whole sale, payments and their keys, checkout and stock, prices under the
// floor, cancel, cash sessions and the Z report, receipts and the invoice.
#include "support/pos_shop.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

using nlohmann::json;
using zelko::test::Answer;
using zelko::test::PosShop;

namespace {

// Ends with a slash so that an id can be appended directly. The calls that create or list sales
// spell out the path without it.
const std::string kSales = "/api/v1/pos/sales/";

// Reads the sale back over HTTP, so a test sees the stored state and not the answer of the call it
// just made. EXPECT is used because gtest's ASSERT macros return without a value and cannot stand
// in a function that returns json. After a bad status the error body is still returned and the
// test goes on.
json sale_of(PosShop& s, const std::string& id) {
  auto a = s.get(kSales + id);
  EXPECT_EQ(a.status, 200) << a.body.dump();
  return a.body;
}

// What a refused call must leave as it was.
json money_side(const json& sale) {
  // The braces build a JSON array, so two snapshots compare by position with a single ==. The keys
  // must exist in the answer, because operator[] on a const json object does not add a missing
  // one. The customer is part of the snapshot, so a new one has to be taken after a customer is
  // attached.
  return {sale["status"],   sale["total_amount"], sale["paid_amount"],     sale["balance_due"],
          sale["payments"], sale["items"],        sale["discount_amount"], sale["customer_id"]};
}

// The body is taken by value, so the caller's constant stays as it is and can serve several cases.
// The key is added when absent and replaced when present, and the value goes in as a JSON string.
json with(json body, const std::string& key, const std::string& value) {
  body[key] = value;
  return body;
}

}  // namespace

// Follows one cash session from opening to closing. The amounts build on each other: the first
// sale brings 8 000 and the second 6 250, and the Z report and the account balances are worked out
// from these. Changing a quantity or a payment here means recomputing the totals further down.
TEST(PosHttp, WholeSaleWithSplitPaymentChangeAndZReport) {
  PosShop s;
  auto opened = s.post("/api/v1/pos/cash-sessions", {{"store_id", s.store}, {"opening_float", "50000"}});
  // ASSERT stops the test here because the id read next is part of the later session URLs.
  ASSERT_EQ(opened.status, 201) << opened.body.dump();
  const std::string session = opened.body["id"];
  EXPECT_EQ(s.get("/api/v1/pos/cash-sessions/current").body["id"], session);
  // The same user already has an open session, so a second one is a conflict and the first stays
  // the current one.
  EXPECT_EQ(s.post("/api/v1/pos/cash-sessions", {{"store_id", s.store}, {"opening_float", "1"}}).status, 409);

  const auto sale = s.new_sale();
  auto draft = sale_of(s, sale);
  EXPECT_EQ(draft["status"], "draft");
  // The number is given at checkout, so a draft that is never paid uses none up.
  EXPECT_TRUE(draft["receipt_number"].is_null());
  EXPECT_EQ(draft["channel"], "pos_cashier");

  // Quantities are accepted as JSON numbers and as strings; the lines below use both forms.
  s.add(sale, s.water, 3);
  s.add(sale, s.soap, "2");
  auto merged = s.add(sale, s.water, 1);  // same article: one line of 4
  // The size is asserted before the lines are indexed. Water keeps its first position after the
  // merge: 4 at 1 000 is 4 000, and 2 soaps at 2 500 are 5 000.
  ASSERT_EQ(merged["items"].size(), 2u);
  EXPECT_EQ(merged["items"][0]["quantity"], 4);
  EXPECT_EQ(merged["items"][0]["line_total"], "4000.00");
  EXPECT_EQ(merged["items"][1]["line_total"], "5000.00");
  // The discount applies to the whole sale: 4 000 + 5 000 - 1 000 leaves 8 000 to pay.
  auto discounted = s.patch(kSales + sale + "/discount", {{"amount", "1000"}});
  ASSERT_EQ(discounted.status, 200) << discounted.body.dump();
  EXPECT_EQ(discounted.body["discount_amount"], "1000.00");
  EXPECT_EQ(discounted.body["total_amount"], "8000.00");
  EXPECT_EQ(discounted.body["balance_due"], "8000.00");

  auto part = s.pay(sale, "orange_money", "3000", "k-om");
  ASSERT_EQ(part.status, 200) << part.body.dump();
  // The first payment takes the sale out of draft; 8 000 - 3 000 leaves 5 000.
  EXPECT_EQ(part.body["status"], "awaiting_payment");
  EXPECT_EQ(part.body["balance_due"], "5000.00");
  auto cash = s.pay(sale, "cash", "10000", "k-cash");
  ASSERT_EQ(cash.status, 200) << cash.body.dump();
  // The sale keeps what was tendered, 3 000 + 10 000, although only 8 000 was due. The balance
  // stops at zero and does not go negative, and the 5 000 of change shows up only in the cash
  // account below.
  EXPECT_EQ(cash.body["paid_amount"], "13000.00");
  EXPECT_EQ(cash.body["balance_due"], "0.00");
  ASSERT_EQ(cash.body["payments"].size(), 2u);
  EXPECT_EQ(cash.body["payments"][1]["method"], "cash");
  EXPECT_EQ(cash.body["payments"][1]["amount"], "10000.00");

  auto paid = s.post(kSales + sale + "/checkout", {{"delivery", "now"}});
  ASSERT_EQ(paid.status, 200) << paid.body.dump();
  EXPECT_EQ(paid.body["status"], "paid");
  // From here the sale is closed to changes, and the stock has moved: 100 - 4 water and 50 - 2
  // soap.
  EXPECT_EQ(paid.body["receipt_number"], "1-000001");
  EXPECT_EQ(paid.body["fully_delivered"], true);
  EXPECT_EQ(s.stock_of(s.water), "96");
  EXPECT_EQ(s.stock_of(s.soap), "48");
  // The cash account keeps what stayed in the drawer: 10 000 tendered, 5 000 given back.
  EXPECT_EQ(s.balance_of("cash"), "5000.00");
  EXPECT_EQ(s.balance_of("orange_money"), "3000.00");

  // Any change to a paid sale is a conflict.
  EXPECT_EQ(s.post(kSales + sale + "/items", {{"variant_id", s.water}, {"quantity", 1}}).status, 409);
  // A real line id is used, so the 409 comes from the state of the sale and not from an unknown
  // line.
  EXPECT_EQ(
      s.patch(kSales + sale + "/items/" + paid.body["items"][0]["id"].get<std::string>(), {{"quantity", 1}}).status,
      409);
  EXPECT_EQ(s.del(kSales + sale + "/items/" + paid.body["items"][0]["id"].get<std::string>()).status, 409);
  EXPECT_EQ(s.patch(kSales + sale + "/discount", {{"amount", "0"}}).status, 409);
  EXPECT_EQ(s.post(kSales + sale + "/checkout", {{"delivery", "now"}}).status, 409);
  EXPECT_EQ(s.post(kSales + sale + "/cancel", json::object()).status, 409);

  // The next sale of the store takes the next number.
  const auto second = s.new_sale();
  // Rice is sold by weight: 0.5 at 12 500 is 6 250, paid exactly, so this sale gives no change.
  s.add(second, s.rice, "0.5");
  ASSERT_EQ(s.pay(second, "cash", "6250", "k-2").status, 200);
  EXPECT_EQ(s.post(kSales + second + "/checkout", {{"delivery", "now"}}).body["receipt_number"], "1-000002");
  EXPECT_EQ(s.stock_of(s.rice), "39.5");

  auto z = s.get("/api/v1/pos/cash-sessions/" + session + "/zreport");
  ASSERT_EQ(z.status, 200) << z.body.dump();
  // Both checkouts fell in the session opened at the top, though neither request named it.
  EXPECT_EQ(z.body["sales_count"], 2);
  // 4 water and 2 soap, and the weighed rice as one article.
  EXPECT_EQ(z.body["items_sold"], 7);
  // 8 000 + 6 250 after the discount, and the average basket is that sum over 2 sales.
  EXPECT_EQ(z.body["total_sales"], "14250.00");
  EXPECT_EQ(z.body["total_discount"], "1000.00");
  EXPECT_EQ(z.body["average_basket"], "7125.00");
  // Cash is counted net of change, 5 000 + 6 250 = 11 250, so the methods add up to total_sales.
  // Counting the 10 000 tendered would give 5 000 too much.
  EXPECT_EQ(z.body["by_method"], json({{"cash", "11250.00"}, {"orange_money", "3000.00"}}));
  EXPECT_EQ(z.body["by_channel"], json({{"pos_cashier", "14250.00"}}));
  EXPECT_EQ(z.body["opening_float"], "50000.00");
  // Opening float plus net cash: 50 000 + 11 250. Orange Money is left out because it is not in
  // the drawer.
  EXPECT_EQ(z.body["expected_cash"], "61250.00");
  // Both stay null until the session is closed, which tells an uncounted drawer from one counted
  // at zero.
  EXPECT_TRUE(z.body["counted_cash"].is_null());
  EXPECT_TRUE(z.body["cash_variance"].is_null());

  auto closed =
      s.post("/api/v1/pos/cash-sessions/" + session + "/close", {{"counted_cash", "60000"}, {"notes", "fin"}});
  ASSERT_EQ(closed.status, 200) << closed.body.dump();
  EXPECT_EQ(closed.body["counted_cash"], "60000.00");
  // Counted minus expected, 60 000 - 61 250, so a shortage is negative.
  EXPECT_EQ(closed.body["cash_variance"], "-1250.00");
  EXPECT_EQ(s.get("/api/v1/pos/cash-sessions/current").status, 404);
  // Frozen: a later sale of the same user does not change the closed report.
  const auto later = s.new_sale();
  s.add(later, s.soap, 1);
  ASSERT_EQ(s.pay(later, "cash", "2500", "k-3").status, 200);
  ASSERT_EQ(s.post(kSales + later + "/checkout", {{"delivery", "now"}}).status, 200);
  // Closing answers with the report itself, so the two bodies can be compared whole. The 2 500
  // sold since then must not appear in it.
  EXPECT_EQ(s.get("/api/v1/pos/cash-sessions/" + session + "/zreport").body, closed.body);
  EXPECT_EQ(s.post("/api/v1/pos/cash-sessions/" + session + "/close", {{"counted_cash", "1"}}).status, 409);

  // That sale opened the next session; once it is closed, a new one starts empty.
  const std::string next = s.get("/api/v1/pos/cash-sessions/current").body["id"];
  // This session has to be closed before the next one is opened, or the opening below would answer
  // 409 as it did near the top.
  ASSERT_EQ(s.post("/api/v1/pos/cash-sessions/" + next + "/close", {{"counted_cash", "2500"}}).status, 200);
  auto empty = s.post("/api/v1/pos/cash-sessions", {{"store_id", s.store}, {"opening_float", "0"}});
  ASSERT_EQ(empty.status, 201);
  auto ez = s.get("/api/v1/pos/cash-sessions/" + empty.body["id"].get<std::string>() + "/zreport");
  // With no sales the two breakdowns are empty objects, not null and not arrays, so a client can
  // walk through them without a special case.
  EXPECT_EQ(ez.body["by_method"], json::object());
  EXPECT_EQ(ez.body["by_channel"], json::object());
  EXPECT_EQ(ez.body["sales_count"], 0);
}

// A payment key stands for one exact payment. Sending the same payment again gives back the same
// answer and books nothing, while the same key with another amount, method or sale is a conflict.
TEST(PosHttp, PaymentKeysReplayOnceAndConflictOtherwise) {
  PosShop s;
  const auto sale = s.new_sale();
  s.add(sale, s.soap, 2);
  // Two soaps make 5 000, so this part payment leaves 3 000 due, which keeps the sale open for the
  // cases below.
  auto first = s.pay(sale, "cash", "2000", "cle-1");
  ASSERT_EQ(first.status, 200);
  auto replay = s.pay(sale, "cash", "2000", "cle-1");
  EXPECT_EQ(replay.status, 200);
  // The whole body is compared, so a replay cannot be told from the first answer.
  EXPECT_EQ(replay.body, first.body);
  EXPECT_EQ(replay.body["payments"].size(), 1u);

  const auto other = s.new_sale();
  s.add(other, s.soap, 1);
  // Each case changes one thing from the first payment and would be acceptable under a fresh key:
  // 2 000 by card fits in the 3 000 still due, and the other sale owes 2 500. The 409 can
  // therefore only come from the key. The last case shows that a key is not scoped to its sale.
  struct Case {
    const char* name;
    std::string sale, method, amount;
  } conflicts[] = {
      {"autre montant", sale, "cash", "2500"},
      {"autre moyen", sale, "card", "2000"},
      {"autre vente", other, "cash", "2000"},
  };
  for (const auto& c : conflicts) {
    auto a = s.pay(c.sale, c.method, c.amount, "cle-1");
    EXPECT_EQ(a.status, 409) << c.name;
    EXPECT_FALSE(a.message().empty()) << c.name;
  }
  EXPECT_EQ(sale_of(s, sale)["payments"].size(), 1u);
  EXPECT_EQ(sale_of(s, other)["payments"].size(), 0u);
  // Money reaches the account when the payment is taken, before the checkout. One booking of 2 000
  // shows that neither the replay nor the conflicts added to it.
  EXPECT_EQ(s.balance_of("cash"), "2000.00");

  // A replay that arrives after the checkout still answers the sale, unchanged.
  ASSERT_EQ(s.pay(sale, "orange_money", "3000", "cle-2").status, 200);
  ASSERT_EQ(s.post(kSales + sale + "/checkout", {{"delivery", "now"}}).status, 200);
  // A new payment on a paid sale answers 409, so the key has to be looked up before the state of
  // the sale is judged.
  auto late = s.pay(sale, "orange_money", "3000", "cle-2");
  EXPECT_EQ(late.status, 200);
  EXPECT_EQ(late.body["status"], "paid");
  EXPECT_EQ(late.body["payments"].size(), 2u);
}

// Sends payments that must be refused, first without and then with a customer on the sale, and
// compares snapshots from before and after each group. The accepted forms come last, because they
// use up the credit note and the amount due that the refusals depend on.
TEST(PosHttp, RefusedPaymentsChangeNothing) {
  PosShop s;
  std::string customer_id, other_id, note_id, other_note_id;
  // Written straight to the database, where amounts are whole hundredths: 300000 is the 3000.00
  // that the API shows. Each id has to be read before the next insert replaces it.
  s.p.seed([&](zelko::db::Connection& db) {
    zelko::db::Statement(
        db, "INSERT INTO customers (full_name, phone, created_at) VALUES ('Aïssatou Bah', '620000001', 'x')")
        .run();
    customer_id = std::to_string(db.last_insert_id());
    zelko::db::Statement(
        db, "INSERT INTO customers (full_name, phone, created_at) VALUES ('Mamadou Diallo', '620000002', 'x')")
        .run();
    other_id = std::to_string(db.last_insert_id());
    zelko::db::Statement(db,
                         "INSERT INTO credit_notes (credit_note_number, customer_id, total_amount, balance, created_at)"
                         " VALUES ('AV-1', ?, 300000, 300000, 'x')")
        .bind(1, customer_id)
        .run();
    note_id = std::to_string(db.last_insert_id());
    zelko::db::Statement(db,
                         "INSERT INTO credit_notes (credit_note_number, customer_id, total_amount, balance, created_at)"
                         " VALUES ('AV-2', ?, 500000, 500000, 'x')")
        .bind(1, other_id)
        .run();
    other_note_id = std::to_string(db.last_insert_id());
  });
  s.token = s.p.admin().access;
  const auto sale = s.new_sale();
  s.add(sale, s.soap, 4);  // 10 000 due
  const auto no_customer = money_side(sale_of(s, sale));

  // Each body that carries a key has its own, so a refusal cannot be mistaken for a replay or a
  // key conflict. Bodies that cannot be read or lack a field give 400, readable ones that break a
  // rule give 422, and an unknown credit note gives 404. That is why "-5" and "1e3" differ: the
  // first reads as an amount. The card case is 1 over the 10 000 due, since only cash may exceed
  // it.
  struct Case {
    const char* name;
    json body;
    int status;
  } before_customer[] = {
      {"montant nul", {{"method", "cash"}, {"amount", "0"}, {"idempotency_key", "a1"}}, 422},
      {"montant négatif", {{"method", "cash"}, {"amount", "-5"}, {"idempotency_key", "a2"}}, 422},
      {"montant illisible", {{"method", "cash"}, {"amount", "1e3"}, {"idempotency_key", "a3"}}, 400},
      {"moyen inconnu", {{"method", "cheque"}, {"amount", "100"}, {"idempotency_key", "a4"}}, 400},
      {"sans clé", {{"method", "cash"}, {"amount", "100"}}, 400},
      {"carte au-delà du reste", {{"method", "card"}, {"amount", "10001"}, {"idempotency_key", "a5"}}, 422},
      {"crédit sans client", {{"method", "credit"}, {"amount", "100"}, {"idempotency_key", "a6"}}, 422},
      {"avoir sans référence", {{"method", "credit_note"}, {"amount", "100"}, {"idempotency_key", "a7"}}, 400},
      {"avoir inconnu",
       {{"method", "credit_note"}, {"amount", "100"}, {"idempotency_key", "a8"}, {"external_reference", "999"}},
       404},
      {"avoir sans client à la vente",
       {{"method", "credit_note"}, {"amount", "100"}, {"idempotency_key", "a9"}, {"external_reference", note_id}},
       422},
      {"pas un objet", json::array({1}), 400},
  };
  for (const auto& c : before_customer) {
    // Posted directly and not through pay(), because some bodies lack a field and one is not even
    // an object.
    auto a = s.post(kSales + sale + "/payments", c.body);
    EXPECT_EQ(a.status, c.status) << c.name << " " << a.body.dump();
    EXPECT_FALSE(a.message().empty()) << c.name;
  }
  EXPECT_EQ(money_side(sale_of(s, sale)), no_customer);

  ASSERT_EQ(s.patch(kSales + sale + "/customer", {{"customer_id", customer_id}}).status, 200);
  const auto with_customer = money_side(sale_of(s, sale));
  // This array hides the with() helper for the rest of the test. The amounts sit just past one
  // limit at a time: 10 001 is above the 10 000 due, while 3 001 fits in the sale and exceeds only
  // the note's 3 000.
  Case with[] = {
      {"crédit au-delà du reste", {{"method", "credit"}, {"amount", "10001"}, {"idempotency_key", "b1"}}, 422},
      {"avoir d'un autre client",
       {{"method", "credit_note"}, {"amount", "100"}, {"idempotency_key", "b2"}, {"external_reference", other_note_id}},
       422},
      {"avoir au-delà de son solde",
       {{"method", "credit_note"}, {"amount", "3001"}, {"idempotency_key", "b3"}, {"external_reference", note_id}},
       422},
  };
  for (const auto& c : with) {
    auto a = s.post(kSales + sale + "/payments", c.body);
    EXPECT_EQ(a.status, c.status) << c.name << " " << a.body.dump();
  }
  EXPECT_EQ(money_side(sale_of(s, sale)), with_customer);
  // The refused attempts took nothing from the note. The comparison is exact, so it also shows
  // that the other customer's note is not listed.
  EXPECT_EQ(s.get("/api/v1/pos/customers/" + customer_id + "/credit-notes").body,
            json::parse(R"([{"id":")" + note_id + R"(","credit_note_number":"AV-1","balance":"3000.00"}])"));

  // The accepted forms: the credit note is lowered, credit goes on the customer's account.
  auto by_note = s.post(
      kSales + sale + "/payments",
      {{"method", "credit_note"}, {"amount", "3000"}, {"idempotency_key", "c1"}, {"external_reference", note_id}});
  ASSERT_EQ(by_note.status, 200) << by_note.body.dump();
  // The reference is the id of the credit note, not its printed number.
  EXPECT_EQ(by_note.body["payments"][0]["external_reference"], note_id);
  // A credit note with nothing left drops out of the customer's list.
  EXPECT_EQ(s.get("/api/v1/pos/customers/" + customer_id + "/credit-notes").body, json::array());
  // 10 000 less the 3 000 from the note leaves exactly 7 000 for credit.
  ASSERT_EQ(s.pay(sale, "credit", "7000", "c2").status, 200);
  // The name is percent-encoded UTF-8, so this also covers a search with an accented letter.
  auto customers = s.get("/api/v1/customers?search=A%C3%AFssatou");
  ASSERT_EQ(customers.body.size(), 1u);
  EXPECT_EQ(customers.body[0]["credit_balance"], "7000.00");
  // Nothing left to pay: even cash is refused.
  EXPECT_EQ(s.pay(sale, "cash", "100", "c3").status, 422);
  // The delivery field may be left out: an empty object is enough to check out.
  auto paid = s.post(kSales + sale + "/checkout", json::object());
  ASSERT_EQ(paid.status, 200);
  // The same request now fails with 409 and not 422, because the sale is paid and its state is
  // judged before the amount.
  EXPECT_EQ(s.pay(sale, "cash", "100", "c4").status, 409);
  // Neither credit nor a credit note reaches a treasury account.
  EXPECT_EQ(s.balance_of("cash"), "0.00");
}

// Compares the two moments at which goods leave the stock: "later" leaves it alone until each
// hand-over, "now" takes everything at checkout. The stock figures run on from one sale to the
// next, so the order of the steps matters.
TEST(PosHttp, CheckoutNowOrLaterAndHandOver) {
  PosShop s;
  // Refusals first: no lines, money still due.
  const auto empty = s.new_sale();
  EXPECT_EQ(s.post(kSales + empty + "/checkout", {{"delivery", "now"}}).status, 422);
  const auto sale = s.new_sale();
  // The quantity counts cartons, not bottles. The packaging sets both the price, 11 000 a carton,
  // and the 12 stock units that each carton takes out.
  s.post(kSales + sale + "/items", {{"variant_id", s.water}, {"quantity", 2}, {"packaging_id", s.carton}});
  s.add(sale, s.soap, 3);
  // A free line has no article behind it. The spaces around its label are trimmed, and the expense
  // fields may be sent as null.
  auto misc = s.post(kSales + sale + "/misc-items", {{"label", " Transport "},
                                                     {"quantity", "1"},
                                                     {"unit_price", "5000"},
                                                     {"expense_category_id", nullptr},
                                                     {"expense_amount", nullptr},
                                                     {"expense_account_id", nullptr},
                                                     {"expense_note", nullptr}});
  ASSERT_EQ(misc.status, 200) << misc.body.dump();
  EXPECT_EQ(misc.body["items"][2]["label"], "Transport");
  EXPECT_EQ(misc.body["items"][2]["is_misc"], true);
  // 22 000 + 7 500 + 5 000.
  EXPECT_EQ(misc.body["total_amount"], "34500.00");  // 2 cartons at 11 000, 3 soaps, transport
  // Putting off the delivery does not put off the payment: the money still due refuses this
  // checkout too.
  EXPECT_EQ(s.post(kSales + sale + "/checkout", {{"delivery", "later"}}).status, 422);
  ASSERT_EQ(s.pay(sale, "cash", "34500", "h1").status, 200);
  // Sent once the sale is fully paid, so the unknown word is the only reason to refuse. The
  // refusal leaves the sale open, and the checkout below succeeds.
  EXPECT_EQ(s.post(kSales + sale + "/checkout", {{"delivery", "demain"}}).status, 400);

  auto paid = s.post(kSales + sale + "/checkout", {{"delivery", "later"}});
  ASSERT_EQ(paid.status, 200) << paid.body.dump();
  EXPECT_EQ(paid.body["stock_mode"], "on_delivery");
  EXPECT_EQ(paid.body["fully_delivered"], false);
  EXPECT_EQ(s.stock_of(s.water), "100");
  EXPECT_EQ(s.stock_of(s.soap), "50");
  const std::string cartons = paid.body["items"][0]["id"], soaps = paid.body["items"][1]["id"];
  EXPECT_EQ(paid.body["items"][2]["remaining_qty"], 0);  // the transport is no goods to hand over

  // Hand-over quantities are in the unit sold: 3 cartons are asked for and 2 were bought.
  auto too_much = s.post(kSales + sale + "/handover", {{"lines", {{{"sale_item_id", cartons}, {"quantity", "3"}}}}});
  EXPECT_EQ(too_much.status, 422);
  auto part = s.post(
      kSales + sale + "/handover",
      {{"lines", {{{"sale_item_id", cartons}, {"quantity", "1"}}, {{"sale_item_id", soaps}, {"quantity", "3"}}}}});
  ASSERT_EQ(part.status, 200) << part.body.dump();
  EXPECT_EQ(s.stock_of(s.water), "88");  // one carton of 12
  EXPECT_EQ(s.stock_of(s.soap), "47");
  EXPECT_EQ(part.body["items"][0]["delivered_qty"], 1);
  EXPECT_EQ(part.body["items"][0]["remaining_qty"], 1);
  // The 6 are 2 cartons, 3 soaps and 1 transport, and the transport counts as done from the start.
  // 1 + 3 + 1 is 5 of 6, and 83.3 is cut to 83.
  EXPECT_EQ(part.body["delivery_pct"], 83);  // 5 of 6 units counted per line
  EXPECT_EQ(part.body["fully_delivered"], false);
  auto rest = s.post(kSales + sale + "/handover", {{"lines", {{{"sale_item_id", cartons}, {"quantity", "1"}}}}});
  ASSERT_EQ(rest.status, 200);
  EXPECT_EQ(rest.body["fully_delivered"], true);
  EXPECT_EQ(rest.body["delivery_pct"], 100);
  EXPECT_EQ(s.stock_of(s.water), "76");
  // Both cartons are gone, so one more is refused and the stock stays at 76.
  EXPECT_EQ(s.post(kSales + sale + "/handover", {{"lines", {{{"sale_item_id", cartons}, {"quantity", "1"}}}}}).status,
            422);

  // "now": every variant line leaves the stock at once, in stock units.
  const auto now = s.new_sale();
  s.post(kSales + now + "/items", {{"variant_id", s.water}, {"quantity", 1}, {"packaging_id", s.carton}});
  ASSERT_EQ(s.pay(now, "card", "11000", "h2").status, 200);
  ASSERT_EQ(s.post(kSales + now + "/checkout", {{"delivery", "now"}}).status, 200);
  // 76 - 12 bottles, for one carton.
  EXPECT_EQ(s.stock_of(s.water), "64");
}

// The soap's catalogue price is 2 500 and its floor lies between the two prices used here: 1 500
// needs a manager's PIN, 2 200 does not. The cashier and the manager work on the same sale, so a
// difference in the answer comes from who asks and not from the sale.
TEST(PosHttp, FloorPricesAndWhoMayChangeThem) {
  PosShop s;
  auto cashier = s.p.user("cashier", "620100001", "1111");
  auto manager = s.p.user("manager", "620100002", "4321");
  const auto sale = s.new_sale(cashier.access);
  s.add(sale, s.soap, 1, cashier.access);
  const json under = {{"variant_id", s.soap}, {"quantity", 1}, {"packaging_id", nullptr}, {"negotiated_price", "1500"}};
  const json above = {{"variant_id", s.soap},
                      {"quantity", 1},
                      {"packaging_id", nullptr},
                      {"negotiated_price", "2200"},
                      {"reason", "client fidèle"}};

  // The cashier is refused even at 2 200, so that case turns on the right to negotiate and not on
  // the floor. "1111" is the real PIN of a user, but of a cashier, so it approves nothing. Two of
  // these cases are wrong PINs from the manager's account, which also sends the approval further
  // down: adding more would bring it closer to the limit of five that the next test checks.
  struct Case {
    const char* name;
    std::string who;
    json body;
    int status;
  } cases[] = {
      {"caissier sans le droit", cashier.access, above, 403},
      {"gérant sous le plancher sans PIN", manager.access, under, 403},
      {"PIN faux", manager.access, with(under, "manager_pin", "9999"), 403},
      {"PIN d'un caissier", manager.access, with(under, "manager_pin", "1111"), 403},
      {"prix illisible", manager.access, with(under, "negotiated_price", "12,5"), 400},
  };
  const auto before = money_side(sale_of(s, sale));
  for (const auto& c : cases) {
    auto a = s.post(kSales + sale + "/items", c.body, c.who);
    EXPECT_EQ(a.status, c.status) << c.name << " " << a.body.dump();
    EXPECT_FALSE(a.message().empty()) << c.name;
  }
  EXPECT_EQ(money_side(sale_of(s, sale)), before);
  // Discounts are a separate right that a cashier lacks, however small the amount.
  EXPECT_EQ(s.patch(kSales + sale + "/discount", {{"amount", "100"}}, cashier.access).status, 403);

  auto negotiated = s.post(kSales + sale + "/items", above, manager.access);
  ASSERT_EQ(negotiated.status, 200) << negotiated.body.dump();
  ASSERT_EQ(negotiated.body["items"].size(), 2u);  // never merged into the catalogue-priced line
  EXPECT_EQ(negotiated.body["items"][1]["unit_price"], "2200.00");
  // The catalogue price is kept beside the negotiated one, so the line shows what was given away.
  EXPECT_EQ(negotiated.body["items"][1]["unit_display_price"], "2500.00");
  auto approved = s.post(kSales + sale + "/items", with(under, "manager_pin", "4321"), manager.access);
  ASSERT_EQ(approved.status, 200) << approved.body.dump();
  ASSERT_EQ(approved.body["items"].size(), 3u);
  // Three soaps on three lines: 2 500 + 2 200 + 1 500.
  EXPECT_EQ(approved.body["total_amount"], "6200.00");
  // The approved line keeps its price when its quantity changes, and goes without any PIN.
  const std::string low = approved.body["items"][2]["id"];
  // Sent by the cashier without a PIN: the approval belongs to the line, and a new quantity does
  // not ask for it again.
  auto two = s.patch(kSales + sale + "/items/" + low, {{"quantity", 2}}, cashier.access);
  ASSERT_EQ(two.status, 200) << two.body.dump();
  EXPECT_EQ(two.body["items"][2]["line_total"], "3000.00");
  EXPECT_EQ(s.del(kSales + sale + "/items/" + low, cashier.access).status, 200);

  // Quantities: above 0, three decimals at most, whole for an article counted by the piece.
  const std::string line = approved.body["items"][0]["id"];
  for (const json& q : {json(0), json(-1), json(1.5), json("1.5"), json(0.0001), json("abc"), json(nullptr)}) {
    auto a = s.patch(kSales + sale + "/items/" + line, {{"quantity", q}}, cashier.access);
    EXPECT_EQ(a.status, 400) << q.dump() << " " << a.body.dump();
  }
  const auto rice_sale = s.new_sale(cashier.access);
  auto rice = s.add(rice_sale, s.rice, 1.25, cashier.access);
  EXPECT_EQ(rice["items"][0]["line_total"], "15625.00");
  auto finer = s.patch(kSales + rice_sale + "/items/" + rice["items"][0]["id"].get<std::string>(),
                       {{"quantity", "0.125"}}, cashier.access);
  ASSERT_EQ(finer.status, 200) << finer.body.dump();
  // Sent as text and answered as a number. 0.125 has an exact binary form, so comparing it with ==
  // is sound.
  EXPECT_EQ(finer.body["items"][0]["quantity"], 0.125);
  EXPECT_EQ(finer.body["total_amount"], "1562.50");

  // The manager may give a discount, but not above what the lines come to.
  EXPECT_EQ(s.patch(kSales + rice_sale + "/discount", {{"amount", "1562.51"}}, manager.access).status, 400);
  EXPECT_EQ(s.patch(kSales + rice_sale + "/discount", {{"amount", "62.50"}}, manager.access).body["total_amount"],
            "1500.00");
}

// Uses up the five wrong PINs allowed to one manager, then looks at what is blocked and what is
// not. The second manager shows that the count belongs to the account that sends the request.
TEST(PosHttp, WrongManagerPinsAreLimitedPerAccount) {
  PosShop s;
  auto manager = s.p.user("manager", "620100021", "4321");
  auto other = s.p.user("manager", "620100022", "8765");
  const auto sale = s.new_sale(manager.access);
  s.add(sale, s.soap, 1, manager.access);
  const json under = {{"variant_id", s.soap}, {"quantity", 1}, {"packaging_id", nullptr}, {"negotiated_price", "1500"}};
  // All five must still answer 403. The limit only shows on the sixth request, which carries the
  // right PIN.
  for (int i = 0; i < 5; ++i) {
    auto a = s.post(kSales + sale + "/items", with(under, "manager_pin", "9999"), manager.access);
    EXPECT_EQ(a.status, 403) << i << " " << a.body.dump();
  }
  // Past the limit even the right PIN is refused for this account, before anything is checked.
  auto blocked = s.post(kSales + sale + "/items", with(under, "manager_pin", "4321"), manager.access);
  EXPECT_EQ(blocked.status, 429) << blocked.body.dump();
  EXPECT_EQ(blocked.message(), "Trop de PIN gérant erronés : réessayez dans quelques minutes.");
  EXPECT_EQ(sale_of(s, sale)["items"].size(), 1u);
  // Another account is not held back by them, and a price above the floor needs no PIN at all.
  auto approved = s.post(kSales + sale + "/items", with(under, "manager_pin", "4321"), other.access);
  ASSERT_EQ(approved.status, 200) << approved.body.dump();
  EXPECT_EQ(approved.body["items"].size(), 2u);
  // The blocked account is accepted here because 2 300 is above the floor, so the limit on PINs
  // does not come into play.
  auto above = s.post(kSales + sale + "/items", with(under, "negotiated_price", "2300"), manager.access);
  EXPECT_EQ(above.status, 200) << above.body.dump();
}

// The route that creates customers exists only when the server is started with its flag. The first
// block runs a server without it, and its scope ends before the shop with the flag is built.
TEST(PosHttp, TestControlMakesCustomersOnlyWithItsFlag) {
  {
    // Even an admin gets 404 and not 403, so without the flag the route looks as if it did not
    // exist.
    zelko::test::Provisioned plain;
    EXPECT_EQ(plain.api().post("/api/v1/test/customers", {{"full_name", "Kadiatou Sow"}}, plain.admin().access).status,
              404);
  }
  PosShop s(std::map<std::string, std::string>{{"ZELKO_TEST_CONTROLS", "1"}});
  // Each body has one thing wrong: a blank name, an unknown type, a negative rate, negative
  // points. The last three carry a valid name, so the refusal cannot come from it.
  for (const json& bad :
       {json{{"full_name", " "}}, json{{"full_name", "A"}, {"customer_type", "vip"}},
        json{{"full_name", "A"}, {"discount_rate", "-1"}}, json{{"full_name", "A"}, {"loyalty_points", -3}}}) {
    EXPECT_EQ(s.post("/api/v1/test/customers", bad).status, 400) << bad.dump();
  }
  auto pro = s.post("/api/v1/test/customers", {{"full_name", "Boutique Sow"},
                                               {"phone", "620 11 22 33"},
                                               {"customer_type", "b2b"},
                                               {"discount_rate", "5"},
                                               {"loyalty_points", 12}});
  ASSERT_EQ(pro.status, 201) << pro.body.dump();
  EXPECT_EQ(pro.body["loyalty_points"], 12);
  // The phone was given with spaces and is searched without them, so the two spellings have to
  // match.
  auto found = s.get("/api/v1/customers?search=620112233");
  ASSERT_EQ(found.body.size(), 1u) << found.body.dump();
  EXPECT_EQ(found.body[0]["id"], pro.body["id"]);
  const auto sale = s.new_sale();
  s.add(sale, s.water, 10);
  auto attached = s.patch(kSales + sale + "/customer", {{"customer_id", pro.body["id"]}});
  ASSERT_EQ(attached.status, 200) << attached.body.dump();
  EXPECT_EQ(attached.body["pricing_mode"], "wholesale");
  EXPECT_EQ(attached.body["discount_amount"], "450.00");  // 5 % of 10 bottles at the wholesale 900
}

// Attaching a customer prices the lines already on the sale again, and changing the customer
// undoes it. The same sale is then paid, so the points earned depend on the retail price having
// come back.
TEST(PosHttp, CustomerPricesLoyaltyAndCancel) {
  PosShop s;
  std::string pro, walk_in;
  s.p.seed([&](zelko::db::Connection& db) {
    // The rate is stored in hundredths of a percent: 500 is 5 %, and 9 000 × 500 / 10 000 gives
    // 450.
    zelko::db::Statement(db,
                         "INSERT INTO customers (full_name, phone, customer_type, discount_rate, created_at)"
                         " VALUES ('Boutique Kaloum', '620000010', 'b2b', 500, 'x')")
        .run();
    pro = std::to_string(db.last_insert_id());
    zelko::db::Statement(db,
                         "INSERT INTO customers (full_name, phone, loyalty_points, created_at)"
                         " VALUES ('Fatou Camara', '620000011', 7, 'x')")
        .run();
    walk_in = std::to_string(db.last_insert_id());
  });
  s.token = s.p.admin().access;
  const auto sale = s.new_sale();
  s.add(sale, s.water, 10);
  auto as_pro = s.patch(kSales + sale + "/customer", {{"customer_id", pro}});
  ASSERT_EQ(as_pro.status, 200) << as_pro.body.dump();
  EXPECT_EQ(as_pro.body["pricing_mode"], "wholesale");
  EXPECT_EQ(as_pro.body["items"][0]["unit_price"], "900.00");
  EXPECT_EQ(as_pro.body["discount_amount"], "450.00");  // 5 % of 9 000
  EXPECT_EQ(as_pro.body["total_amount"], "8550.00");
  // Both effects of the business customer must go, the wholesale price and the automatic discount.
  // A discount left behind would make the payment of 10 000 below more than is due.
  auto back = s.patch(kSales + sale + "/customer", {{"customer_id", walk_in}});
  EXPECT_EQ(back.body["pricing_mode"], "retail");
  EXPECT_EQ(back.body["items"][0]["unit_price"], "1000.00");
  EXPECT_EQ(back.body["discount_amount"], "0.00");
  EXPECT_EQ(back.body["customer_name"], "Fatou Camara");
  EXPECT_EQ(back.body["customer_loyalty_points"], 7);
  // An unknown customer must leave the present one attached; the points counted after checkout
  // depend on it.
  EXPECT_EQ(s.patch(kSales + sale + "/customer", {{"customer_id", "999"}}).status, 404);

  ASSERT_EQ(s.pay(sale, "cash", "10000", "l1").status, 200);
  // Money was taken: the sale cannot be cancelled.
  auto refused = s.post(kSales + sale + "/cancel", json::object());
  EXPECT_EQ(refused.status, 409);
  // Only one word of the message is checked, enough to show that it names the payments as the
  // reason.
  EXPECT_NE(refused.message().find("paiements"), std::string::npos);
  // The sale is paid in full, yet its status moves to paid only at checkout.
  EXPECT_EQ(sale_of(s, sale)["status"], "awaiting_payment");
  auto paid = s.post(kSales + sale + "/checkout", {{"delivery", "now"}});
  EXPECT_EQ(paid.body["customer_loyalty_points"], 17);  // 7 + one point per 1 000 GNF

  const auto open = s.new_sale();
  s.add(open, s.soap, 1);
  auto cancelled = s.post(kSales + open + "/cancel", json::object());
  ASSERT_EQ(cancelled.status, 200);
  EXPECT_EQ(sale_of(s, open)["status"], "cancelled");
  EXPECT_EQ(s.post(kSales + open + "/items", {{"variant_id", s.soap}, {"quantity", 1}}).status, 409);
  EXPECT_EQ(s.pay(open, "cash", "100", "l2").status, 409);
  // The cancelled sale held one soap. Stock leaves at checkout or hand-over, so there was nothing
  // to put back.
  EXPECT_EQ(s.stock_of(s.soap), "50");

  auto listed = s.get("/api/v1/pos/sales?limit=200&status=paid&store_id=" + s.store);
  ASSERT_EQ(listed.status, 200);
  // The cancelled sale belongs to the same store, so only the status filter keeps it out.
  ASSERT_EQ(listed.body.size(), 1u);
  EXPECT_EQ(listed.body[0]["id"], sale);
  EXPECT_EQ(s.get("/api/v1/pos/sales?date_from=hier").status, 400);
  // An id that is not a number is simply a sale that does not exist, whereas an unreadable filter
  // value is a bad request.
  EXPECT_EQ(s.get(kSales + "abc").status, 404);
}

TEST(PosHttp, ReceiptAndInvoice) {
  PosShop s;
  const auto sale = s.new_sale();
  s.add(sale, s.water, 2);
  s.add(sale, s.soap, 1);
  // There is no invoice before the sale is paid.
  EXPECT_EQ(s.get(kSales + sale + "/invoice.pdf").status, 409);
  // The total is 2 × 1 000 + 2 500 = 4 500, so 5 000 in cash gives the 500 of change that the
  // receipt must mention.
  ASSERT_EQ(s.pay(sale, "cash", "5000", "r1").status, 200);
  ASSERT_EQ(s.post(kSales + sale + "/checkout", {{"delivery", "now"}}).status, 200);

  auto r = s.get(kSales + sale + "/receipt");
  ASSERT_EQ(r.status, 200);
  const auto& data = r.body["data"];
  for (const char* list : {"info", "items", "totals", "footer"}) EXPECT_TRUE(data[list].is_array()) << list;
  EXPECT_EQ(data["items"][0]["label"], "Eau minérale 1,5 L");
  // The receipt holds text ready to print: the quantity is a string here, while the sale itself
  // answers a number, and amounts carry their grouping and currency.
  EXPECT_EQ(data["items"][0]["quantity"], "2");
  EXPECT_EQ(data["items"][0]["line_total"], "2 000 GNF");
  EXPECT_EQ(data["info"][0]["value"], "1-000001");
  const std::string text = r.body["text"];
  EXPECT_NE(text.find("Total :"), std::string::npos);
  EXPECT_NE(text.find("4 500 GNF"), std::string::npos);
  EXPECT_NE(text.find("Monnaie rendue"), std::string::npos);
  EXPECT_NE(text.find("500 GNF"), std::string::npos);

  // A plain client is used because the answer is a PDF and not JSON, and because the content type
  // has to be read.
  httplib::Client raw("127.0.0.1", s.p.server().port());
  auto pdf = raw.Get((kSales + sale + "/invoice.pdf").c_str(), {{"Authorization", "Bearer " + s.token}});
  // The result is empty when the request itself fails, so it is checked before it is dereferenced.
  ASSERT_TRUE(pdf);
  EXPECT_EQ(pdf->status, 200);
  EXPECT_EQ(pdf->get_header_value("Content-Type"), "application/pdf");
  // Searching backwards from position 0 can only match at the very start, so this is a test for
  // the PDF signature as a prefix.
  ASSERT_EQ(pdf->body.rfind("%PDF", 0), 0u);
  const auto file = s.p.home() / "facture.pdf";
  // The stream is a temporary: it is flushed and closed at the end of this statement, before the
  // command below reads the file. Binary mode keeps the bytes unchanged.
  std::ofstream(file, std::ios::binary) << pdf->body;
  std::string words;
  // Needs pdftotext on the machine that runs the tests. Without it nothing is read, words stays
  // empty, and the expectations below fail rather than being skipped.
  if (FILE* f = popen(("pdftotext -layout " + file.string() + " -").c_str(), "r")) {
    char buf[4096];
    while (auto n = fread(buf, 1, sizeof buf, f)) words.append(buf, n);
    pclose(f);
  }
  for (const char* expected : {"FACTURE", "1-000001", "Désignation", "Eau minérale 1,5 L", "Savon", "4 500 GNF"})
    EXPECT_NE(words.find(expected), std::string::npos) << expected << "\n" << words;
  // The same paid sale without a token: the invoice is not public.
  EXPECT_EQ(raw.Get((kSales + sale + "/invoice.pdf").c_str())->status, 401);
}

// Goes through a plain client to send an Origin header and bodies that the JSON helpers could not
// build. Each refusal must carry the expected status, a message and the CORS header; without that
// header a browser would hide the error from the page.
TEST(PosHttp, RefusalsCarryCorsAndNeverA500) {
  PosShop s;
  const auto sale = s.new_sale();
  httplib::Client raw("127.0.0.1", s.p.server().port());
  const httplib::Headers headers = {{"Authorization", "Bearer " + s.token}, {"Origin", "zelko://app"}};
  // The cases share one sale and their order is safe only because the line requests fail: the
  // checkout case expects 422 from a sale that is still empty. Bodies are raw text, so the first
  // one can be cut off in the middle.
  struct Case {
    const char* name;
    std::string path, body;
    int status;
  } cases[] = {
      {"JSON cassé", kSales + sale + "/payments", "{", 400},
      {"quantité texte", kSales + sale + "/items", R"({"variant_id":")" + s.water + R"(","quantity":"beaucoup"})", 400},
      {"article inconnu", kSales + sale + "/items", R"({"variant_id":"99999","quantity":1})", 404},
      {"identifiant de vente fou", kSales + "1e9999/items", R"({"variant_id":"1","quantity":1})", 404},
      {"encaissement sans article", kSales + sale + "/checkout", R"({"delivery":"now"})", 422},
      {"session sans fond", "/api/v1/pos/cash-sessions", R"({"store_id":")" + s.store + R"("})", 400},
      {"magasin inconnu", "/api/v1/pos/sales", R"({"store_id":"999","channel":"pos_cashier"})", 404},
      {"canal inconnu", "/api/v1/pos/sales", R"({"store_id":")" + s.store + R"(","channel":"tiktok"})", 400},
  };
  for (const auto& c : cases) {
    auto a = raw.Post(c.path.c_str(), headers, c.body, "application/json");
    ASSERT_TRUE(a) << c.name;
    EXPECT_EQ(a->status, c.status) << c.name << " " << a->body;
    // The caller's own origin is sent back on refusals too, not only on successful answers.
    EXPECT_EQ(a->get_header_value("Access-Control-Allow-Origin"), "zelko://app") << c.name;
    EXPECT_FALSE(json::parse(a->body, nullptr, false).value("message", "").empty()) << c.name;
  }
  auto cashier = s.p.user("cashier", "620200001");
  // A refusal for lack of rights is tested apart from the loop because it needs another token, and
  // so its own headers.
  auto forbidden = raw.Patch((kSales + sale + "/discount").c_str(),
                             {{"Authorization", "Bearer " + cashier.access}, {"Origin", "zelko://app"}},
                             R"({"amount":"10"})", "application/json");
  ASSERT_TRUE(forbidden);
  EXPECT_EQ(forbidden->status, 403);
  EXPECT_EQ(forbidden->get_header_value("Access-Control-Allow-Origin"), "zelko://app");
}
