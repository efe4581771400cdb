// Customer orders on the real server: creation and its refusals, deliveries through the stock ledger,
// the three ways of invoicing, payments, refunds and repayments through the customers' ledger.

#include "support/pos_shop.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace zelko::test {
namespace {

using nlohmann::json;

// Drives the distribution order endpoints over HTTP and checks the answers, then reads stock,
// account balances, invoices and bonuses back through other endpoints, so a wrong side effect
// shows even when the answer looks right. Each test builds its own Depot, whose helpers create
// customers, employees and orders and move them on through quote, confirmation, delivery,
// invoicing and payment. State lives in the server, so the steps within a test depend on their
// order: an order is confirmed before it is delivered, and later figures build on the earlier
// movements. Amounts are compared as exact text with two decimals.
const std::string kOrders = "/api/v1/distribution/orders";

// Takes the whole 2xx range by integer division: 200 and 201 both give 2, while 409 gives 4. It
// suits setup calls whose exact code doesn't matter to the test.
void must_ok(const Answer& a) { PosShop::must(a.status / 100 == 2, "appel", a); }

// The tests count on a fresh shop: 100 bottles and 50 soaps in stock, no order, an empty cash
// account. Sharing one Depot between tests would break these absolute figures.
struct Depot : PosShop {
  Depot() : PosShop(std::map<std::string, std::string>{{"ZELKO_TEST_CONTROLS", "1"}}) {}

  // The extra fields are merged last, so they add to the defaults or replace them. The type is b2b
  // by default, and the id must come back as a JSON string, or the conversion on return throws.
  std::string customer(const std::string& name, const std::string& phone, json extra = json::object()) {
    json body = {{"full_name", name}, {"phone", phone}, {"customer_type", "b2b"}};
    body.update(extra);
    auto a = post("/api/v1/customers", body);
    must(a.status == 201, "client", a);
    return a.body["id"];
  }
  std::string employee(const std::string& name) {
    auto a = post("/api/v1/payroll/employees", {{"name", name}});
    must(a.status == 201, "employé", a);
    return a.body["id"];
  }
  void settings(const json& body) {
    auto a = patch("/api/v1/tenant/profile", body);
    must(a.status == 200, "profil", a);
  }
  // Builds a cash order for the shop's own store. Because extra is merged last, a test can
  // override a default, as with an on_credit of true or a store_id of 999, without writing the
  // whole body again.
  json order_body(const std::string& customer_id, json lines, json extra = json::object()) {
    json b = {{"customer_id", customer_id}, {"store_id", store}, {"on_credit", false}, {"lines", lines}};
    b.update(extra);
    return b;
  }
  // Fails on anything but 201, so it serves orders that are meant to succeed. Tests of refusals
  // post to kOrders themselves to keep the answer.
  json create(const json& body) {
    auto a = post(kOrders, body);
    must(a.status == 201, "commande", a);
    return a.body;
  }
  json order(const std::string& id) { return get(kOrders + "/" + id).body; }
  // Returns the answer unchecked, unlike create, because the tests use it for refused deliveries
  // as well as accepted ones. The extra fields carry the employee who earns the bonus.
  Answer deliver(const std::string& id, json lines, json extra = json::object()) {
    json b = {{"lines", lines}};
    b.update(extra);
    return post(kOrders + "/" + id + "/deliver", b);
  }
  // Gives the id that a delivery line must name. Items are taken in the order the lines were
  // posted, and k must be within the list: operator[] on a const json array does not check its
  // range.
  std::string item(const json& order, std::size_t k) { return order["items"][k]["id"]; }
  json settlement(const std::string& id) { return get(kOrders + "/" + id + "/settlement").body; }
  json invoices(const std::string& id) { return get(kOrders + "/" + id + "/invoices").body; }
  // A positive balance is what the customer owes, a negative one is credit in their favour:
  // 50000.00 after a credit invoice of 50 000, -6000.00 after a refund of 6 000 left on the
  // account.
  std::string balance(const std::string& customer_id) {
    return get("/api/v1/customers/" + customer_id).body["credit_balance"];
  }
  int order_count() { return static_cast<int>(get(kOrders).body.size()); }
  // Fetches a PDF with a client of its own, since the raw bytes are needed rather than a JSON
  // body, and turns it into text that the tests can search. A failed request gives "status N",
  // with 0 when no response came at all, so the search that follows fails and can print the
  // reason.
  std::string pdf_text(const std::string& path) {
    httplib::Client raw("127.0.0.1", p.server().port());
    auto r = raw.Get(path.c_str(), {{"Authorization", "Bearer " + token}});
    if (!r || r->status != 200) return "status " + std::to_string(r ? r->status : 0);
    const auto file = p.home() / "doc.pdf";
    // The stream is a temporary, closed at the end of this statement. The file is thus fully
    // written before pdftotext opens it; a named stream still open here could leave its last bytes
    // in the buffer.
    std::ofstream(file, std::ios::binary) << r->body;
    std::string words;
    // The final dash sends the text to standard output, which the pipe reads. If the converter
    // can't run, the pipe yields nothing and the result is an empty string, so any search in it
    // fails.
    if (FILE* f = popen(("pdftotext -layout " + file.string() + " -").c_str(), "r")) {
      char buf[4096];
      while (auto n = fread(buf, 1, sizeof buf, f)) words.append(buf, n);
      pclose(f);
    }
    return words;
  }
};

// Posts the same lines and discount to the preview and then to the creation, and compares the two
// results. The order count read in between proves that the preview stored nothing.
TEST(DistributionOrders, PreviewIsTheCreationsComputation) {
  Depot s;
  const auto c = s.customer("Boutique Kaba", "+224620100001");
  // 30 bottles counted in base units, priced by the carton of 12 (11 000 the carton), and 4 soaps
  // at a typed price; 10 % off spread into both lines.
  const json lines = {{{"variant_id", s.water}, {"quantity", 30}, {"packaging_id", s.carton}},
                      {{"variant_id", s.soap}, {"quantity", 4}, {"unit_price", "2000"}}};
  const json discount = {{"type", "percent"}, {"value", "10"}};
  auto preview = s.post(kOrders + "/preview", {{"lines", lines}, {"discount", discount}});
  // An ASSERT, because the lines below read into the body: after a refusal they would only add
  // confusing failures.
  ASSERT_EQ(preview.status, 200) << preview.body.dump();
  EXPECT_EQ(preview.body["subtotal"], "35500.00");  // 27 500 + 8 000
  EXPECT_EQ(preview.body["discount_amount"], "3550.00");
  EXPECT_EQ(preview.body["total_amount"], "31950.00");
  // The 10 % is taken from each line: 27 500 becomes 24 750 and 8 000 becomes 7 200, and the two
  // add up to the 31 950 of the total.
  EXPECT_EQ(preview.body["lines"][0]["line_total"], "24750.00");
  EXPECT_EQ(preview.body["lines"][1]["line_total"], "7200.00");
  EXPECT_EQ(s.order_count(), 0);

  const auto order = s.create(s.order_body(c, lines, {{"discount", discount}}));
  EXPECT_EQ(order["status"], "quote");
  EXPECT_TRUE(order["reference"].get<std::string>().starts_with("CMD-"));
  EXPECT_EQ(order["total_amount"], preview.body["total_amount"]);
  EXPECT_EQ(order["discount_amount"], "3550.00");
  EXPECT_EQ(order["items"][0]["line_total"], "24750.00");
  EXPECT_EQ(order["items"][0]["quantity"], 30);
  EXPECT_EQ(order["items"][0]["packaging_name"], "Carton");
  // 24 750 / 30 = 825: the stored price is per base unit, although the line was priced by the
  // carton.
  EXPECT_EQ(order["items"][0]["unit_price"], "825.00");  // per bottle, discount spread
  EXPECT_EQ(order["items"][0]["available_qty"], 100);
  EXPECT_EQ(order["availability_pct"], 100);

  // With VAT on, it comes on the discounted total, and the preview says so too.
  s.settings({{"vat_enabled", true}, {"vat_rate", "18"}});
  preview = s.post(kOrders + "/preview", {{"lines", lines}, {"discount", discount}});
  // 18 % of the discounted 31 950 is 5 751, and the two make 37 701. Taken on the 35 500 before
  // discount, the tax would be 6 390.
  EXPECT_EQ(preview.body["vat_amount"], "5751.00");
  EXPECT_EQ(preview.body["total_with_vat"], "37701.00");
}

// Runs bodies with one fault each through the creation, then checks that neither an order nor a
// customer was left behind. Access rights come last, with a body that is otherwise valid.
TEST(DistributionOrders, CreationRefusalsWriteNothing) {
  Depot s;
  const auto c = s.customer("Boutique Kaba", "+224620100001");
  // Where this line is passed on its own, json::array makes the list explicit: depending on the
  // compiler, a brace list holding one json value can collapse into that value instead of an array
  // of one.
  const json line = {{"variant_id", s.water}, {"quantity", 2}};
  struct Case {
    json body;
    int status;
    std::string message;
  };
  // A quantity that can't be read, here one with four decimals, gives 400; values that are
  // readable but not acceptable give 422. The discount of 1 801 is just meant to exceed the
  // subtotal of two bottles at their list price.
  const std::vector<Case> cases = {
      {s.order_body(c, json::array()), 422, "Ajoutez au moins un article à la commande."},
      {s.order_body(c, {{{"variant_id", "999"}, {"quantity", 1}}}), 422, "Article introuvable ou inactif."},
      {s.order_body(c, {{{"variant_id", s.water}, {"quantity", 0}}}), 422, "La quantité doit être supérieure à 0."},
      {s.order_body(c, {{{"variant_id", s.water}, {"quantity", "1.2345"}}}), 400,
       "Quantité invalide : un nombre avec 3 décimales au plus est attendu."},
      {s.order_body(c, {{{"variant_id", s.water}, {"quantity", 1}, {"unit_price", "-5"}}}), 422,
       "Le prix ne peut pas être négatif."},
      {s.order_body(c, {{{"variant_id", s.soap}, {"quantity", 1}, {"packaging_id", s.carton}}}), 422,
       "Conditionnement inconnu pour cet article."},
      {s.order_body("999", json::array({line})), 422, "Client introuvable."},
      {s.order_body(c, json::array({line}), {{"store_id", "999"}}), 422, "Dépôt introuvable ou inactif."},
      {s.order_body(c, json::array({line}), {{"discount", {{"type", "percent"}, {"value", "101"}}}}), 422,
       "Une remise en pourcentage ne dépasse pas 100 %."},
      {s.order_body(c, json::array({line}), {{"discount", {{"type", "amount"}, {"value", "1801"}}}}), 422,
       "La remise dépasse le sous-total de la commande."},
      {{{"store_id", s.store}, {"new_customer", {{"full_name", " "}, {"phone", "620"}}}, {"lines", {line}}},
       422,
       "Le nom de la boutique est obligatoire."},
  };
  for (const auto& c2 : cases) {
    auto a = s.post(kOrders, c2.body);
    EXPECT_EQ(a.status, c2.status) << c2.body.dump() << " " << a.body.dump();
    EXPECT_EQ(a.message(), c2.message) << c2.body.dump();
  }
  EXPECT_EQ(s.order_count(), 0);
  // The last case asks for a new customer with a blank name along with the order. A count of one
  // shows that it was not created: the customer made at the start is still alone.
  EXPECT_EQ(s.get("/api/v1/customers").body.size(), 1u);

  // A cashier may not take orders, and an agent only on a tournée of their own.
  const auto cashier = s.p.user("cashier", "+224620100010");
  EXPECT_EQ(s.post(kOrders, s.order_body(c, json::array({line})), cashier.access).status, 403);
  const auto agent = s.p.user("agent", "+224620100011");
  auto a = s.post(kOrders, s.order_body(c, json::array({line})), agent.access);
  EXPECT_EQ(a.status, 403);
  EXPECT_EQ(a.message(), "Vous ne pouvez vendre que sur votre tournée en cours.");
  // The cashier is refused the reading of the list too, not just the creation.
  EXPECT_EQ(s.get(kOrders, cashier.access).status, 403);
}

// Follows a cash order of 16 000 through two deliveries under the default invoicing, where each
// note issues its own invoice at once. Stock, invoices and bonuses are checked after each step,
// and the refused calls in between must leave them as they were.
TEST(DistributionOrders, DeliveriesInvoicedOneByOneWithTheirBonus) {
  Depot s;
  const auto fatou = s.employee("Fatou Bangoura");
  // This link to the employee is what later earns the recruiter the multiplied rate.
  const auto c = s.customer("Boutique Kaba", "+224620100001", {{"recruited_by_employee_id", fatou}});
  s.settings({{"distribution_bonus_rate", "50"}, {"distribution_recruiter_multiplier", "2"}});
  const auto id = s.create(s.order_body(c, {{{"variant_id", s.water}, {"quantity", 10}, {"unit_price", "1000"}},
                                            {{"variant_id", s.soap}, {"quantity", 3}, {"unit_price", "2000"}}}))["id"]
                      .get<std::string>();
  // Read while still a quote; its item ids are used for the later deliveries too, as confirming
  // does not change them.
  auto o = s.order(id);

  // Out-of-state and out-of-range deliveries change nothing.
  auto a = s.deliver(id, {{{"item_id", s.item(o, 0)}, {"qty", 1}}});
  // The order is still a quote, and nothing can be delivered before it is confirmed. Confirming is
  // accepted once: the second call gives 409.
  EXPECT_EQ(a.status, 409);
  ASSERT_EQ(s.post(kOrders + "/" + id + "/confirm", json::object()).status, 200);
  EXPECT_EQ(s.post(kOrders + "/" + id + "/confirm", json::object()).status, 409);
  struct Refusal {
    json lines;
    std::string message;
  };
  // The third case names one line twice for 1 + 1 bottles. That would fit within the 10 left, so
  // it is the repetition itself that is refused, not the quantity.
  const std::vector<Refusal> refusals = {
      {{{{"item_id", s.item(o, 0)}, {"qty", 11}}},
       "La quantité livrée de « Eau minérale 1,5 L » dépasse le reste à livrer (10)."},
      {{{{"item_id", s.item(o, 0)}, {"qty", 0}}},
       "La quantité livrée de « Eau minérale 1,5 L » doit être supérieure à 0."},
      {{{{"item_id", s.item(o, 0)}, {"qty", 1}}, {{"item_id", s.item(o, 0)}, {"qty", 1}}},
       "Une ligne ne figure qu'une fois par livraison."},
      {{{{"item_id", "999"}, {"qty", 1}}}, "Ligne inconnue pour cette commande."},
  };
  for (const auto& r : refusals) {
    a = s.deliver(id, r.lines);
    EXPECT_EQ(a.status, 422) << r.lines.dump();
    EXPECT_EQ(a.message(), r.message);
  }
  // Full stock and no invoice after four refusals: a refused delivery must leave neither a
  // movement nor a document.
  EXPECT_EQ(s.stock_of(s.water), "100");
  EXPECT_TRUE(s.invoices(id).empty());

  // A first note with the recruiter: 4 bottles × 50 GNF × 2.
  a = s.deliver(id, {{{"item_id", s.item(o, 0)}, {"qty", 4}}}, {{"employee_id", fatou}});
  ASSERT_EQ(a.status, 201) << a.body.dump();
  EXPECT_EQ(a.body["status"], "partially_delivered");
  EXPECT_EQ(s.stock_of(s.water), "96");
  // Stops the test if the list is empty, because the next line takes its first element.
  ASSERT_EQ(a.body["deliveries"].size(), 1u);
  const auto note = a.body["deliveries"][0];
  EXPECT_TRUE(note["reference"].get<std::string>().starts_with("BL-"));
  EXPECT_EQ(note["total_amount"], "4000.00");
  EXPECT_EQ(note["employee_id"], fatou);
  auto bonuses = s.get("/api/v1/payroll/bonuses").body;
  ASSERT_EQ(bonuses.size(), 1u);
  EXPECT_EQ(bonuses[0]["amount"], "400.00");
  EXPECT_EQ(bonuses[0]["source_type"], "delivery");
  EXPECT_EQ(bonuses[0]["reference"], note["reference"]);
  auto invoices = s.invoices(id);
  ASSERT_EQ(invoices.size(), 1u);
  EXPECT_EQ(invoices[0]["total_amount"], "4000.00");
  EXPECT_EQ(invoices[0]["kind"], "delivery");
  EXPECT_TRUE(invoices[0]["number"].get<std::string>().starts_with("FA-"));

  // The bonus goes once; a second withdrawal is refused and changes nothing.
  const std::string bonus_path = "/api/v1/distribution/deliveries/" + note["id"].get<std::string>() + "/bonus";
  EXPECT_EQ(s.del(bonus_path).status, 200);
  EXPECT_EQ(s.del(bonus_path).status, 409);
  // The withdrawal also keeps the next check simple: the list then holds the second delivery's
  // bonus alone.
  EXPECT_TRUE(s.get("/api/v1/payroll/bonuses").body.empty());

  // Another employee earns the plain rate; the rest of the order is then delivered.
  const auto moussa = s.employee("Moussa Camara");
  a = s.deliver(id, {{{"item_id", s.item(o, 0)}, {"qty", 6}}, {{"item_id", s.item(o, 1)}, {"qty", 3}}},
                {{"employee_id", moussa}});
  ASSERT_EQ(a.status, 201) << a.body.dump();
  EXPECT_EQ(a.body["status"], "delivered");
  bonuses = s.get("/api/v1/payroll/bonuses").body;
  ASSERT_EQ(bonuses.size(), 1u);
  // (6 + 3) units × 50 = 450, without the multiplier of 2, since this employee did not recruit the
  // customer. Units of both articles count alike, whatever their price.
  EXPECT_EQ(bonuses[0]["amount"], "450.00");
  invoices = s.invoices(id);
  ASSERT_EQ(invoices.size(), 2u);
  // 6 × 1 000 + 3 × 2 000 = 12 000. With the 4 000 of the first note this makes the whole order.
  EXPECT_EQ(invoices[1]["total_amount"], "12000.00");
  EXPECT_EQ(s.stock_of(s.soap), "47");
  // A fully delivered order is closed: a further delivery, a cancellation and an adjustment are
  // each refused with 409.
  EXPECT_EQ(s.deliver(id, {{{"item_id", s.item(o, 1)}, {"qty", 1}}}).status, 409);
  EXPECT_EQ(s.post(kOrders + "/" + id + "/cancel", json::object()).status, 409);
  EXPECT_EQ(s.post(kOrders + "/" + id + "/adjust", json::object()).status, 409);
  // Cash order, nothing paid: the invoices are due in full.
  const auto st = s.settlement(id);
  EXPECT_EQ(st["amount_due"], "16000.00");
  EXPECT_EQ(st["status"], "unpaid");
  EXPECT_EQ(st["credit_outstanding"], "0.00");
}

// Takes one cash order through two notes, a single invoice, a payment larger than what is
// invoiced, an adjustment and two refunds. Each step starts from the figures the last one left, so
// the order of the calls matters.
TEST(DistributionOrders, GroupedInvoicePaymentsAdjustmentAndRefunds) {
  Depot s;
  // Must be set before the deliveries: under the default mode each of them would issue its own
  // invoice and leave nothing to group.
  s.settings({{"order_invoicing", "grouped"}});
  const auto c = s.customer("Boutique Kaba", "+224620100001");
  const auto id = s.create(s.order_body(c, {{{"variant_id", s.water}, {"quantity", 3}, {"unit_price", "10000"}}}))["id"]
                      .get<std::string>();
  ASSERT_EQ(s.post(kOrders + "/" + id + "/confirm", json::object()).status, 200);
  auto o = s.order(id);
  EXPECT_EQ(s.post(kOrders + "/" + id + "/invoices", json::object()).message(), "Aucun bon de livraison à facturer.");
  ASSERT_EQ(s.deliver(id, {{{"item_id", s.item(o, 0)}, {"qty", 1}}}).status, 201);
  ASSERT_EQ(s.deliver(id, {{{"item_id", s.item(o, 0)}, {"qty", 1}}}).status, 201);
  o = s.order(id);
  EXPECT_TRUE(o["has_uninvoiced_deliveries"]);
  EXPECT_TRUE(s.invoices(id).empty());
  // One invoice for both notes; each note is invoiced once.
  auto a = s.post(kOrders + "/" + id + "/invoices", json::object());
  ASSERT_EQ(a.status, 201) << a.body.dump();
  EXPECT_EQ(a.body["total_amount"], "20000.00");
  EXPECT_EQ(a.body["payment_status"], "unpaid");
  // Nothing is left to invoice, hence 422. The whole-order invoice below is refused with 409, as
  // the order's deliveries are already invoiced.
  EXPECT_EQ(s.post(kOrders + "/" + id + "/invoices", json::object()).status, 422);
  EXPECT_FALSE(s.order(id)["has_uninvoiced_deliveries"]);
  EXPECT_EQ(s.post(kOrders + "/" + id + "/invoice-upfront", json::object()).status, 409);

  // The whole order paid in cash, once whatever the retries.
  const auto cash = s.accounts["cash"];
  // Sent twice unchanged, it answers 201 both times but counts once: one payment in the list and
  // 30 000 in the account. The same key with another amount is a conflict, not a retry, and gives
  // 409.
  const json payment = {{"amount", "30000"}, {"account_id", cash}, {"idempotency_key", "pay-1"}};
  const std::string pay = kOrders + "/" + id + "/payments";
  EXPECT_EQ(s.post(pay, {{"amount", "30000"}}).message(), "La clé d'idempotence du règlement est obligatoire.");
  EXPECT_EQ(s.post(pay, payment).status, 201);
  EXPECT_EQ(s.post(pay, payment).status, 201);
  json other = payment;
  other["amount"] = "100";
  EXPECT_EQ(s.post(pay, other).status, 409);
  // A new key, so it is a new payment, refused for its amount. The ceiling is the order's total of
  // 30 000 and not the 20 000 invoiced so far, which is why the first payment could go beyond the
  // invoice.
  a = s.post(pay, {{"amount", "1"}, {"idempotency_key", "pay-2"}});
  EXPECT_EQ(a.status, 422);
  EXPECT_EQ(a.message(), "Le règlement dépasse le reste à payer (0 GNF).");
  EXPECT_EQ(s.get(pay).body.size(), 1u);
  EXPECT_EQ(s.balance_of("cash"), "30000.00");
  EXPECT_EQ(s.invoices(id)[0]["payment_status"], "paid");
  // The customer has paid for three bottles and received two.
  EXPECT_TRUE(s.get(kOrders).body[0]["tracking"]["prepaid_pending"]);

  // Adjusted to what was delivered: 10 000 paid beyond it.
  a = s.post(kOrders + "/" + id + "/adjust", json::object());
  ASSERT_EQ(a.status, 200) << a.body.dump();
  EXPECT_EQ(a.body["order"]["status"], "delivered");
  EXPECT_EQ(a.body["order"]["total_amount"], "20000.00");
  // The quantity ordered drops from 3 to the 2 delivered, and the total with it. The 30 000 paid
  // less the new 20 000 leaves 10 000 to refund.
  EXPECT_EQ(a.body["order"]["items"][0]["quantity"], 2);
  EXPECT_EQ(a.body["refund_due"], "10000.00");

  const std::string refund = kOrders + "/" + id + "/refund";
  struct Refusal {
    json body;
    std::string message;
  };
  // The three bodies share the key r-0 and still get 422 rather than 409, so a refused request
  // does not bind its key. The first is one hundredth over the 10 000 due, to test the exact
  // bound.
  const std::vector<Refusal> refusals = {
      {{{"amount", "10000.01"}, {"mode", "cash"}, {"idempotency_key", "r-0"}},
       "Le remboursement dépasse le trop-perçu (10 000 GNF)."},
      {{{"amount", "0"}, {"mode", "cash"}, {"idempotency_key", "r-0"}},
       "Le montant du remboursement doit être supérieur à 0."},
      {{{"amount", "10"}, {"mode", "cheque"}, {"idempotency_key", "r-0"}},
       "Mode de remboursement inconnu : « credit » ou « cash »."},
  };
  for (const auto& r : refusals) {
    a = s.post(refund, r.body);
    EXPECT_EQ(a.status, 422) << r.body.dump();
    EXPECT_EQ(a.message(), r.message);
  }
  // 4 000 back in cash out of the account, 6 000 as credit on the customer's account.
  ASSERT_EQ(
      s.post(refund, {{"amount", "4000"}, {"mode", "cash"}, {"account_id", cash}, {"idempotency_key", "r-1"}}).status,
      200);
  EXPECT_EQ(s.balance_of("cash"), "26000.00");
  ASSERT_EQ(
      s.post(refund, {{"amount", "6000"}, {"mode", "credit"}, {"account_id", cash}, {"idempotency_key", "r-2"}}).status,
      200);
  // Unchanged even though the request named the cash account: a refund as credit moves the
  // customer's balance, not the till.
  EXPECT_EQ(s.balance_of("cash"), "26000.00");
  EXPECT_EQ(s.balance(c), "-6000.00");
  // 4 000 + 6 000 have used up the 10 000, so even 1 more is refused.
  EXPECT_EQ(s.post(refund, {{"amount", "1"}, {"mode", "cash"}, {"idempotency_key", "r-3"}}).status, 422);
  const auto st = s.settlement(id);
  EXPECT_EQ(st["refund_due"], "0.00");
  EXPECT_EQ(st["status"], "paid");
  // The refunds do not reduce this figure: it stays at what the customer handed over.
  EXPECT_EQ(st["cash_paid"], "30000.00");
}

// Follows an order of 50 000 on credit, invoiced whole before delivery, repaid in part and then
// closed short. The customer's balance is read after each step, as it must follow the invoice, the
// repayment, the credit note and the refund in turn.
TEST(DistributionOrders, WholeOrderInvoiceOnCredit) {
  Depot s;
  const auto c =
      s.customer("Quincaillerie Barry", "+224620100002", {{"credit_limit", "40000"}, {"payment_terms_days", 30}});
  const auto id = s.create(s.order_body(c, {{{"variant_id", s.water}, {"quantity", 5}, {"unit_price", "10000"}}},
                                        {{"on_credit", true}}))["id"]
                      .get<std::string>();
  const std::string path = kOrders + "/" + id;
  EXPECT_EQ(s.post(path + "/invoice-upfront", json::object()).status, 409);  // a quote
  auto a = s.post(path + "/confirm", json::object());
  EXPECT_EQ(a.status, 422);
  // The order of 50 000 exceeds the limit of 40 000. The refusal leaves it a quote, so it can be
  // confirmed once the limit is raised to 100 000.
  EXPECT_EQ(a.message(), "Plafond de crédit dépassé (disponible : 40 000 GNF).");
  EXPECT_EQ(s.order(id)["status"], "quote");
  ASSERT_EQ(s.patch("/api/v1/customers/" + c, {{"credit_limit", "100000"}}).status, 200);
  ASSERT_EQ(s.post(path + "/confirm", json::object()).status, 200);
  EXPECT_FALSE(s.order(id)["due_date"].is_null());

  a = s.post(path + "/invoice-upfront", json::object());
  ASSERT_EQ(a.status, 201) << a.body.dump();
  EXPECT_EQ(a.body["kind"], "upfront");
  EXPECT_EQ(a.body["total_amount"], "50000.00");
  EXPECT_FALSE(a.body["due_date"].is_null());
  // The whole amount is owed as soon as the invoice is issued, before any bottle has left the
  // store.
  EXPECT_EQ(s.balance(c), "50000.00");
  auto docs = s.get("/api/v1/customers/" + c + "/settlement").body;
  ASSERT_EQ(docs.size(), 1u) << docs.dump();
  // The customer's settlement list names an order invoice by this prefix and the invoice's own id,
  // so a change of format would be seen by whoever reads these keys.
  EXPECT_EQ(docs[0]["key"], "oinv:" + a.body["id"].get<std::string>());
  EXPECT_EQ(docs[0]["sales_order_id"], id);
  EXPECT_EQ(s.post(path + "/invoice-upfront", json::object()).status, 409);
  // What the order still owes the customer is held back for it.
  auto levels = s.get("/api/v1/stock/?store_id=" + s.store).body;
  for (const auto& l : levels)
    if (l["variant_id"] == s.water) {
      EXPECT_EQ(l["reserved"], "5");
    }

  // A delivery under the whole-order invoice issues no invoice of its own.
  auto o = s.order(id);
  ASSERT_EQ(s.deliver(id, {{{"item_id", s.item(o, 0)}, {"qty", 2}}}).status, 201);
  o = s.order(id);
  // The note is attached to the existing invoice, which is why the order has nothing left to
  // invoice and still a single invoice.
  EXPECT_EQ(o["deliveries"][0]["invoice_id"], a.body["id"]);
  EXPECT_FALSE(o["has_uninvoiced_deliveries"]);
  EXPECT_EQ(s.invoices(id).size(), 1u);
  // Two bottles have left the store, so the order can no longer be cancelled; it is closed by an
  // adjustment below.
  EXPECT_EQ(s.post(path + "/cancel", json::object()).status, 409);

  // A payment in cash is refused on credit; the customer repays through the ledger, once per key.
  EXPECT_EQ(s.post(path + "/payments", {{"amount", "10"}, {"idempotency_key", "x"}}).status, 409);
  const json repayment = {{"amount", "30000"},
                          {"account_id", s.accounts["cash"]},
                          {"allocations", {{{"sales_order_id", id}, {"amount", "30000"}}}},
                          {"idempotency_key", "rep-1"}};
  const std::string repay = "/api/v1/distribution/customers/" + c + "/repayment";
  ASSERT_EQ(s.post(repay, repayment).status, 201);
  ASSERT_EQ(s.post(repay, repayment).status, 201);
  // 50 000 - 30 000 = 20 000: the repeated call with the same key took nothing more, and the cash
  // account also holds 30 000 once.
  EXPECT_EQ(s.balance(c), "20000.00");
  EXPECT_EQ(s.balance_of("cash"), "30000.00");
  auto inv = s.invoices(id);
  EXPECT_EQ(inv[0]["outstanding"], "20000.00");
  EXPECT_EQ(inv[0]["payment_status"], "partially_paid");
  EXPECT_EQ(s.settlement(id)["credit_outstanding"], "20000.00");

  // Closed at what was delivered: a credit note cancels what the invoice still owed, the rest paid
  // beyond the 20 000 delivered is to refund.
  a = s.post(path + "/adjust", json::object());
  ASSERT_EQ(a.status, 200) << a.body.dump();
  // 2 bottles delivered are worth 20 000 and 30 000 was repaid, so 10 000 is to go back.
  EXPECT_EQ(a.body["refund_due"], "10000.00");
  inv = s.invoices(id);
  ASSERT_EQ(inv.size(), 2u);
  EXPECT_EQ(inv[1]["kind"], "credit_note");
  // 50 000 invoiced less 20 000 delivered. Of these 30 000, 20 000 clear what the invoice still
  // owed and 10 000 become the refund due.
  EXPECT_EQ(inv[1]["total_amount"], "30000.00");
  EXPECT_TRUE(inv[1]["number"].get<std::string>().starts_with("AV-"));
  EXPECT_EQ(inv[0]["outstanding"], "0.00");
  // The 10 000 to refund is not yet in the balance: it enters as -10 000 when the refund is made
  // as credit.
  EXPECT_EQ(s.balance(c), "0.00");
  ASSERT_EQ(s.post(path + "/refund", {{"amount", "10000"}, {"mode", "credit"}, {"idempotency_key", "r"}}).status, 200);
  EXPECT_EQ(s.balance(c), "-10000.00");
  EXPECT_EQ(s.settlement(id)["refund_due"], "0.00");
  const auto customer_invoices = s.get("/api/v1/distribution/customers/" + c + "/invoices").body;
  ASSERT_EQ(customer_invoices.size(), 2u);
  // This list puts the latest document first, while the order's own list ends with it: the credit
  // note is at 0 here and at 1 above.
  EXPECT_EQ(customer_invoices[0]["payment_status"], "credit_note");
  EXPECT_EQ(customer_invoices[1]["payment_status"], "paid");
}

// Cancels an order invoiced whole and paid in part, with nothing delivered. The credit note covers
// the full 10 000, not just the 6 000 unpaid, and the 4 000 received becomes a refund due.
TEST(DistributionOrders, CancellationCreditsTheWholeOrderInvoice) {
  Depot s;
  const auto c = s.customer("Boutique Kaba", "+224620100001");
  const auto id = s.create(s.order_body(c, {{{"variant_id", s.soap}, {"quantity", 4}, {"unit_price", "2500"}}}))["id"]
                      .get<std::string>();
  const std::string path = kOrders + "/" + id;
  ASSERT_EQ(s.post(path + "/confirm", json::object()).status, 200);
  ASSERT_EQ(s.post(path + "/invoice-upfront", json::object()).status, 201);
  ASSERT_EQ(s.post(path + "/payments", {{"amount", "4000"}, {"idempotency_key", "p"}}).status, 201);
  auto a = s.post(path + "/cancel", json::object());
  ASSERT_EQ(a.status, 200) << a.body.dump();
  EXPECT_EQ(a.body["status"], "cancelled");
  EXPECT_EQ(a.body["refund_due"], "4000.00");
  EXPECT_EQ(a.body["tracking"]["to_pay"], "0.00");
  const auto inv = s.invoices(id);
  ASSERT_EQ(inv.size(), 2u);
  EXPECT_EQ(inv[1]["kind"], "credit_note");
  EXPECT_EQ(inv[1]["total_amount"], "10000.00");
  EXPECT_EQ(s.settlement(id)["amount_due"], "0.00");
  EXPECT_EQ(s.post(path + "/cancel", json::object()).status, 409);
  EXPECT_EQ(s.post(path + "/payments", {{"amount", "1"}, {"idempotency_key", "q"}}).status, 409);
  // Nothing was delivered, so invoicing and cancelling leave the stock at its starting 50.
  EXPECT_EQ(s.stock_of(s.soap), "50");
}

// Gives one customer two credit debts of 10 000 and repays 15 000, part of it named for the newer
// order. It checks both where the money goes and which allocations are refused.
TEST(DistributionOrders, RepaymentSettlesTheNamedOrderThenTheOldestDebts) {
  Depot s;
  const auto c = s.customer("Quincaillerie Barry", "+224620100002");
  const auto other = s.customer("Boutique Kaba", "+224620100001");
  // Creates, confirms and delivers in full an order on credit, so that its invoice is owed at
  // once. It checks with must_ok because ASSERT macros can't be used in a function that returns a
  // value.
  auto credit_order = [&](const std::string& who, int bottles) {
    const auto id = s.create(s.order_body(
        who, {{{"variant_id", s.water}, {"quantity", bottles}, {"unit_price", "1000"}}}, {{"on_credit", true}}))["id"]
                        .get<std::string>();
    must_ok(s.post(kOrders + "/" + id + "/confirm", json::object()));
    const auto o = s.order(id);
    must_ok(s.deliver(id, {{{"item_id", s.item(o, 0)}, {"qty", bottles}}}));
    return id;
  };
  // The order of these two calls sets the age of the debts, and so which one the unnamed part of
  // the repayment settles.
  const auto first = credit_order(c, 10);
  const auto second = credit_order(c, 10);
  const auto foreign = credit_order(other, 1);
  const auto cash_id =
      s.create(s.order_body(c, {{{"variant_id", s.soap}, {"quantity", 1}, {"unit_price", "10"}}}))["id"]
          .get<std::string>();
  EXPECT_EQ(s.balance(c), "20000.00");
  const std::string repay = "/api/v1/distribution/customers/" + c + "/repayment";
  struct Refusal {
    json allocations;
    std::string message;
  };
  // One order of another customer, one cash order of the same customer, and one allocation that
  // exceeds the 15 000 repaid by 1.
  const std::vector<Refusal> refusals = {
      {{{{"sales_order_id", foreign}, {"amount", "100"}}}, "Cette commande n'est pas celle de ce client."},
      {{{{"sales_order_id", cash_id}, {"amount", "100"}}},
       "Une commande au comptant se règle par ses propres paiements."},
      {{{{"sales_order_id", second}, {"amount", "15001"}}}, "Les affectations dépassent le montant du remboursement."},
  };
  for (const auto& r : refusals) {
    // The key k is refused three times here and then accepted below with a valid body: a refusal
    // does not use it up.
    auto a = s.post(repay, {{"amount", "15000"}, {"allocations", r.allocations}, {"idempotency_key", "k"}});
    EXPECT_EQ(a.status, 422);
    EXPECT_EQ(a.message(), r.message);
  }
  EXPECT_EQ(s.balance(c), "20000.00");
  // 5 000 named for the second order; the 10 000 left settle the first, the oldest.
  ASSERT_EQ(s.post(repay, {{"amount", "15000"},
                           {"allocations", {{{"sales_order_id", second}, {"amount", "5000"}}}},
                           {"idempotency_key", "k"}})
                .status,
            201);
  // 20 000 - 15 000. The first order is cleared by its 10 000 and the second keeps 10 000 - 5 000
  // = 5 000.
  EXPECT_EQ(s.balance(c), "5000.00");
  EXPECT_EQ(s.invoices(first)[0]["payment_status"], "paid");
  EXPECT_EQ(s.invoices(second)[0]["outstanding"], "5000.00");
  EXPECT_EQ(s.settlement(first)["status"], "paid");
  EXPECT_EQ(s.settlement(second)["status"], "partially_paid");
  // Replayed with another body: refused.
  EXPECT_EQ(s.post(repay, {{"amount", "1"}, {"idempotency_key", "k"}}).status, 409);
  EXPECT_EQ(s.post("/api/v1/distribution/customers/999/repayment", {{"amount", "1"}, {"idempotency_key", "z"}}).status,
            404);
  const auto outstanding = s.get("/api/v1/distribution/outstanding").body;
  // Both customers owe something: 5 000 for this one, and 1 000 for the other, whose single bottle
  // was delivered on credit.
  ASSERT_EQ(outstanding.size(), 2u);
  EXPECT_EQ(outstanding[0]["customer_id"], c);
  EXPECT_EQ(outstanding[0]["credit_balance"], "5000.00");
  EXPECT_FALSE(outstanding[0]["overdue"]);
}

// Turns one proforma into an order and checks that it carries the lines over as a quote. The
// proformas that can't be turned, and a second attempt on the first, must not add an order.
TEST(DistributionOrders, ProformaBecomesAnOrder) {
  Depot s;
  const auto pro = s.customer("Quincaillerie Barry", "+224620100002");
  // Posted directly, because the customer helper would make it a b2b customer, and this one must
  // be retail to be refused.
  auto retail = s.post("/api/v1/customers", {{"full_name", "Awa Diallo"}, {"phone", "+224620100003"}});
  ASSERT_EQ(retail.status, 201);
  auto proforma = [&](const std::string& customer_id, json lines) {
    auto a = s.post("/api/v1/invoicing/documents", {{"store_id", s.store},
                                                    {"mode", "proforma"},
                                                    {"customer_id", customer_id},
                                                    {"pricing_mode", "retail"},
                                                    {"lines", lines}});
    PosShop::must(a.status == 201, "proforma", a);
    return a.body["id"].get<std::string>();
  };
  const json lines = {{{"variant_id", s.water}, {"quantity", 2}, {"unit_price", "10000"}},
                      {{"variant_id", s.soap}, {"quantity", 3}, {"unit_price", "2000"}}};
  const auto good = proforma(pro, lines);
  const auto of_retail = proforma(retail.body["id"], lines);
  // Its line has a label but no variant, so there is no article an order could deliver from stock.
  const auto with_free_line = proforma(pro, {{{"label", "Transport"}, {"quantity", 1}, {"unit_price", "5000"}}});
  const auto cancelled = proforma(pro, lines);
  ASSERT_EQ(s.del("/api/v1/invoicing/documents/" + cancelled).status / 100, 2);
  const auto path = [](const std::string& id) { return "/api/v1/invoicing/documents/" + id + "/to-order"; };

  auto a = s.post(path(good), {{"on_credit", true}});
  ASSERT_EQ(a.status, 200) << a.body.dump();
  const auto order = s.order(a.body["id"]);
  EXPECT_EQ(order["status"], "quote");
  EXPECT_TRUE(order["on_credit"]);
  EXPECT_EQ(order["customer_id"], pro);
  ASSERT_EQ(order["items"].size(), 2u);
  EXPECT_EQ(order["items"][0]["quantity"], 2);
  EXPECT_EQ(order["items"][0]["line_total"], "20000.00");
  EXPECT_EQ(order["total_amount"], "26000.00");
  // The result is still a quote: even on credit, it has neither taken stock nor put the 26 000 on
  // the customer's account.
  EXPECT_EQ(s.stock_of(s.water), "100");
  EXPECT_EQ(s.balance(pro), "0.00");

  struct Case {
    std::string id;
    json body;
    int status;
  };
  // The first proforma comes back with a text in place of a boolean and gets 400, not the 422 it
  // gets for being an order already: the body's types are checked before the document's state.
  const std::vector<Case> cases = {
      {good, {{"on_credit", false}}, 422},       // already an order
      {of_retail, {{"on_credit", false}}, 422},  // a retail customer
      {with_free_line, json::object(), 422},    {cancelled, json::object(), 422},
      {good, {{"on_credit", "oui"}}, 400},      {"999", json::object(), 404},
  };
  for (const auto& c : cases) EXPECT_EQ(s.post(path(c.id), c.body).status, c.status) << c.id << " " << c.body.dump();
  EXPECT_EQ(s.order_count(), 1);
}

// Reads the words of the printed documents and the percentages of the list on one order, before
// and after a delivery. More bottles are ordered than are in stock, so that the percentages are
// not round.
TEST(DistributionOrders, DocumentsAndTheList) {
  Depot s;
  const auto c = s.customer("Boutique Kaba", "+224620100001");
  const auto id = s.create(s.order_body(c, {{{"variant_id", s.water}, {"quantity", 200}, {"unit_price", "1000"}},
                                            {{"variant_id", s.soap}, {"quantity", 10}, {"unit_price", "1000"}}}))["id"]
                      .get<std::string>();
  const auto reference = s.order(id)["reference"].get<std::string>();
  auto text = s.pdf_text(kOrders + "/" + id + "/quote.pdf");
  EXPECT_NE(text.find("DEVIS"), std::string::npos) << text;
  EXPECT_NE(text.find(reference), std::string::npos);
  EXPECT_NE(text.find("Boutique Kaba"), std::string::npos);
  EXPECT_NE(text.find("210 000 GNF"), std::string::npos);
  ASSERT_EQ(s.post(kOrders + "/" + id + "/confirm", json::object()).status, 200);
  // Same address as before: the title follows the order's state, a quote first and a purchase
  // order once confirmed.
  text = s.pdf_text(kOrders + "/" + id + "/quote.pdf");
  EXPECT_NE(text.find("BON DE COMMANDE"), std::string::npos) << text;

  // 100 bottles on hand for 200 ordered, all 10 soaps: (100 000 + 10 000) of 210 000.
  auto list = s.get(kOrders).body;
  ASSERT_EQ(list.size(), 1u);
  // 110 000 / 210 000 is 52.4 %. Availability is weighed by value, line by line, and shown as a
  // whole number.
  EXPECT_EQ(list[0]["availability_pct"], 52);
  EXPECT_EQ(list[0]["customer_name"], "Boutique Kaba");
  EXPECT_EQ(list[0]["store_name"], "Magasin Centre");
  EXPECT_EQ(list[0]["tracking"]["delivered_pct"], 0);
  EXPECT_EQ(list[0]["tracking"]["pay_state"], "unpaid");
  EXPECT_EQ(list[0]["tracking"]["left_to_deliver"], "210000.00");

  auto o = s.order(id);
  ASSERT_EQ(s.deliver(id, {{{"item_id", s.item(o, 1)}, {"qty", 10}}}).status, 201);
  o = s.order(id);
  const auto note = o["deliveries"][0];
  text = s.pdf_text(note["pdf_url"]);
  EXPECT_NE(text.find("BON DE LIVRAISON"), std::string::npos) << text;
  EXPECT_NE(text.find(note["reference"].get<std::string>()), std::string::npos);
  EXPECT_NE(text.find("Savon"), std::string::npos);
  const auto invoice = s.invoices(id)[0];
  text = s.pdf_text(invoice["pdf_url"]);
  EXPECT_NE(text.find("FACTURE"), std::string::npos) << text;
  EXPECT_NE(text.find(invoice["number"].get<std::string>()), std::string::npos);
  EXPECT_NE(text.find("10 000 GNF"), std::string::npos);
  list = s.get(kOrders).body;
  // 10 000 / 210 000 is 4.76 %, shown as 4: the figure is cut, not rounded to the nearest.
  EXPECT_EQ(list[0]["tracking"]["delivered_pct"], 4);
  // Only what is left to deliver counts now. The soaps are gone from the sum, and 100 of the 200
  // bottles are on hand.
  EXPECT_EQ(list[0]["availability_pct"], 50);

  auto legacy = s.get(kOrders + "/" + id + "/invoice.pdf");
  EXPECT_EQ(legacy.status, 404);
  EXPECT_EQ(legacy.message(), "Cette commande n'a pas de facture unique de l'ancien système.");
  EXPECT_EQ(s.get("/api/v1/distribution/order-invoices/999/invoice.pdf").status, 404);
  EXPECT_EQ(s.get(kOrders + "/999").status, 404);
  const auto customers = s.get("/api/v1/distribution/customers").body;
  ASSERT_EQ(customers.size(), 1u);
  // Compares the whole object, so a field added to this list or missing from it fails here.
  EXPECT_EQ(customers[0], (json{{"id", c}, {"name", "Boutique Kaba"}, {"customer_type", "b2b"}}));
}

// The list is written as text from the rows, the detail as a document: each row must carry the
// detail's own values, through every state and a name full of characters to escape.
TEST(DistributionOrders, ListRowsAreTheDetailsOwnFigures) {
  Depot s;
  // Quotes and a backslash must be escaped in JSON, and the accents and dash take several bytes in
  // UTF-8: a row badly written as text would fail to parse or differ from the detail.
  const std::string name = "Boutique \"Le Roi\" \\ Kaba — Kindia";
  const auto c = s.customer(name, "+224620100002");
  const auto line = [&](int quantity) {
    return json{{{"variant_id", s.water}, {"quantity", quantity}, {"unit_price", "1000"}},
                {{"variant_id", s.soap}, {"quantity", 4}, {"unit_price", "2500"}}};
  };
  const auto quote = s.create(s.order_body(c, line(5)))["id"].get<std::string>();
  // Built to fill the figures at once: 300 bottles against a stock of 100, a discount of 500, and
  // below a partial delivery and a partial payment.
  const auto partial =
      s.create(s.order_body(c, line(300), {{"discount", {{"type", "amount"}, {"value", "500"}}}}))["id"]
          .get<std::string>();
  ASSERT_EQ(s.post(kOrders + "/" + partial + "/confirm", json::object()).status, 200);
  const auto o = s.order(partial);
  ASSERT_EQ(s.deliver(partial, {{{"item_id", s.item(o, 0)}, {"qty", 20}}}).status, 201);
  ASSERT_EQ(s.post(kOrders + "/" + partial + "/payments",
                   {{"amount", "7000"}, {"account_id", s.accounts["cash"]}, {"idempotency_key", "list-1"}})
                .status,
            201);
  const auto cancelled = s.create(s.order_body(c, line(2)))["id"].get<std::string>();
  ASSERT_EQ(s.post(kOrders + "/" + cancelled + "/cancel", json::object()).status, 200);

  const auto list = s.get(kOrders).body;
  ASSERT_EQ(list.size(), 3u);
  std::map<std::string, json> rows;
  for (const auto& row : list) {
    const auto id = row["id"].get<std::string>();
    rows[id] = row;
    auto detail = s.order(id);
    // The detail alone carries the lines and the notes. With both removed, what is left must equal
    // the row field for field, so a field added to one side alone fails the test.
    detail.erase("items");
    detail.erase("deliveries");
    EXPECT_EQ(row, detail) << "liste : " << row.dump() << "\nfiche : " << detail.dump();
  }
  ASSERT_EQ(rows.size(), 3u);
  // Uses count because operator[] on the map would silently add an empty entry for an id that is
  // not there.
  EXPECT_EQ(rows.count(quote) + rows.count(cancelled), 2u);
  EXPECT_EQ(rows[partial]["customer_name"], name);
  EXPECT_EQ(rows[partial]["tracking"]["paid"], "7000.00");
  EXPECT_NE(rows[partial]["tracking"]["delivered_pct"], 0);
  EXPECT_EQ(rows[cancelled]["status"], "cancelled");

  // The order's note in the list of every note, with the same name.
  const auto notes = s.get("/api/v1/stock/shipments").body;
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0]["kind"], "order");
  EXPECT_EQ(notes[0]["customer_name"], name);
  EXPECT_EQ(notes[0]["source_id"], partial);
  EXPECT_EQ(notes[0]["source_reference"], o["reference"]);
  // The list of notes and the order's detail must give the same amount for the same note, so the
  // one is checked against the other rather than a fixed figure.
  EXPECT_EQ(notes[0]["total_amount"], s.order(partial)["deliveries"][0]["total_amount"]);
}

}  // namespace
}  // namespace zelko::test
