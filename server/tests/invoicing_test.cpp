// Proformas and invoices on the real server: refusals that change nothing, issuing directly and by
// conversion through the register's payments and checkout, numbers, verification and the PDFs.

#include "support/invoicing_shop.hpp"
#include "support/upload.hpp"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <webp/encode.h>

#include <regex>

namespace zelko::test {
namespace {

using json = nlohmann::json;
using Shop = InvoicingShop;

// Every request in the table must fail with its status and message, and the checks after the loop
// prove that no document, stock movement or debt was left behind. The same shop then creates its
// first documents, which shows that the refusals used up no number.
TEST(InvoicingHttp, RefusalsChangeNothing) {
  Shop s;
  const auto ana = s.customer("Ana Diallo", "620200001", "5000");
  const auto other = s.customer("Ibrahima Sow", "620200002");
  // The project belongs to the second customer, so billing Ana with it is the mismatch one of the
  // cases needs.
  auto project = s.post("/api/v1/customers/" + other + "/projects", {{"name", "Villa"}, {"credit_limit", "0"}});
  ASSERT_EQ(project.status, 201) << project.body.dump();
  const std::string foreign_project = project.body["id"];
  // A manager whose discount permission is switched off. The two PIN cases send this user's token,
  // because a manager who keeps the permission may give a discount without any PIN, as the
  // proforma test below does.
  auto no_discount = s.p.user("manager", "620200010");
  ASSERT_EQ(s.p.api()
                .put("/api/v1/auth/users/" + no_discount.id + "/permissions",
                     {{"overrides", {{"pos.discount", false}}}}, s.token)
                .status,
            200);
  auto stock_only =
      s.post("/api/v1/catalogue/products",
             {{"name", "Ciment vrac"}, {"product_type", "raw_material"}, {"variants", {{{"display_price", "0"}}}}});
  ASSERT_EQ(stock_only.status, 201) << stock_only.body.dump();
  const std::string raw = stock_only.body["variants"][0]["id"];
  // Two at 1000 make a total of 2000, which the payment cases play against: 500 leaves 1500 owed
  // and so needs a customer, while 2500 is more than the total.
  const json water = {{"variant_id", s.water}, {"quantity", "2"}, {"unit_price", "1000"}};
  const json invoice = {{"mode", "invoice"}, {"delivered", true}};

  // A status of 0 accepts any 4xx answer, and an empty message is not compared. The last field is
  // the access token to send, filled in only by the two PIN cases.
  struct Case {
    const char* name;
    json body;
    int status;
    std::string message;
    std::string who;
  };
  // Each body breaks one rule, so that the message names the rule under test. In the ceiling case
  // three soaps at 2500 make 7500 on credit against Ana's limit of 5000; its text is matched in
  // part after the loop's general checks, which is why its message is left empty here.
  const std::vector<Case> cases = {
      {"no line",
       s.body(json::array()),
       422,
       "Ajoutez au moins un article depuis le catalogue ou une ligne libre.",
       {}},
      {"a stock-only article", s.body({{{"variant_id", raw}, {"quantity", "1"}}}), 0, "", {}},
      {"quantity 0",
       s.body({{{"variant_id", s.water}, {"quantity", "0"}}}),
       422,
       "La quantité doit être supérieure à 0.",
       {}},
      {"a free line without label",
       s.body({{{"label", " "}, {"quantity", "1"}, {"unit_price", "10"}}}),
       422,
       "Indiquez le libellé de la ligne libre.",
       {}},
      {"another customer's sub-account",
       s.body(json::array({water}), {{"customer_id", ana}, {"project_id", foreign_project}}),
       422,
       "Ce chantier n'appartient pas au client facturé.",
       {}},
      {"credit without customer",
       s.body(json::array({water}), {{"mode", "invoice"}, {"on_credit", true}}),
       422,
       "Facture à crédit : client requis.",
       {}},
      {"a part unpaid without customer",
       s.body(json::array({water}), {{"mode", "invoice"}, {"payments", {{{"method", "cash"}, {"amount", "500"}}}}}),
       422,
       "Facture à crédit : client requis.",
       {}},
      {"payments above the total",
       s.body(json::array({water}), {{"mode", "invoice"}, {"payments", {{{"method", "card"}, {"amount", 2500}}}}}),
       422,
       "Les paiements dépassent le total de la facture.",
       {}},
      {"a ceiling",
       s.body({{{"variant_id", s.soap}, {"quantity", "3"}}},
              {{"mode", "invoice"}, {"customer_id", ana}, {"on_credit", true}}),
       422,
       "",
       {}},
      {"an introducer of two persons",
       s.body(json::array({water}), {{"introducer", {{"employee_id", "1"}, {"third_party_id", "1"}}}}),
       422,
       "Un seul apporteur : un employé ou un tiers.",
       {}},
      {"a discount without PIN", s.body(json::array({water}), {{"discount", {{"type", "percent"}, {"value", "10"}}}}),
       403, "PIN gérant requis pour cette remise.", no_discount.access},
      {"a wrong PIN",
       s.body(json::array({water}), {{"discount", {{"type", "amount"}, {"value", "100"}, {"manager_pin", "0000"}}}}),
       403, "PIN gérant invalide.", no_discount.access},
  };
  const auto water_before = s.stock_of(s.water);
  for (const auto& c : cases) {
    // Works on a copy because the table is const. Invoice cases that say nothing about delivery
    // are sent as delivered, so the missing field cannot be what gets them refused.
    auto body = c.body;
    if (std::string(c.name) != "a stock-only article" && !body.contains("delivered") && body["mode"] == "invoice")
      body.update(invoice);
    auto a = s.post(kDocs, body, c.who);
    if (c.status == 0) {
      EXPECT_GE(a.status, 400) << c.name;
      EXPECT_LT(a.status, 500) << c.name;
    } else {
      EXPECT_EQ(a.status, c.status) << c.name << " " << a.body.dump();
    }
    if (!c.message.empty()) {
      EXPECT_EQ(a.message(), c.message) << c.name;
    }
    if (std::string(c.name) == "a ceiling") {
      EXPECT_NE(a.message().find("Plafond de crédit dépassé"), std::string::npos) << a.body.dump();
    }
  }
  // These are checked once after all the cases: a single refusal that had kept its document, moved
  // the water or charged Ana would show up here.
  EXPECT_EQ(s.get(kDocs).body, json::array());
  EXPECT_EQ(s.stock_of(s.water), water_before);
  EXPECT_EQ(s.balance(ana), "0.00");

  // Refusals took no number: the first document is number 1.
  auto ok = s.post(kDocs, s.body(json::array({water})));
  ASSERT_EQ(ok.status, 201) << ok.body.dump();
  EXPECT_EQ(s.document(ok.body["id"])["proforma_number"], "PF-" + year_now() + "-0001");

  // An invoice is not edited, nor is its customer changed; the proforma is.
  auto direct = s.post(kDocs, s.body(json::array({water}), {{"mode", "invoice"},
                                                            {"payments", {{{"method", "cash"}, {"amount", "2000"}}}},
                                                            {"delivered", true}}));
  ASSERT_EQ(direct.status, 201) << direct.body.dump();
  const std::string inv = direct.body["id"];
  // The three requests are all sent while the list is built, before the first check runs. Editing
  // the lines, changing the customer and converting must each give the same refusal, since all of
  // them require an open proforma.
  for (const auto& a : {s.patch(kDocs + "/" + inv, {{"lines", {water}}}),
                        s.post(kDocs + "/" + inv + "/customer", {{"customer_id", ana}}),
                        s.post(kDocs + "/" + inv + "/convert", {{"on_credit", true}})}) {
    EXPECT_EQ(a.status, 422);
    EXPECT_EQ(a.message(), "Seule une proforma ouverte peut être modifiée.");
  }
  EXPECT_EQ(s.patch(kDocs + "/999999", {{"lines", {water}}}).status, 404);
}

// Follows one document through its life: created at retail, edited to wholesale with a discount,
// given a separate payer, then converted with a cash deposit and the rest on credit. The steps
// build on each other, so changing a price or a quantity early on shifts the amounts expected
// later.
TEST(InvoicingHttp, ProformaEditedThenConvertedWithADeposit) {
  Shop s;
  const auto billed = s.customer("Entreprise Kaba", "620300001");
  // The payer gets a credit limit of 100000 because the unpaid part will be charged to this
  // account and not to the billed customer's.
  const auto payer = s.customer("Groupe Kaba", "620300002", "100000");
  auto project =
      s.post("/api/v1/customers/" + billed + "/projects", {{"name", "Chantier Kipé"}, {"credit_limit", "0"}});
  ASSERT_EQ(project.status, 201);
  auto employees = s.get("/api/v1/payroll/employees").body;

  // The water has no price of its own and takes the catalogue's retail price, whereas a free line
  // has no catalogue entry and must bring its price.
  auto made = s.post(kDocs, s.body({{{"variant_id", s.water}, {"quantity", "3"}},
                                    {{"label", "Transport"}, {"quantity", "1"}, {"unit_price", "5000"}}},
                                   {{"customer_id", billed}}));
  ASSERT_EQ(made.status, 201) << made.body.dump();
  const std::string id = made.body["id"];
  auto doc = s.document(id);
  EXPECT_EQ(doc["total_amount"], "8000.00");  // 3 × 1 000 at retail, then the free line
  EXPECT_EQ(doc["status"], "draft");
  EXPECT_EQ(doc["state_label"], nullptr);
  EXPECT_EQ(doc["settlement"], "unpaid");
  // A proforma is not a sale of the register's history.
  for (const auto& sale : s.get("/api/v1/pos/sales").body) EXPECT_NE(sale["id"], id);

  // Kept before the edit, because the edit gives the document a new verification address and the
  // old one has to be looked up afterwards. The token is whatever follows the last slash.
  const std::string first_url = doc["verification_url"];
  const auto first_token = first_url.substr(first_url.rfind('/') + 1);

  // Wholesale, a hand-typed price on the free line, 10 % off: the manager needs no PIN.
  auto edit = s.patch(kDocs + "/" + id, {{"lines",
                                          {{{"variant_id", s.water}, {"quantity", "10"}, {"unit_price", nullptr}},
                                           {{"label", "Transport"}, {"quantity", "1"}, {"unit_price", "4000"}}}},
                                         {"customer_id", billed},
                                         {"pricing_mode", "wholesale"},
                                         {"vat_applicable", true},
                                         {"discount", {{"type", "percent"}, {"value", "10"}}}});
  ASSERT_EQ(edit.status, 200) << edit.body.dump();
  doc = s.document(id);
  EXPECT_EQ(doc["items"][0]["unit_price"], "900.00");
  EXPECT_EQ(doc["discount_amount"], "1300.00");
  EXPECT_EQ(doc["total_amount"], "11700.00");
  // The address printed before the edit says so; the new one shows the proforma as it stands.
  EXPECT_EQ(s.get("/api/v1/public/verify/" + first_token).body["status"], "Remplacée par une version modifiée");
  const std::string edited_url = doc["verification_url"];
  EXPECT_EQ(s.get("/api/v1/public/verify/" + edited_url.substr(edited_url.rfind('/') + 1)).body["amount"], "11700.00");
  // Must come before the conversion: once the document is an invoice its customer can no longer be
  // changed. The project belongs to the billed customer, even though someone else pays.
  auto parties = s.post(kDocs + "/" + id + "/customer",
                        {{"customer_id", billed}, {"payer_customer_id", payer}, {"project_id", project.body["id"]}});
  ASSERT_EQ(parties.status, 200) << parties.body.dump();

  // Stock and cash are read just before converting, so the later comparisons measure the
  // conversion alone.
  const auto water_before = s.stock_of(s.water);
  const auto cash_before = s.balance_of("cash");
  // Credit and payments can be combined: 2700 in cash is taken now and the remaining 9000 of 11700
  // becomes debt. With delivery set to false the stock must stay as it was.
  auto conv =
      s.post(kDocs + "/" + id + "/convert",
             {{"on_credit", true}, {"payments", {{{"method", "cash"}, {"amount", "2700"}}}}, {"delivered", false}});
  ASSERT_EQ(conv.status, 200) << conv.body.dump();
  // The conversion keeps the same document: the id does not change and the proforma number stays
  // beside the new invoice number, so both PDFs can be fetched below.
  EXPECT_EQ(conv.body["id"], id);
  EXPECT_EQ(conv.body["invoice_number"], "FA-" + year_now() + "-0001");
  doc = s.document(id);
  // This status says "paid" although 9000 is still owed. How much has been settled is read from
  // payment_state and settlement, not from here.
  EXPECT_EQ(doc["status"], "paid");
  EXPECT_EQ(doc["proforma_number"], "PF-" + year_now() + "-0001");
  EXPECT_EQ(doc["settlement"], "mixed");
  EXPECT_EQ(doc["payment_state"], "partial");
  EXPECT_EQ(doc["stock_mode"], "on_delivery");
  EXPECT_EQ(doc["state_label"], "Partiellement payée · Livraison partielle");
  EXPECT_EQ(doc["payer_customer_id"], payer);
  // The credit part is the payer's; the stock waits for the hand-over.
  EXPECT_EQ(s.balance(payer), "9000.00");
  EXPECT_EQ(s.balance(billed), "0.00");
  EXPECT_EQ(s.stock_of(s.water), water_before);
  EXPECT_EQ(std::stod(s.balance_of("cash")) - std::stod(cash_before), 2700);

  // The verification page knows the invoice and its state.
  const std::string url = doc["verification_url"];
  const auto token = url.substr(url.rfind('/') + 1);
  auto page = s.get("/api/v1/public/verify/" + token);
  ASSERT_EQ(page.status, 200) << page.body.dump();
  EXPECT_EQ(page.body.dump().find("Partiellement payée") != std::string::npos, true) << page.body.dump();

  const auto invoice = s.pdf_text(kDocs + "/" + id + "/invoice.pdf");
  for (const char* expected : {"FACTURE", "FA-", "Groupe Kaba", "Chantier Kipé", "11 700 GNF", "/v/"})
    EXPECT_NE(invoice.find(expected), std::string::npos) << expected << "\n" << invoice;
  const auto proforma = s.pdf_text(kDocs + "/" + id + "/proforma.pdf");
  EXPECT_NE(proforma.find("PROFORMA"), std::string::npos) << proforma;
}

TEST(InvoicingHttp, DirectInvoicePaidAtOnceWithVatAndItsPdfs) {
  Shop s;
  // VAT has to be enabled in the company profile before the invoice is made, since the total and
  // the PDF checked below both include it.
  auto fiscal = s.p.api().patch("/api/v1/tenant/profile", {{"vat_enabled", true}, {"vat_rate", "18"}}, s.token);
  ASSERT_EQ(fiscal.status, 200) << fiscal.body.dump();
  const auto client = s.customer("Mariam Camara", "620400001");
  auto employee = s.post("/api/v1/payroll/employees", {{"name", "Alpha Bah"}});
  ASSERT_EQ(employee.status, 201) << employee.body.dump();
  const auto water_before = s.stock_of(s.water);
  auto category = s.post("/api/v1/expenses/categories", {{"name", "Achats pour clients"}});
  ASSERT_EQ(category.status, 201) << category.body.dump();
  const auto cash_before = s.balance_of("cash");
  const json intro = {{"employee_id", employee.body["id"]}, {"rate_pct", "5"}};
  // A free line sold at 0 that still costs the shop 300. It adds nothing to the total, but its
  // expense is taken out of the cash account when the invoice is issued.
  const json bought = {{"label", "Veste achetée pour le client"},
                       {"quantity", "1"},
                       {"unit_price", "0"},
                       {"expense_category_id", category.body["id"]},
                       {"expense_amount", "300"},
                       {"expense_account_id", s.accounts["cash"]}};
  // Payment goes through Orange Money and not cash, so the only movement expected on the cash
  // account is the 300 expense.
  auto made = s.post(kDocs, s.body({{{"variant_id", s.water}, {"quantity", "2"}, {"unit_price", "1000"}}, bought},
                                   {{"mode", "invoice"},
                                    {"customer_id", client},
                                    {"introducer", intro},
                                    {"payments", {{{"method", "orange_money"}, {"amount", "2360"}}}},
                                    {"delivered", true}}));
  ASSERT_EQ(made.status, 201) << made.body.dump();
  const std::string id = made.body["id"];
  auto doc = s.document(id);
  EXPECT_EQ(doc["total_amount"], "2360.00");  // 2 000 + 18 %
  EXPECT_EQ(doc["settlement"], "cash");
  EXPECT_EQ(doc["state_label"], "Payée · Livrée");
  // An invoice issued directly was never a proforma, so it has no number of that kind, and the
  // request for the proforma PDF further down depends on this.
  EXPECT_EQ(doc["proforma_number"], nullptr);
  EXPECT_EQ(std::stod(water_before) - std::stod(s.stock_of(s.water)), 2);
  // The register's checkout: a point per 1 000 GNF of the total, the free line's expense out of its account.
  EXPECT_EQ(s.get("/api/v1/customers/" + client).body["loyalty_points"], 2);
  EXPECT_EQ(std::stod(cash_before) - std::stod(s.balance_of("cash")), 300);
  // The introducer is owed 5 % of the total before VAT, once, from the issued invoice.
  auto owed = s.get("/api/v1/commissions/entries?status=payable");
  // Exactly one entry is expected. The base is 2000 and not 2360, so 5 % gives 100 where the total
  // with VAT would have given 118.
  ASSERT_EQ(owed.body.size(), 1u) << owed.body.dump();
  EXPECT_EQ(owed.body[0]["base_amount"], "2000.00");
  EXPECT_EQ(owed.body[0]["amount"], "100.00");
  EXPECT_EQ(owed.body[0]["reference"], doc["invoice_number"]);

  const auto text = s.pdf_text(kDocs + "/" + id + "/invoice.pdf");
  for (const char* expected : {"FACTURE", "TVA 18 %", "360 GNF", "2 360 GNF", "Orange Money", "Mariam Camara"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  // The introducer's name must not appear on the paper handed to the customer, although the
  // invoice records the commission.
  EXPECT_EQ(text.find("Alpha Bah"), std::string::npos) << text;
  EXPECT_EQ(text.find("PROFORMA"), std::string::npos);
  // No proforma number, no proforma PDF: a JSON 404.
  auto none = s.get(kDocs + "/" + id + "/proforma.pdf");
  EXPECT_EQ(none.status, 404);
  EXPECT_FALSE(none.message().empty());
  EXPECT_EQ(s.get(kDocs + "/424242/invoice.pdf").status, 404);
}

// Two documents are made first so that a restart can be told from a continued count: without it
// the third would be number 3 and not number 1.
TEST(InvoicingHttp, NumbersStartAgainEachUtcYear) {
  Shop s;
  const json line = {{"variant_id", s.soap}, {"quantity", "1"}};
  ASSERT_EQ(s.post(kDocs, s.body(json::array({line}))).status, 201);
  ASSERT_EQ(s.post(kDocs, s.body(json::array({line}))).status, 201);
  // 366 days, not 365, so that the jump also covers the full length of a leap year.
  s.p.advance_clock(366LL * 24 * 3600);
  // The token in hand dates from before the jump, so the test signs in again and replaces the
  // shop's token before it sends anything else.
  auto again = s.p.sign_in(s.p.admin().phone, s.p.admin().password);
  ASSERT_EQ(again.status, 200) << again.body.dump();
  s.token = again.body["access_token"];
  auto next = s.post(kDocs, s.body(json::array({line})));
  ASSERT_EQ(next.status, 201);
  const auto number = s.document(next.body["id"])["proforma_number"].get<std::string>();
  // year_now() still gives the year before the jump, hence the added one.
  EXPECT_EQ(number, "PF-" + std::to_string(std::stoi(year_now()) + 1) + "-0001");
}

TEST(InvoicingHttp, PriceQuote) {
  Shop s;
  // Ends at the quantity so that each call appends its own value and mode. The quote is a price
  // per unit: asking for 2 still gives 1000.00, not 2000.00.
  const std::string q = "/api/v1/pos/price-quote?variant_id=" + s.water + "&quantity=";
  EXPECT_EQ(s.get(q + "2&pricing_mode=retail").body["unit_price"], "1000.00");
  EXPECT_EQ(s.get(q + "2&pricing_mode=wholesale").body["unit_price"], "900.00");
  // A bad quantity or mode is a malformed request and gives 400, while a well-formed request for
  // an unknown article gives 404.
  EXPECT_EQ(s.get(q + "0&pricing_mode=retail").status, 400);
  EXPECT_EQ(s.get(q + "2&pricing_mode=gros").status, 400);
  EXPECT_EQ(s.get("/api/v1/pos/price-quote?variant_id=999999&quantity=1&pricing_mode=retail").status, 404);
}

// An introducer from outside the staff has to be a third party registered with that kind. The test
// tries an unknown id and one of the wrong kind, then a proper one whose fixed fee must become
// payable with the invoice.
TEST(InvoicingHttp, ThirdPartyIntroducersAreFinancesOwn) {
  Shop s;
  const json water = {{"variant_id", s.water}, {"quantity", "1"}};
  auto agent = s.post("/api/v1/treasury/third-parties", {{"kind", "om_agent"}, {"name", "Agent OM"}});
  auto broker = s.post("/api/v1/treasury/third-parties", {{"kind", "introducer"}, {"name", "Sékou Apporteur"}});
  ASSERT_EQ(agent.status, 201) << agent.body.dump();
  ASSERT_EQ(broker.status, 201) << broker.body.dump();
  // Accepts the id as a string or as a number, and gives text either way for use in bodies and
  // query strings.
  const auto id_of = [](const json& body) {
    return body["id"].is_string() ? body["id"].get<std::string>() : std::to_string(body["id"].get<std::int64_t>());
  };
  // Neither an unknown third party nor one of another kind may introduce a document.
  for (const auto& who : {std::string("424242"), id_of(agent.body)}) {
    auto refused = s.post(
        kDocs, s.body(json::array({water}), {{"introducer", {{"third_party_id", who}, {"fixed_amount", "50"}}}}));
    EXPECT_EQ(refused.status, 404) << who;
    EXPECT_EQ(refused.message(), "Apporteur introuvable.");
  }
  // The fee is a fixed 50, not a rate, and the 1000 in cash settles the single water in full, so
  // no customer is needed.
  auto made = s.post(kDocs, s.body(json::array({water}),
                                   {{"mode", "invoice"},
                                    {"introducer", {{"third_party_id", id_of(broker.body)}, {"fixed_amount", "50"}}},
                                    {"payments", {{{"method", "cash"}, {"amount", "1000"}}}}}));
  ASSERT_EQ(made.status, 201) << made.body.dump();
  auto owed = s.get("/api/v1/commissions/entries?third_party_id=" + id_of(broker.body));
  ASSERT_EQ(owed.body.size(), 1u) << owed.body.dump();
  EXPECT_EQ(owed.body[0]["amount"], "50.00");
  EXPECT_EQ(owed.body[0]["status"], "payable");
}

// The verification address printed on a PDF, cut from its text: the token after "/v/".
std::string printed_token(const std::string& text) {
  const auto at = text.find("/v/");
  if (at == std::string::npos) return "";
  auto end = text.find_first_of(" \n", at + 3);
  return text.substr(at + 3, end == std::string::npos ? std::string::npos : end - at - 3);
}

// A register sale and a back-office invoice share one customer's account. Their verification
// addresses are taken once, before any repayment, and then reread after each one, so the test
// shows that an address already printed follows the debt as it is paid off.
TEST(InvoicingHttp, SalesAndInvoicesAreVerifiedAndFollowTheirRepayments) {
  Shop s;
  const auto client = s.customer("Fanta Condé", "620600001", "100000");
  // A sale of the register on the customer's account, checked out.
  const auto sale = s.new_sale();
  s.add(sale, s.soap, 2);
  // The customer is attached before the credit payment, because that payment needs an account to
  // be charged to, and the checkout comes last.
  ASSERT_EQ(s.patch("/api/v1/pos/sales/" + sale + "/customer", {{"customer_id", client}}).status, 200);
  ASSERT_EQ(s.pay(sale, "credit", "5000", "k-verif").status, 200);
  ASSERT_EQ(s.post("/api/v1/pos/sales/" + sale + "/checkout", {{"delivery", "now"}}).status, 200);
  const auto receipt = s.get("/api/v1/pos/sales/" + sale).body["receipt_number"].get<std::string>();
  const auto sale_token = printed_token(s.pdf_text("/api/v1/pos/sales/" + sale + "/invoice.pdf"));
  ASSERT_FALSE(sale_token.empty());
  // A back-office invoice on credit, whose address the list gives.
  const auto invoice = s.post(kDocs, s.body({{{"variant_id", s.water}, {"quantity", "4"}}},
                                            {{"mode", "invoice"}, {"customer_id", client}, {"on_credit", true}}))
                           .body["id"]
                           .get<std::string>();
  const std::string url = s.document(invoice)["verification_url"];
  const auto invoice_token = url.substr(url.rfind('/') + 1);
  // The address on the paper and the one in the list must lead to the same page, so the tokens are
  // compared directly.
  EXPECT_EQ(printed_token(s.pdf_text(kDocs + "/" + invoice + "/invoice.pdf")), invoice_token);

  // Fetches the page again at each call, so a check sees the state after the latest repayment.
  const auto page = [&](const std::string& token) { return s.get("/api/v1/public/verify/" + token).body; };
  EXPECT_EQ(page(sale_token)["kind_label"], "Ticket de caisse");
  EXPECT_EQ(page(sale_token)["number"], receipt);
  EXPECT_EQ(page(sale_token)["amount"], "5000.00");
  EXPECT_EQ(page(invoice_token)["kind_label"], "Facture");
  EXPECT_EQ(page(invoice_token)["number"], s.document(invoice)["invoice_number"]);

  // One repayment and what both documents must show after it. The effects add up from step to
  // step, so the order of the table matters.
  struct Step {
    json allocations;
    const char *sale_status, *invoice_status, *invoice_state;
  };
  // The first step repays nothing and checks the starting point. The second puts 1000 on the sale
  // of 5000 and 4000 on the invoice of 4000, which settles the invoice alone. The third pays the
  // sale's last 4000 and must leave the invoice as it was.
  const Step steps[] = {
      {json::array(), "Non payée", "Non payée", "unpaid"},
      {{{{"sale_id", sale}, {"amount", "1000"}}, {{"sale_id", invoice}, {"amount", "4000"}}},
       "Partiellement payée",
       "Payée",
       "paid"},
      {{{{"sale_id", sale}, {"amount", "4000"}}}, "Payée", "Payée", "paid"},
  };
  for (const auto& step : steps) {
    if (!step.allocations.empty()) {
      // The amount sent is the sum of the allocations, 5000 in the second step, so no part of the
      // repayment is left unallocated.
      MoneyTotal sum;
      for (const auto& a : step.allocations) sum.add(*Money::parse(a["amount"].get<std::string>()));
      auto r = s.post("/api/v1/customers/" + client + "/repayments", {{"amount", sum.to_string()},
                                                                      {"method", "cash"},
                                                                      {"account_id", s.accounts["cash"]},
                                                                      {"allocations", step.allocations}});
      ASSERT_EQ(r.status, 201) << r.body.dump();
    }
    EXPECT_EQ(page(sale_token)["status"], step.sale_status) << step.allocations.dump();
    EXPECT_EQ(page(invoice_token)["status"], step.invoice_status) << step.allocations.dump();
    EXPECT_EQ(s.document(invoice)["payment_state"], step.invoice_state) << step.allocations.dump();
  }
}

// Pictures made here as a company would upload them.
std::string png_of(int width, int height) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0.8, 0.1, 0.1);
  cairo_paint(cr);
  cairo_destroy(cr);
  std::string bytes;
  cairo_surface_write_to_png_stream(
      surface,
      [](void* out, const unsigned char* data, unsigned int n) {
        // Cairo hands over the PNG in pieces, so each call appends to the string passed as its
        // closure. The lambda captures nothing, because it has to convert to a plain C function
        // pointer.
        static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), n);
        return CAIRO_STATUS_SUCCESS;
      },
      &bytes);
  cairo_surface_destroy(surface);
  return bytes;
}
std::string jpeg_of(int width, int height) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  // A new pixbuf has undefined pixels, so it is filled before encoding. It has no alpha channel,
  // and the last byte of the colour is ignored.
  gdk_pixbuf_fill(pixbuf, 0x2060a0ff);
  gchar* buffer = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", nullptr, nullptr);
  // The bytes are copied before the buffer is released; GdkPixbuf leaves it to the caller to free.
  std::string bytes(buffer, size);
  g_free(buffer);
  g_object_unref(pixbuf);
  return bytes;
}
std::string webp_of(int width, int height) {
  // Four bytes per pixel, which is also why the stride below is width * 4. The cast comes first so
  // that the product is computed as size_t and not int.
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4, 0x80);
  std::uint8_t* out = nullptr;
  const auto size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &out);
  std::string bytes(reinterpret_cast<const char*>(out), size);
  WebPFree(out);
  return bytes;
}

// The words of a PDF read by `pdftotext -bbox`, each with its page and the top of its line.
struct PlacedWord {
  int page;
  double top;
  std::string text;
};
std::vector<PlacedWord> placed_words(const std::string& html) {
  std::vector<PlacedWord> out;
  int page = 0;
  // Matches either the start of a page or a whole word, in document order, so each word gets the
  // page opened last. The "re" delimiter is needed because the pattern itself contains a bracket
  // followed by a quote.
  static const std::regex tag(R"re(<page |<word xMin="[0-9.]+" yMin="([0-9.]+)"[^>]*>([^<]*)</word>)re");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), tag); it != std::sregex_iterator(); ++it) {
    // Page matches have empty groups, and std::stod would throw on them, so they are told apart
    // first.
    if ((*it)[0].str().starts_with("<page"))
      ++page;
    else
      out.push_back({page, std::stod((*it)[1]), (*it)[2]});
  }
  return out;
}

TEST(InvoicingHttp, EachRowsCellsShareItsLineAcrossWrapsAndPages) {
  // A designation long enough to wrap, then lines enough to run over the page: every row's figures
  // sit on its designation's first line, and the next row starts under the wrapped one's last line.
  Shop s;
  const std::string long_label =
      "Ciment CPA 42,5 en sacs de cinquante kilos livré sur le chantier de Kaloum avec son déchargement";
  json lines = json::array({{{"label", long_label}, {"quantity", "3"}, {"unit_price", "87500"}}});
  // The quantity equals the row number, which lets the loop below look up each row's own figure.
  // With the wrapped line this makes 45 rows.
  for (int i = 1; i <= 44; ++i)
    lines.push_back({{"label", "Ligne" + std::to_string(i)}, {"quantity", std::to_string(i)}, {"unit_price", "1250"}});
  const auto id = s.make(lines);
  const auto words = placed_words(s.pdf_tool(kDocs + "/" + id + "/proforma.pdf", "pdftotext -bbox"));
  // Compares whole words, so "Ligne1" does not match "Ligne10". A missing word is reported with
  // ADD_FAILURE, because the fatal assertions cannot be used in a lambda that returns a value, and
  // the last word's index is returned instead.
  const auto find = [&](const std::string& text, std::size_t from = 0) {
    for (std::size_t i = from; i < words.size(); ++i)
      if (words[i].text == text) return i;
    ADD_FAILURE() << "« " << text << " » absent";
    return words.size() - 1;
  };
  // The wrapped row: its quantity, price and amount on its first line, its last word lower down.
  const auto first = find("Ciment"), last = find("déchargement", first);
  EXPECT_GT(words[last].top, words[first].top + 5);
  // Thousands are separated by a space and so split into words: 87 500 is found by "87", and 3 ×
  // 87 500 = 262 500 by "262". The search starts at the row itself to skip equal figures higher
  // up.
  const auto qty = find("3", first), price = find("87", first), amount = find("262", first);
  for (const auto at : {qty, price, amount}) EXPECT_NEAR(words[at].top, words[first].top, 0.5) << words[at].text;
  // Every row after it: its figures on its own line, each row below the one before on its page.
  double above = words[last].top;
  int page = words[first].page;
  for (int i = 1; i <= 44; ++i) {
    const auto label = find("Ligne" + std::to_string(i), first);
    const auto& row = words[label];
    // On the same page a row must be lower than the one before. After a page break the tops start
    // again, so only the page number is checked, and it may advance by one at most.
    if (row.page == page) {
      EXPECT_GT(row.top, above + 5) << row.text;
    } else {
      EXPECT_EQ(row.page, page + 1) << row.text;
      page = row.page;
    }
    above = row.top;
    // Searched from the label onwards, so the figure found is this row's and not an earlier one
    // that happens to be equal.
    const auto quantity = find(std::to_string(i), label);
    EXPECT_EQ(words[quantity].page, row.page) << row.text;
    EXPECT_NEAR(words[quantity].top, row.top, 0.5) << row.text;
    EXPECT_EQ(words[quantity + 1].text, "1") << row.text;  // 1 250 GNF, then the amount
    EXPECT_NEAR(words[quantity + 1].top, row.top, 0.5) << row.text;
  }
  EXPECT_EQ(page, 2) << "45 lines run over one page";
}

TEST(InvoicingHttp, TheCompanyLogoIsOnBothPdfs) {
  Shop s;
  const json water = {{"variant_id", s.water}, {"quantity", "1"}};
  // Both documents exist before any logo is uploaded, so the pictures found later show that the
  // PDFs use the company's current logo and not one fixed at creation.
  const auto proforma = s.post(kDocs, s.body(json::array({water}))).body["id"].get<std::string>();
  const auto invoice =
      s.post(kDocs, s.body(json::array({water}),
                           {{"mode", "invoice"}, {"payments", {{{"method", "cash"}, {"amount", "1000"}}}}}))
          .body["id"]
          .get<std::string>();
  EXPECT_TRUE(s.pdf_pictures(kDocs + "/" + invoice + "/invoice.pdf").empty());  // no logo yet
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> pictures;  // as printed
  };
  // The expected sizes are those of the picture inside the PDF. The wide PNG comes out five times
  // smaller, 6000×30 becoming 1200×6. The last entry has a PNG signature followed by filler: its
  // upload is accepted, but no picture may be printed.
  const Case cases[] = {
      {"a PNG", png_of(400, 100), {"400×100"}},
      {"a JPEG", jpeg_of(120, 90), {"120×90"}},
      {"a WebP", webp_of(64, 64), {"64×64"}},
      // Decoded no larger than a logo is ever printed, whatever the file says.
      {"a PNG of huge dimensions", png_of(6000, 30), {"1200×6"}},
      {"bytes that only start as a PNG", std::string("\x89PNG\r\n\x1a\n") + std::string(200, 'x'), {}},
  };
  // Each upload takes the place of the previous logo. The last case relies on this, since it
  // expects no picture although the WebP before it was printed.
  for (const auto& c : cases) {
    auto up = upload(s.p, "/api/v1/tenant/logo/image", "logo", c.bytes, s.token);
    ASSERT_EQ(up.status, 200) << c.name << " " << up.body.dump();
    for (const auto& path : {kDocs + "/" + invoice + "/invoice.pdf", kDocs + "/" + proforma + "/proforma.pdf"}) {
      EXPECT_EQ(s.pdf_pictures(path), c.pictures) << c.name << " " << path;
      EXPECT_NE(s.pdf_text(path).find("Total"), std::string::npos) << c.name;  // the rest is drawn all the same
    }
  }
}

}  // namespace
}  // namespace zelko::test
