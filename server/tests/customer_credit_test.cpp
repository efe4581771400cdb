// A customer's credit account over HTTP: the open documents, repayments with and without
// allocations, deposits, withdrawals, adjustments, the ceiling at the register and the statement.
#include "customers/records.hpp"
#include "customers/routes.hpp"
#include "support/pos_shop.hpp"

#include <httplib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

using nlohmann::json;
using zelko::test::Answer;
using zelko::test::PosShop;

namespace {

const std::string kCustomers = "/api/v1/customers/";

struct Credit : PosShop {
  std::string customer =
      post(kCustomers, {{"full_name", "Quincaillerie Barry"}, {"phone", "620 55 55 55"}}).body["id"].get<std::string>();

  // A sale of `soaps` soaps (2 500 each) paid on the customer's account; answers the sale's id.
  std::string credit_sale(int soaps, const std::string& who = {}) {
    const auto sale = begin_sale(soaps, who);
    pay_on_credit(sale, soaps, who);
    return sale;
  }
  // The sale's lines and customer, not yet paid.
  std::string begin_sale(int soaps, const std::string& who = {}) {
    const auto sale = new_sale(who);
    add(sale, soap, soaps, who);
    must(patch("/api/v1/pos/sales/" + sale + "/customer", {{"customer_id", customer}}, who).status == 200, "client",
         {});
    return sale;
  }
  void pay_on_credit(const std::string& sale, int soaps, const std::string& who = {}) {
    auto paid = pay(sale, "credit", std::to_string(soaps * 2500), "k-" + sale, who);
    must(paid.status == 200, "paiement", paid);
    auto done = post("/api/v1/pos/sales/" + sale + "/checkout", {{"delivery", "now"}}, who);
    must(done.status == 200, "encaissement", done);
  }
  Answer op(const std::string& what, const json& body, const std::string& who = {}) {
    return post(kCustomers + customer + "/" + what, body, who);
  }
  json record() { return get(kCustomers + customer).body; }
  json entries() { return get(kCustomers + customer + "/entries").body; }
  std::string balance() { return record()["credit_balance"]; }
  // Key → outstanding.
  std::map<std::string, std::string> open() {
    std::map<std::string, std::string> out;
    for (const auto& d : get(kCustomers + customer + "/settlement").body) out[d["key"]] = d["outstanding"];
    return out;
  }
  // The same, of the documents (not the opening balances), as the rows kept beside the ledger hold it.
  std::map<std::string, std::string> kept() {
    std::map<std::string, std::string> out;
    p.write_beside([&](zelko::db::Connection& c) {
      zelko::db::Statement q(c,
                             "SELECT kind, document_id, outstanding FROM customer_open_documents"
                             " WHERE customer_id = ? AND charged > 0");
      q.bind(1, std::int64_t{std::stoll(customer)});
      while (q.step())
        out[q.get_text("kind") + ":" + std::to_string(q.get_int("document_id"))] =
            q.get_money("outstanding").to_string();
    });
    return out;
  }
  std::map<std::string, std::string> open_documents() {
    auto out = open();
    std::erase_if(out, [](const auto& d) { return d.first.starts_with("other:"); });
    return out;
  }
};

}  // namespace

TEST(CustomerCreditHttp, RepaymentRefusalsAreFrenchAndChangeNothing) {
  Credit s;
  const auto a = s.credit_sale(4);  // 10 000
  const auto b = s.credit_sale(2);  // 5 000
  const auto other = s.post(kCustomers, {{"full_name", "Autre client"}, {"phone", "620 00 00 09"}}).body["id"];
  const auto foreign_project = s.post(kCustomers + other.get<std::string>() + "/projects", {{"name", "Kipé"}});
  ASSERT_EQ(foreign_project.status, 201);
  std::string opening_key;
  ASSERT_EQ(s.op("opening-balance", {{"amount", "1000"}}).status, 200);
  for (const auto& [key, left] : s.open())
    if (key.rfind("other:", 0) == 0) opening_key = key;
  ASSERT_FALSE(opening_key.empty());

  auto alloc = [](const std::string& sale, json amount) { return json{{"sale_id", sale}, {"amount", amount}}; };
  struct Case {
    const char* name;
    json body;
  } cases[] = {
      {"montant nul", {{"amount", "0"}, {"allocations", json::array()}}},
      {"montant négatif", {{"amount", -500}, {"allocations", json::array()}}},
      {"montant illisible", {{"amount", "12,5"}}},
      {"au-delà du reste dû", {{"amount", "20000"}, {"allocations", {alloc(a, "10000.01")}}}},
      {"solde d'ouverture", {{"amount", "1000"}, {"allocations", {json{{"key", opening_key}, {"amount", "500"}}}}}},
      {"document d'un autre", {{"amount", "1000"}, {"allocations", {alloc("999999", "500")}}}},
      {"deux fois le même", {{"amount", "9000"}, {"allocations", {alloc(a, "4000"), alloc(a, "4000")}}}},
      {"deux documents dans une affectation",
       {{"amount", "9000"}, {"allocations", {json{{"sale_id", a}, {"sales_order_id", "1"}, {"amount", "10"}}}}}},
      {"affectation nulle", {{"amount", "9000"}, {"allocations", {alloc(a, "0")}}}},
      {"affectations au-delà du montant", {{"amount", "9000"}, {"allocations", {alloc(a, "6000"), alloc(b, "5000")}}}},
      {"compte inconnu", {{"amount", "1000"}, {"account_id", "999"}, {"method", "cash"}}},
      {"chantier d'un autre", {{"amount", "1000"}, {"project_id", foreign_project.body["id"]}}},
  };
  const auto before_entries = s.entries();
  const auto before_open = s.open();
  const auto before_cash = s.balance_of("cash");
  for (const auto& c : cases) {
    auto r = s.op("repayments", c.body);
    EXPECT_EQ(r.status, 422) << c.name << " " << r.body.dump();
    EXPECT_FALSE(r.message().empty()) << c.name;
    EXPECT_EQ(s.entries(), before_entries) << c.name;
    EXPECT_EQ(s.open(), before_open) << c.name;
    EXPECT_EQ(s.balance_of("cash"), before_cash) << c.name;
  }
  EXPECT_EQ(s.balance(), "16000.00");
  EXPECT_EQ(s.post(kCustomers + "999/repayments", {{"amount", "1000"}}).status, 404);

  // The spread passes the opening balance over; it owes what the balance holds beyond the documents.
  ASSERT_EQ(s.op("repayments", {{"amount", "15600"}}).status, 201);
  EXPECT_EQ(s.open(), (std::map<std::string, std::string>{
                          {"sale:" + a, "0.00"}, {"sale:" + b, "0.00"}, {opening_key, "400.00"}}));
}

TEST(CustomerCreditHttp, RepaymentsSettleTheDocumentsTheyNameOrTheOldestAndTheRestIsThePool) {
  Credit s;
  const auto a = s.credit_sale(4);  // 10 000
  const auto b = s.credit_sale(2);  // 5 000
  const auto c = s.credit_sale(8);  // 20 000
  const auto key = [](const std::string& sale) { return "sale:" + sale; };
  const auto docs = s.get(kCustomers + s.customer + "/settlement").body;
  ASSERT_EQ(docs.size(), 3u);
  EXPECT_EQ(docs[0]["sale_id"], a);
  EXPECT_TRUE(docs[0]["number"].is_string());
  EXPECT_EQ(docs[0]["due_date"], nullptr);
  EXPECT_EQ(docs[0]["issued_at"].get<std::string>().size(), 20u);

  // Allocated as sent, through the cash account.
  const auto cash = s.balance_of("cash");
  auto r = s.op("repayments", {{"amount", "9000"},
                               {"account_id", s.accounts["cash"]},
                               {"method", "cash"},
                               {"note", "Versement Alpha"},
                               {"allocations",
                                {json{{"sale_id", b}, {"sales_order_id", nullptr}, {"amount", "5000"}},
                                 json{{"sale_id", c}, {"amount", 4000}}}}});
  ASSERT_EQ(r.status, 201) << r.body.dump();
  EXPECT_EQ(s.open(),
            (std::map<std::string, std::string>{{key(a), "10000.00"}, {key(b), "0.00"}, {key(c), "16000.00"}}));
  EXPECT_EQ(s.balance(), "26000.00");
  const auto e = s.entries().at(0);
  EXPECT_EQ(e["entry_type"], "repayment");
  EXPECT_EQ(e["amount"], "9000.00");
  EXPECT_EQ(e["balance_after"], "26000.00");
  EXPECT_EQ(e["note"], "Versement Alpha");
  EXPECT_EQ(std::stod(s.balance_of("cash")) - std::stod(cash), 9000.0);

  // Nothing allocated: the oldest first, stopping inside the second one.
  ASSERT_EQ(s.op("repayments", {{"amount", "12000"}, {"allocations", json::array()}}).status, 201);
  EXPECT_EQ(s.open(), (std::map<std::string, std::string>{{key(a), "0.00"}, {key(b), "0.00"}, {key(c), "14000.00"}}));
  // A return put on the account settles its own sale first.
  const std::string item = s.get("/api/v1/pos/sales/" + c).body["items"].at(0)["id"];
  ASSERT_EQ(s.post("/api/v1/pos/sales/" + c + "/returns",
                   {{"lines", {json{{"sale_item_id", item}, {"quantity", 2}}}}, {"refund_mode", "account_credit"}})
                .status,
            201);
  EXPECT_EQ(s.open()[key(c)], "9000.00");
  // Above the debt: the document is settled, the rest leaves the customer in credit.
  ASSERT_EQ(s.op("repayments", {{"amount", "15000"}}).status, 201);
  EXPECT_EQ(s.open()[key(c)], "0.00");
  EXPECT_EQ(s.balance(), "-6000.00");
  EXPECT_EQ(s.entries().at(0)["balance_after"], "-6000.00");
}

TEST(CustomerCreditHttp, DepositsWithdrawalsAndAdjustmentsMoveTheBalanceTheSubAccountAndTheTill) {
  Credit s;
  const auto cashier = s.p.user("cashier", "+224620000003");
  const auto project = s.op("projects", {{"name", "Chantier Kipé"}}).body["id"].get<std::string>();
  auto project_balance = [&]() {
    for (const auto& p : s.get(kCustomers + s.customer + "/projects").body)
      if (p["id"] == project) return p["credit_balance"].get<std::string>();
    return std::string("absent");
  };
  const auto cash = std::stod(s.balance_of("cash"));

  ASSERT_EQ(s.op("deposits",
                 {{"amount", 30000}, {"account_id", s.accounts["cash"]}, {"method", "cash"}, {"project_id", project}},
                 cashier.access)
                .status,
            201);
  EXPECT_EQ(s.balance(), "-30000.00");
  EXPECT_EQ(project_balance(), "-30000.00");
  EXPECT_EQ(std::stod(s.balance_of("cash")) - cash, 30000.0);

  // The withdrawal is capped at the credit held; a sub-account sent anyway is ignored.
  auto over = s.op("withdrawals", {{"amount", "30000.01"}, {"account_id", s.accounts["cash"]}}, cashier.access);
  EXPECT_EQ(over.status, 422);
  EXPECT_EQ(over.message(), "Le retrait dépasse l'avoir du client.");
  for (const json& bad : {json{{"amount", "0"}}, json{{"amount", "-5"}}, json{{"amount", "abc"}}})
    EXPECT_EQ(s.op("withdrawals", bad, cashier.access).status, 422) << bad.dump();
  ASSERT_EQ(s.op("withdrawals", {{"amount", "20000"}, {"account_id", s.accounts["cash"]}, {"project_id", project}},
                 cashier.access)
                .status,
            201);
  EXPECT_EQ(s.balance(), "-10000.00");
  EXPECT_EQ(project_balance(), "-30000.00");
  EXPECT_EQ(std::stod(s.balance_of("cash")) - cash, 10000.0);

  // Adjustments: only with the credit right, a signed amount, a motive.
  auto refused = s.op("adjustments", {{"delta", "5000"}, {"note", "Reprise"}}, cashier.access);
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.message(), "Action réservée aux responsables.");
  for (const json& bad : {json{{"delta", "0"}, {"note", "x"}}, json{{"delta", "-0"}, {"note", "x"}},
                          json{{"delta", "100"}, {"note", "   "}}, json{{"delta", "100"}}})
    EXPECT_EQ(s.op("adjustments", bad).status, 422) << bad.dump();
  ASSERT_EQ(s.op("adjustments", {{"delta", "-15000"}, {"note", "  Facture oubliée  "}}).status, 201);
  ASSERT_EQ(s.op("adjustments", {{"delta", 40000}, {"note", "Reprise"}}).status, 201);
  EXPECT_EQ(s.balance(), "15000.00");
  EXPECT_EQ(std::stod(s.balance_of("cash")) - cash, 10000.0);

  // Newest first, even within one second; each with the balance after it.
  std::vector<std::tuple<std::string, std::string, std::string>> got;
  for (const auto& e : s.entries()) got.emplace_back(e["entry_type"], e["amount"], e["balance_after"]);
  EXPECT_EQ(got, (std::vector<std::tuple<std::string, std::string, std::string>>{
                     {"adjustment", "40000.00", "15000.00"},
                     {"adjustment", "-15000.00", "-25000.00"},
                     {"withdrawal", "20000.00", "-10000.00"},
                     {"deposit", "30000.00", "-30000.00"},
                 }));
  EXPECT_EQ(s.entries().at(1)["note"], "Facture oubliée");
  // Adjustments are not documents to settle.
  EXPECT_TRUE(s.get(kCustomers + s.customer + "/settlement").body.empty());
}

TEST(CustomerCreditHttp, TheRegisterRefusesACreditPaymentAboveTheCeiling) {
  Credit s;
  ASSERT_EQ(s.patch(kCustomers + s.customer, {{"credit_limit", "12000"}}).status, 200);
  s.credit_sale(4);  // 10 000 of 12 000
  const auto sale = s.new_sale();
  s.add(sale, s.soap, 1);
  ASSERT_EQ(s.patch("/api/v1/pos/sales/" + sale + "/customer", {{"customer_id", s.customer}}).status, 200);
  auto over = s.pay(sale, "credit", "2500", "k-over");
  EXPECT_EQ(over.status, 422) << over.body.dump();
  EXPECT_EQ(over.message(), "Plafond de crédit dépassé (disponible : 2 000 GNF).");
  EXPECT_EQ(s.balance(), "10000.00");
  EXPECT_EQ(s.get("/api/v1/pos/sales/" + sale).body["payments"].size(), 0u);
  // Within it the payment goes through; a ceiling of 0 is none.
  EXPECT_EQ(s.pay(sale, "credit", "2000", "k-within").status, 200);
  ASSERT_EQ(s.patch(kCustomers + s.customer, {{"credit_limit", "0"}}).status, 200);
  EXPECT_EQ(s.pay(sale, "credit", "500", "k-none").status, 200);
  EXPECT_EQ(s.balance(), "12500.00");
}

TEST(CustomerCreditHttp, TheStatementIsAPdfOfTheLedgerWithItsClosingBalance) {
  Credit s;
  ASSERT_EQ(s.patch(kCustomers + s.customer, {{"payment_terms_days", 30}}).status, 200);
  s.credit_sale(4);
  ASSERT_EQ(s.op("repayments", {{"amount", "3000"}, {"note", "Acompte Alpha"}}).status, 201);
  httplib::Client raw("127.0.0.1", s.p.server().port());
  auto pdf = raw.Get((kCustomers + s.customer + "/statement.pdf").c_str(), {{"Authorization", "Bearer " + s.token}});
  ASSERT_TRUE(pdf);
  ASSERT_EQ(pdf->status, 200);
  EXPECT_EQ(pdf->get_header_value("Content-Type"), "application/pdf");
  EXPECT_EQ(pdf->get_header_value("Content-Disposition"), "inline; filename=\"releve-" + s.customer + ".pdf\"");
  const auto file = s.p.home() / "releve.pdf";
  std::ofstream(file, std::ios::binary) << pdf->body;
  std::string words;
  if (FILE* f = popen(("pdftotext -layout " + file.string() + " -").c_str(), "r")) {
    char buf[4096];
    while (auto n = fread(buf, 1, sizeof buf, f)) words.append(buf, n);
    pclose(f);
  }
  for (const char* expected :
       {"RELEVÉ DE COMPTE", "Quincaillerie Barry", "Achat / livraison à crédit", "Remboursement", "Acompte Alpha",
        "Solde final : 7 000 GNF", "Documents restant dus", "échéance", "Page 1 / 1"})
    EXPECT_NE(words.find(expected), std::string::npos) << expected << "\n" << words;
  auto unknown = s.get(kCustomers + "999/statement.pdf");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.message(), "Client introuvable.");
}

// What each document still owes is kept as a row beside the ledger, so that a repayment spread over
// the oldest reads only those it reaches: after every kind of movement the rows hold what the ledger
// itself gives, and the migration that brings them finds the same from the ledger alone.
TEST(CustomerCreditHttp, TheKeptOutstandingOfEachDocumentIsWhatTheLedgerGives) {
  Credit s;
  // Four sales begun in id order, dated out of it: the second and the fourth the oldest, the first
  // and the third at the same second, the third given the smaller receipt number.
  const std::string a = s.begin_sale(4), b = s.begin_sale(2), c = s.begin_sale(8), d = s.begin_sale(3);
  s.p.seed([&](zelko::db::Connection& db) {
    for (const auto& [sale, at] : {std::pair{a, "2026-03-05T10:00:00Z"}, std::pair{b, "2026-03-01T09:00:00Z"},
                                   std::pair{c, "2026-03-05T10:00:00Z"}, std::pair{d, "2026-03-02T08:00:00Z"}})
      zelko::db::Statement(db, "UPDATE sales SET created_at = ? WHERE id = ?")
          .bind_all(std::string(at), std::int64_t{std::stoll(sale)})
          .run();
  });
  const auto key = [](const std::string& sale) { return "sale:" + sale; };
  using Open = std::map<std::string, std::string>;
  struct Step {
    const char* name;
    std::function<void()> run;
    Open expected;  // what each document still owes after it
  } steps[] = {
      {"ventes à crédit",
       [&] {
         s.pay_on_credit(b, 2);
         s.pay_on_credit(c, 8);
         s.pay_on_credit(a, 4);
         s.pay_on_credit(d, 3);
       },
       {{key(a), "10000.00"}, {key(b), "5000.00"}, {key(c), "20000.00"}, {key(d), "7500.00"}}},
      {"solde d'ouverture",
       [&] {
         ASSERT_EQ(s.op("opening-balance", {{"amount", "1000"}}).status, 200);
       },
       {{key(a), "10000.00"}, {key(b), "5000.00"}, {key(c), "20000.00"}, {key(d), "7500.00"}}},
      {"remboursement affecté en partie",
       [&] {
         ASSERT_EQ(s.op("repayments", {{"amount", "3000"}, {"allocations", {json{{"sale_id", a}, {"amount", "3000"}}}}})
                       .status,
                   201);
       },
       {{key(a), "7000.00"}, {key(b), "5000.00"}, {key(c), "20000.00"}, {key(d), "7500.00"}}},
      {"retour porté au compte",
       [&] {
         const std::string item = s.get("/api/v1/pos/sales/" + d).body["items"].at(0)["id"];
         ASSERT_EQ(
             s.post("/api/v1/pos/sales/" + d + "/returns",
                    {{"lines", {json{{"sale_item_id", item}, {"quantity", 1}}}}, {"refund_mode", "account_credit"}})
                 .status,
             201);
       },
       {{key(a), "7000.00"}, {key(b), "5000.00"}, {key(c), "20000.00"}, {key(d), "5000.00"}}},
      // The oldest two settled, then the rest goes to the same-second pair by receipt number:
      // the third sale before the first, although the first has the smaller id.
      {"remboursement réparti",
       [&] {
         ASSERT_EQ(s.op("repayments", {{"amount", "14000"}}).status, 201);
       },
       {{key(a), "7000.00"}, {key(b), "0.00"}, {key(c), "16000.00"}, {key(d), "0.00"}}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.run();
    EXPECT_EQ(s.open_documents(), step.expected);
    EXPECT_EQ(s.kept(), s.open_documents());
  }

  // The rows made again from the ledger alone by the migration that brought them.
  s.p.seed([&](zelko::db::Connection& db) {
    db.exec("DROP TABLE customer_open_documents");
    for (const auto& m : zelko::customers::migrations())
      if (m.name.starts_with("what each receivable document still owes")) db.exec(std::string(m.sql));
  });
  EXPECT_EQ(s.kept(), (Open{{key(a), "7000.00"}, {key(b), "0.00"}, {key(c), "16000.00"}, {key(d), "0.00"}}));

  // Beyond the debt: every document settled, the rest in the pool, the opening balance untouched.
  ASSERT_EQ(s.op("repayments", {{"amount", "30000"}}).status, 201);
  EXPECT_EQ(s.kept(), (Open{{key(a), "0.00"}, {key(b), "0.00"}, {key(c), "0.00"}, {key(d), "0.00"}}));
  EXPECT_EQ(s.kept(), s.open_documents());
  EXPECT_EQ(s.balance(), "-6000.00");
}

// The ledger's reply is written as text from the rows: it reads as the entries written one by one
// as JSON documents would, notes with quotes, tabs and accents included.
TEST(CustomerCreditHttp, TheLedgerReadsAsItsEntriesWrittenOneByOne) {
  Credit s;
  s.credit_sale(2);
  const auto project = s.op("projects", {{"name", "Chantier Kipé"}}).body["id"];
  ASSERT_EQ(s.op("deposits",
                 {{"amount", "1000"}, {"project_id", project}, {"note", "Dépôt \"spécial\"\tà l'agence \\ Kaloum"}})
                .status,
            201);
  ASSERT_EQ(s.op("adjustments", {{"delta", "-250.50"}, {"note", "Écart de caisse"}}).status, 201);
  ASSERT_EQ(s.op("repayments", {{"amount", "500"}}).status, 201);
  const auto got = s.get(kCustomers + s.customer + "/entries");
  ASSERT_EQ(got.status, 200);
  json expected = json::array();
  s.p.write_beside([&](zelko::db::Connection& c) {
    for (const auto& e : zelko::customers::list_entries(c, std::stoll(s.customer)))
      expected.push_back(zelko::customers::entry_json(e));
  });
  ASSERT_EQ(expected.size(), 4u);
  EXPECT_EQ(got.body, expected);
}

// The ledger's newest page is the head of the whole ledger, whatever its size; a limit that is not
// a whole number above 0 is refused.
TEST(CustomerCreditHttp, TheLedgersNewestPageIsTheHeadOfTheWholeLedger) {
  Credit s;
  s.credit_sale(1);
  s.credit_sale(2);
  ASSERT_EQ(s.op("adjustments", {{"delta", "-100"}, {"note", "Écart"}}).status, 201);
  ASSERT_EQ(s.op("repayments", {{"amount", "500"}}).status, 201);
  ASSERT_EQ(s.op("deposits", {{"amount", "700"}}).status, 201);
  const auto whole = s.entries();
  ASSERT_EQ(whole.size(), 5u);
  for (const auto& [limit, rows] :
       std::vector<std::pair<std::string, std::size_t>>{{"1", 1}, {"3", 3}, {"5", 5}, {"40", 5}}) {
    const auto page = s.get(kCustomers + s.customer + "/entries?limit=" + limit);
    ASSERT_EQ(page.status, 200) << limit;
    EXPECT_EQ(page.body, json(std::vector<json>(whole.begin(), whole.begin() + static_cast<long>(rows)))) << limit;
  }
  for (const char* bad : {"0", "-2", "x", "2.5"}) {
    EXPECT_EQ(s.get(kCustomers + s.customer + "/entries?limit=" + bad).status, 400) << bad;
  }
  EXPECT_EQ(s.get(kCustomers + std::string("999999/entries?limit=3")).status, 404);
}
