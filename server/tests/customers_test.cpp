// The customer master over HTTP: creation and its defaults, the edit form's refusals, the right to
// move ceilings, codes and balances, sub-accounts, opening balances, and the one typed ledger the
// register writes too.
#include "support/brotli.hpp"
#include "support/pos_shop.hpp"

#include <gtest/gtest.h>

using nlohmann::json;
using zelko::test::Account;
using zelko::test::Answer;
using zelko::test::PosShop;
using zelko::test::Provisioned;

namespace {

const std::string kCustomers = "/api/v1/customers/";

// One provisioned server per test, with the admin's token kept for the helpers. The tests that
// call p.seed() take their tokens again afterwards before sending more requests.
struct Shop {
  Provisioned p;
  std::string admin = p.admin().access;

  // An empty who means the admin. The status check does not stop the test, so after a refusal the
  // caller receives the error body instead of a record.
  json create(const json& body, const std::string& who = {}) {
    auto a = p.api().post(kCustomers, body, who.empty() ? admin : who);
    EXPECT_EQ(a.status, 201) << a.body.dump();
    return a.body;
  }
  std::string customer(const std::string& name, const std::string& phone = "+224 620 00 00 00") {
    return create({{"full_name", name}, {"phone", phone}})["id"];
  }
  // Does not check the status, unlike get(), so an unknown id gives back the error body.
  json one(const std::string& id) { return p.api().get(kCustomers + id, admin).body; }
  Answer post(const std::string& path, const json& body, const std::string& who = {}) {
    return p.api().post(kCustomers + path, body, who.empty() ? admin : who);
  }
  Answer patch(const std::string& path, const json& body, const std::string& who = {}) {
    return p.api().patch(kCustomers + path, body, who.empty() ? admin : who);
  }
  // Expects 200; a test that wants a 404 calls p.api().get() directly.
  json get(const std::string& path, const std::string& who = {}) {
    auto a = p.api().get(kCustomers + path, who.empty() ? admin : who);
    EXPECT_EQ(a.status, 200) << path << " " << a.body.dump();
    return a.body;
  }
};

// The twelve keys the edit form always sends, from a record as the server gave it.
json edit_form(const json& c) {
  // The const operator[] of nlohmann::json requires the key to exist, so c has to be a complete
  // customer record, never an error reply.
  json out;
  for (const char* k :
       {"full_name", "contact_name", "phone", "email", "address", "customer_type", "discount_rate", "credit_limit",
        "payment_terms_days", "whatsapp_opt_in", "is_active", "recruited_by_employee_id"})
    out[k] = c[k];
  return out;
}

// Ids are strings in the JSON and integers in the database; this converts them for the seeds'
// bindings.
std::int64_t num(const std::string& id) { return static_cast<std::int64_t>(std::stoll(id)); }

// Keeps the rows' order, so comparing the result checks the sorting as well as the content.
std::vector<std::string> names(const json& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r["full_name"]);
  return out;
}

}  // namespace

TEST(CustomersHttp, CreationCarriesEveryFieldWithItsDefaultsAndTheListsReadThem) {
  Shop s;
  const auto cashier = s.p.user("cashier", "+224620000003");
  // The creation dialog's body, as a cashier sends it.
  auto pro = s.create({{"full_name", "  Quincaillerie Barry  "},
                       {"contact_name", "Alpha Barry"},
                       {"phone", "+224 621 44 55 66"},
                       {"email", "barry@example.gn"},
                       {"address", "Madina"},
                       {"credit_limit", "500000"},
                       {"customer_type", "b2b"},
                       {"discount_rate", "12.5"},
                       {"payment_terms_days", 30}},
                      cashier.access);
  // The blanks around the name are dropped before it is stored.
  EXPECT_EQ(pro["full_name"], "Quincaillerie Barry");
  EXPECT_EQ(pro["discount_rate"], "12.5");
  // Amounts come back with two decimals whatever was sent, while the rate keeps its short form.
  EXPECT_EQ(pro["credit_limit"], "500000.00");
  EXPECT_EQ(pro["credit_available"], "500000.00");
  EXPECT_EQ(pro["payment_terms_days"], 30);
  EXPECT_EQ(pro["code"], nullptr);
  // The invoicing editor's body: everything else takes its default.
  auto plain = s.create({{"full_name", "Mariama Sow"}, {"phone", "620 11 22 33"}});
  // The whole record is compared, so a key added to the reply or a changed default fails here.
  // Only the id is taken from the reply, as the server chooses it.
  EXPECT_EQ(plain, json::parse(R"({"id":")" + plain["id"].get<std::string>() + R"(","code":null,
      "full_name":"Mariama Sow","contact_name":null,"phone":"620 11 22 33","email":null,"address":null,
      "customer_type":"retail","discount_rate":"0","credit_limit":"0.00","credit_balance":"0.00",
      "credit_available":"0.00","payment_terms_days":0,"whatsapp_opt_in":false,"is_active":true,
      "recruited_by_employee_id":null,"notes":null,"loyalty_points":0})"));

  // A missing phone, a missing name and a name of blanks only are each refused.
  for (const json& bad :
       {json{{"full_name", "Sans téléphone"}}, json{{"phone", "620"}}, json{{"full_name", " "}, {"phone", "620"}}}) {
    auto a = s.p.api().post(kCustomers, bad, s.admin);
    EXPECT_EQ(a.status, 422) << bad.dump();
    EXPECT_TRUE(a.body["errors"]["json"].is_object()) << a.body.dump();
  }

  // A ceiling below the balance leaves nothing available; the debtors come largest first.
  const auto owes_more = s.customer("Ibrahima Camara");
  // An opening balance may pass the ceiling: 650000 against 500000 is accepted, and the credit
  // available then reads 0.00 rather than -150000.00.
  ASSERT_EQ(s.post(pro["id"].get<std::string>() + "/opening-balance", {{"amount", "650000"}}).status, 200);
  ASSERT_EQ(s.post(owes_more + "/opening-balance", {{"amount", "900000"}}).status, 200);
  EXPECT_EQ(s.one(pro["id"])["credit_available"], "0.00");
  // Mariama Sow owes nothing and is left out; 900000 comes before 650000.
  EXPECT_EQ(names(s.get("debtors", cashier.access)),
            (std::vector<std::string>{"Ibrahima Camara", "Quincaillerie Barry"}));
  // Sorted by name: the creation order was Barry, Sow, Camara.
  EXPECT_EQ(names(s.get("", cashier.access)),
            (std::vector<std::string>{"Ibrahima Camara", "Mariama Sow", "Quincaillerie Barry"}));
  // The search of the register also finds a professional customer by its contact.
  EXPECT_EQ(names(s.get("?search=alpha", cashier.access)), (std::vector<std::string>{"Quincaillerie Barry"}));
  // The phone is stored as "620 11 22 33", so digits typed without blanks must still match it.
  EXPECT_EQ(names(s.get("?search=62011", cashier.access)), (std::vector<std::string>{"Mariama Sow"}));

  // An id that is not a number gets the same answer as one that does not exist.
  for (const char* unknown : {"999", "abc"}) {
    auto a = s.p.api().get(kCustomers + unknown, cashier.access);
    EXPECT_EQ(a.status, 404);
    EXPECT_EQ(a.message(), "Client introuvable.");
  }
}

TEST(CustomersHttp, EditRefusalsAreFrenchPerFieldAndChangeNothing) {
  Shop s;
  const auto id = s.create({{"full_name", "Boutique Diallo"},
                            {"phone", "620 00 00 01"},
                            {"customer_type", "b2b"},
                            {"discount_rate", "5"},
                            {"credit_limit", "100000"}})["id"]
                      .get<std::string>();
  const auto before = s.one(id);
  // One refused value per case: a rate above 100, too many days, a fraction of a day, a negative
  // ceiling, a blank name, an unknown type, a malformed address, an empty phone, and a recruiter
  // when no employee exists.
  struct Case {
    const char* field;
    json value;
  } cases[] = {
      {"discount_rate", "100.5"},
      {"payment_terms_days", 400},
      {"payment_terms_days", 2.5},
      {"credit_limit", "-1"},
      {"full_name", "   "},
      {"customer_type", "vip"},
      {"email", "pas-une-adresse"},
      {"phone", ""},
      {"recruited_by_employee_id", "77"},
  };
  for (const auto& c : cases) {
    auto form = edit_form(before);
    form["full_name"] = "Nouveau nom";  // a valid change beside the refused one is not kept either
    // Set after the valid name, so that in the full_name case the blank value replaces it and is
    // the one sent.
    form[c.field] = c.value;
    auto a = s.patch(id, form);
    EXPECT_EQ(a.status, 422) << c.field << " " << a.body.dump();
    EXPECT_TRUE(a.body["errors"]["json"].contains(c.field)) << a.body.dump();
    EXPECT_FALSE(a.message().empty());
    // The full record is read again, which shows that the valid new name was not saved either.
    EXPECT_EQ(s.one(id), before) << c.field;
  }
  // Every refused field is named at once.
  auto form = edit_form(before);
  form["discount_rate"] = "-3";
  form["payment_terms_days"] = "deux";
  auto both = s.patch(id, form);
  ASSERT_EQ(both.status, 422);
  // Exactly two: the ten other fields of the form are valid and must not be reported.
  EXPECT_EQ(both.body["errors"]["json"].size(), 2u) << both.body.dump();

  // The form itself is valid, so the unknown customer is the only reason left for the refusal.
  auto missing = s.patch("424242", edit_form(before));
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.message(), "Client introuvable.");
}

TEST(CustomersHttp, OnlyTheCreditRightMovesCeilingsCodesAndBalances) {
  Shop s;
  const auto cashier = s.p.user("cashier", "+224620000003");
  const auto manager = s.p.user("manager", "+224620000004");
  const auto id = s.create({{"full_name", "Entreprise Bah"},
                            {"phone", "620 10 10 10"},
                            {"customer_type", "b2b"},
                            {"credit_limit", "200000"}})["id"]
                      .get<std::string>();
  const auto project =
      s.post(id + "/projects", {{"name", "Chantier Kipé"}, {"credit_limit", "0"}}).body["id"].get<std::string>();

  // Each call runs first with the cashier's token and then with the manager's, against one
  // customer whose state carries over from case to case. The order of the cases matters: the last
  // one relies on the ceiling the one before it left.
  struct Case {
    std::string what;
    std::function<Answer(const std::string&)> call;
    int cashier_status;
    int manager_status;
  } cases[] = {
      {"codes", [&](const std::string& t) { return s.post("assign-codes", json(), t); }, 403, 200},
      {"opening balance",
       [&](const std::string& t) {
         // The final balance of 1000.00 also shows that the cashier's attempt added nothing, since
         // two accepted calls would give 2000.00.
         return s.post(id + "/opening-balance", {{"amount", "1000"}}, t);
       },
       403, 200},
      {"sub-account ceiling",
       [&](const std::string& t) {
         return s.patch(id + "/projects/" + project, {{"credit_limit", "50000"}}, t);
       },
       403, 200},
      {"changed ceiling",
       [&](const std::string& t) {
         auto form = edit_form(s.one(id));
         // Picks whichever value is not the current one, so the call is a real change. The
         // cashier's refused attempt leaves 200000.00, and the manager's then moves it to 300000.
         form["credit_limit"] = form["credit_limit"] == "200000.00" ? "300000" : "200000";
         return s.patch(id, form, t);
       },
       403, 200},
      // The form always sends the ceiling: unchanged, whatever its spelling, it is not a change.
      {"unchanged ceiling",
       [&](const std::string& t) {
         auto form = edit_form(s.one(id));
         // The phone differs by caller, so the one read at the end proves that the manager's edit
         // was saved after the cashier's.
         form["phone"] = t == cashier.access ? "620 20 20 20" : "620 30 30 30";
         // Drops the decimals, "300000.00" becoming "300000": a comparison of texts would see a
         // change here and refuse the cashier. The cut at six characters needs a ceiling of six
         // digits.
         form["credit_limit"] = json(form["credit_limit"].get<std::string>().substr(0, 6));  // "200000" or "300000"
         return s.patch(id, form, t);
       },
       200, 200},
  };
  for (auto& c : cases) {
    // Taken again for every case, because the manager's call in the previous one changed the data.
    const auto before = s.one(id);
    const auto projects_before = s.get(id + "/projects");
    auto refused = c.call(cashier.access);
    EXPECT_EQ(refused.status, c.cashier_status) << c.what << " " << refused.body.dump();
    // Only a refusal must leave everything as it was; the accepted case does change the phone.
    if (c.cashier_status == 403) {
      EXPECT_EQ(refused.message(), "Action réservée aux responsables.") << c.what;
      EXPECT_EQ(s.one(id), before) << c.what;
      EXPECT_EQ(s.get(id + "/projects"), projects_before) << c.what;
    }
    // The same action then succeeds for the manager, so the cashier was refused for the right and
    // not for the content.
    EXPECT_EQ(c.call(manager.access).status, c.manager_status) << c.what;
  }
  // What remains is the sum of the manager's accepted calls, plus the phone both could change.
  const auto after = s.one(id);
  EXPECT_EQ(after["phone"], "620 30 30 30");
  EXPECT_EQ(after["credit_limit"], "300000.00");
  EXPECT_EQ(after["credit_balance"], "1000.00");
  EXPECT_EQ(after["code"], "CL-00001");
  EXPECT_EQ(s.get(id + "/projects").at(0)["credit_limit"], "50000.00");
}

TEST(CustomersHttp, CodesFollowCreationOrderBesideATakenCodeAndASecondCallChangesNothing) {
  Shop s;
  const auto first = s.customer("Zeinab Touré");
  const auto second = s.customer("Abdoulaye Keïta");
  const auto third = s.customer("Mory Kanté");
  // The third customer takes the second code beforehand, so numbering must step over it: the first
  // gets 1, the second skips 2 and gets 3.
  s.p.seed([&](zelko::db::Connection& db) {
    zelko::db::Statement(db, "UPDATE customers SET code = 'CL-00002' WHERE id = ?").bind(1, num(third)).run();
  });
  // The token is taken again after the seed, before the next request.
  s.admin = s.p.admin().access;
  ASSERT_EQ(s.post("assign-codes", json()).status, 200);
  EXPECT_EQ(s.one(first)["code"], "CL-00001");
  EXPECT_EQ(s.one(second)["code"], "CL-00003");
  EXPECT_EQ(s.one(third)["code"], "CL-00002");
  const auto fourth = s.customer("Fanta Camara");
  // Read while the fourth customer has no code yet, to be compared with the list after two more
  // calls.
  const auto before = s.get("");
  auto again = s.post("assign-codes", json());
  ASSERT_EQ(again.status, 200);
  EXPECT_EQ(s.one(fourth)["code"], "CL-00004");
  // Nobody is left without a code by now, so this call must give out nothing and renumber nobody.
  ASSERT_EQ(s.post("assign-codes", json()).status, 200);
  auto after = s.get("");
  // The fourth customer's code is the one expected difference; once it is blanked, the two lists
  // must be equal.
  for (auto& row : after)
    if (row["id"] == fourth) row["code"] = nullptr;
  EXPECT_EQ(after, before);
}

TEST(CustomersHttp, SubAccountNamesAreUniquePerCustomerWhateverTheirCase) {
  Shop s;
  const auto id = s.customer("BTP Guinée");
  const auto other = s.customer("Sonfonia Construction");
  auto made =
      s.post(id + "/projects", {{"name", "  Chantier Étoile "}, {"reference", " E-1 "}, {"credit_limit", "250000"}});
  ASSERT_EQ(made.status, 201) << made.body.dump();
  EXPECT_EQ(made.body["name"], "Chantier Étoile");
  EXPECT_EQ(made.body["reference"], "E-1");
  EXPECT_EQ(made.body["credit_limit"], "250000.00");
  EXPECT_EQ(made.body["credit_balance"], "0.00");

  // Case and outer blanks do not make a new name, accented letters included: É and é are the same.
  // A missing name and a blank one get the same message.
  struct Case {
    json body;
    std::string message;
  } refused[] = {
      {{{"name", "chantier étoile"}}, "Ce chantier existe déjà."},
      {{{"name", " CHANTIER ÉTOILE  "}, {"reference", nullptr}}, "Ce chantier existe déjà."},
      {{{"name", "  "}}, "Le nom du chantier est obligatoire."},
      {{{"reference", "R"}}, "Le nom du chantier est obligatoire."},
      {{{"name", "Dépôt"}, {"credit_limit", "-5"}}, "Le plafond du chantier ne peut pas être négatif."},
  };
  for (const auto& c : refused) {
    auto a = s.post(id + "/projects", c.body);
    EXPECT_EQ(a.status, 422) << c.body.dump();
    EXPECT_EQ(a.message(), c.message) << c.body.dump();
  }
  // None of the refused bodies left a sub-account behind.
  EXPECT_EQ(s.get(id + "/projects").size(), 1u);
  // Another customer may have a site of the same name; an empty reference is none.
  auto same_name = s.post(other + "/projects", {{"name", "Chantier Étoile"}, {"reference", ""}});
  ASSERT_EQ(same_name.status, 201);
  EXPECT_EQ(same_name.body["reference"], nullptr);
  // The sub-account exists but belongs to the other customer, so under this customer's path it is
  // not found.
  EXPECT_EQ(s.patch(id + "/projects/" + same_name.body["id"].get<std::string>(), {{"credit_limit", "1"}}).status, 404);
  EXPECT_EQ(s.p.api().post(kCustomers + "999/projects", {{"name", "X"}}, s.admin).status, 404);
}

TEST(CustomersHttp, OpeningBalancesAddUpOnTheCustomerAndItsSubAccounts) {
  Shop s;
  const auto id = s.customer("Société Condé");
  const auto other = s.customer("Kadiatou Diallo");
  const auto site = s.post(id + "/projects", {{"name", "Route du Niger"}}).body["id"].get<std::string>();
  // A sub-account of another customer, used below to check that an amount cannot be booked on it
  // from here.
  const auto foreign_site = s.post(other + "/projects", {{"name", "Villa"}}).body["id"].get<std::string>();

  ASSERT_EQ(s.post(id + "/opening-balance", {{"amount", "100000"}, {"note", "Reprise d'historique"}}).status, 200);
  ASSERT_EQ(s.post(id + "/opening-balance", {{"amount", "50000"}, {"project_id", site}}).status, 200);
  ASSERT_EQ(s.post(id + "/opening-balance", {{"amount", "25000.50"}, {"project_id", site}}).status, 200);
  // 0 records nothing.
  ASSERT_EQ(s.post(id + "/opening-balance", {{"amount", "0"}, {"project_id", site}}).status, 200);

  // The zero amount with another customer's sub-account is refused too: recording nothing does not
  // skip the check of who owns it.
  const struct {
    json body;
    int status;
  } refused[] = {
      {{{"amount", "-10"}}, 422},
      {{{"amount", "abc"}}, 422},
      {{{"note", "sans montant"}}, 422},
      {{{"amount", "10"}, {"project_id", foreign_site}}, 422},
      {{{"amount", "0"}, {"project_id", foreign_site}}, 422},
      {{{"amount", "10"}, {"project_id", "999"}}, 422},
  };
  for (const auto& r : refused) EXPECT_EQ(s.post(id + "/opening-balance", r.body).status, r.status) << r.body.dump();

  // 100000 + 50000 + 25000.50 on the customer, of which only the last two, 75000.50, are on the
  // sub-account. The other customer is untouched by the refused calls.
  EXPECT_EQ(s.one(id)["credit_balance"], "175000.50");
  EXPECT_EQ(s.get(id + "/projects").at(0)["credit_balance"], "75000.50");
  EXPECT_EQ(s.one(other)["credit_balance"], "0.00");
  const auto entries = s.get(id + "/entries");
  // Three entries for four accepted calls, as the zero amount writes none.
  ASSERT_EQ(entries.size(), 3u) << entries.dump();
  // Newest first; the balance after each is the customer's whole balance.
  const std::vector<std::tuple<std::string, std::string, std::string, json>> want = {
      {"25000.50", "175000.50", "Solde d'ouverture", site},
      {"50000.00", "150000.00", "Solde d'ouverture", site},
      {"100000.00", "100000.00", "Reprise d'historique", nullptr},
  };
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(entries[i]["entry_type"], "adjustment");
    EXPECT_EQ(entries[i]["amount"], std::get<0>(want[i]));
    // Even for a sub-account's entry this is the customer's total: the first 50000 on the site
    // gives 150000.00, not 50000.00.
    EXPECT_EQ(entries[i]["balance_after"], std::get<1>(want[i]));
    // An entry sent without a note takes the default one.
    EXPECT_EQ(entries[i]["note"], std::get<2>(want[i]));
    EXPECT_EQ(entries[i]["project_id"], std::get<3>(want[i]));
  }
  EXPECT_EQ(s.p.api().get(kCustomers + "999/entries", s.admin).status, 404);
}

TEST(CustomersHttp, TheRegistersCreditSaleReturnAndRefundWriteTheSameTypedLedger) {
  PosShop s;
  const auto customer =
      s.post(kCustomers, {{"full_name", "Oumar Sylla"}, {"phone", "620 55 55 55"}}).body["id"].get<std::string>();
  // A debt from before the sale, so the balances after each entry cannot pass by starting from
  // zero.
  ASSERT_EQ(s.post(kCustomers + customer + "/opening-balance", {{"amount", "1000"}}).status, 200);
  const auto sale = s.new_sale();
  s.add(sale, s.soap, 4);  // 10 000
  // The customer is attached before the credit payment, which needs an account to charge.
  ASSERT_EQ(s.patch("/api/v1/pos/sales/" + sale + "/customer", {{"customer_id", customer}}).status, 200);
  ASSERT_EQ(s.pay(sale, "credit", "10000", "k-credit").status, 200);
  ASSERT_EQ(s.post("/api/v1/pos/sales/" + sale + "/checkout", {{"delivery", "now"}}).status, 200);
  // The return names a line of the sale, not a product, so the line's id is read back first.
  const std::string item = s.get("/api/v1/pos/sales/" + sale).body["items"].at(0)["id"];
  auto back = s.post(
      "/api/v1/pos/sales/" + sale + "/returns",
      {{"lines", json::array({json{{"sale_item_id", item}, {"quantity", 1}}})}, {"refund_mode", "account_credit"}});
  ASSERT_EQ(back.status, 201) << back.body.dump();
  // One of the four units has already been credited, so the refund covers only the remaining 7500
  // of the 10000.
  ASSERT_EQ(s.post("/api/v1/pos/sales/" + sale + "/refund", json::object()).status, 200);

  const auto entries = s.get(kCustomers + customer + "/entries").body;
  std::vector<std::tuple<std::string, std::string, std::string>> got;
  for (const auto& e : entries) got.emplace_back(e["entry_type"], e["amount"], e["balance_after"]);
  // Newest first, so it reads upwards: 1000, then 11000 after the sale, 8500 after the return and
  // 1000 after the refund. Refunds are stated positive here, although they lower the balance.
  EXPECT_EQ(got, (std::vector<std::tuple<std::string, std::string, std::string>>{
                     {"refund", "7500.00", "1000.00"},
                     {"refund", "2500.00", "8500.00"},
                     {"charge", "10000.00", "11000.00"},
                     {"adjustment", "1000.00", "1000.00"},
                 }));
  EXPECT_EQ(entries[0]["sale_id"], sale);
  EXPECT_EQ(s.get(kCustomers + customer).body["credit_balance"], "1000.00");
}

TEST(CustomersHttp, OrderInvoicesAndEmployeesAreReadFromTheirFamilies) {
  Shop s;
  const auto cashier = s.p.user("cashier", "+224620000003");
  const auto id = s.customer("Grossiste Kaba");
  // A known customer without invoices gets an empty list, and an unknown one a 404.
  EXPECT_EQ(s.p.api().get("/api/v1/distribution/customers/" + id + "/invoices", cashier.access).body, json::array());
  auto unknown = s.p.api().get("/api/v1/distribution/customers/999/invoices", cashier.access);
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.message(), "Client introuvable.");
  EXPECT_EQ(s.p.api().get("/api/v1/payroll/employees", cashier.access).body, json::array());

  std::string employee;
  s.p.seed([&](zelko::db::Connection& db) {
    zelko::db::Statement(db,
                         "INSERT INTO sales_orders (reference, customer_id, store_id, status, total_amount, created_at)"
                         " VALUES ('CMD-1', ?, ?, 'delivered', 3000000, 'x')")
        .bind_all(num(id), num(s.p.store_ids().front()))
        .run();
    // Read before the invoices are inserted, since they need the order's id and would replace the
    // last one.
    const auto order = db.last_insert_id();
    // Both rows use ?1, so the order is bound once. Amounts are stored in cents: 500000
    // outstanding reads as 5000.00.
    zelko::db::Statement(
        db,
        "INSERT INTO sales_order_invoices (number, kind, order_id, issued_at, total_amount, outstanding)"
        " VALUES ('FC-1', 'delivery', ?1, '2026-01-05', 2000000, 500000),"
        " ('AVC-1', 'credit_note', ?1, '2026-01-09', 100000, 0)")
        .bind(1, order)
        .run();
    zelko::db::Statement(
        db, "INSERT INTO employees (name, base_salary, created_at) VALUES ('Fatou Bangoura', 150000000, 'x')")
        .run();
    employee = std::to_string(db.last_insert_id());
  });
  // The cashier signs in again after the seed; the token from before it is not used any more.
  const auto cashier_token = s.p.sign_in(cashier.phone, cashier.password).body["access_token"].get<std::string>();
  s.admin = s.p.admin().access;
  const auto invoices = s.p.api().get("/api/v1/distribution/customers/" + id + "/invoices", cashier_token).body;
  ASSERT_EQ(invoices.size(), 2u) << invoices.dump();
  // The latest issued comes first: 9 January before 5 January.
  EXPECT_EQ(invoices[0]["number"], "AVC-1");
  // A credit note keeps a status of its own, although nothing is outstanding on it. The delivery
  // invoice has 500000 of 2000000 left, hence partially paid.
  EXPECT_EQ(invoices[0]["payment_status"], "credit_note");
  EXPECT_EQ(invoices[1]["payment_status"], "partially_paid");
  EXPECT_EQ(invoices[1]["order_reference"], "CMD-1");
  EXPECT_EQ(invoices[1]["outstanding"], "5000.00");

  // The counter sees who the employees are, not what they earn.
  const auto seen = s.p.api().get("/api/v1/payroll/employees", cashier_token).body;
  // Compared whole, so a salary, or any other key added for the cashier, fails the test.
  EXPECT_EQ(seen, json::parse(R"([{"id":")" + employee + R"(","name":"Fatou Bangoura","is_active":true}])"));
  EXPECT_EQ(s.p.api().get("/api/v1/payroll/employees", s.admin).body.at(0)["base_salary"], "1500000.00");

  // A recruiter must be one of them.
  auto form = edit_form(s.one(id));
  // The employee now exists, so the cashier's form is accepted with it.
  form["recruited_by_employee_id"] = employee;
  ASSERT_EQ(s.patch(id, form, cashier_token).status, 200);
  EXPECT_EQ(s.one(id)["recruited_by_employee_id"], employee);
}

TEST(CustomersHttp, TheListsWriteEachRecordAsTheSingleReplyDoesWhateverItsTexts) {
  Shop s;
  // Stored before the text checks existed: a control character, bytes that are not UTF-8.
  s.p.seed([](zelko::db::Connection& db) {
    // Written straight into the table, because such texts would not come in through the API. The
    // byte C3 announces a second byte that 28, a plain parenthesis, cannot be.
    zelko::db::Statement(db,
                         "INSERT INTO customers (full_name, phone, notes, credit_balance, created_at)"
                         " VALUES (?, '620', ?, 250000, 'x')")
        .bind_all(std::string("Ancien \xC3\x28 client"), std::string("ligne 1\nligne 2\t\x01"))
        .run();
  });
  s.admin = s.p.admin().access;
  // Quotes and backslashes have to be escaped in JSON, and the next customer adds a four-byte
  // character.
  s.create({{"full_name", "Boutique \"Le Phare\""}, {"phone", "620 00 00 01"}, {"address", "C:\\dépôt"}});
  const auto pro = s.create({{"full_name", "Aïssatou 😀 Bah"},
                             {"contact_name", "Fanta « la grande »"},
                             {"phone", "+224 621"},
                             {"email", "a@b.gn"},
                             {"customer_type", "b2b"},
                             {"credit_limit", "1500000"},
                             {"discount_rate", "12.5"},
                             {"payment_terms_days", 45}});
  ASSERT_EQ(s.post(pro["id"].get<std::string>() + "/opening-balance", {{"amount", "400000.5"}}).status, 200);
  s.create({{"full_name", "zoé"}, {"phone", "622"}});

  const auto all = s.get("");
  ASSERT_EQ(all.size(), 4u);
  // The broken byte is read as the replacement character U+FFFD and the parenthesis after it is
  // kept.
  EXPECT_EQ(names(all), (std::vector<std::string>{"Ancien \xEF\xBF\xBD( client", "Aïssatou 😀 Bah",
                                                  "Boutique \"Le Phare\"", "zoé"}));
  // Each row must equal the record read alone, so the lists and the single reply cannot drift
  // apart in keys, formats or escaping.
  for (const auto& row : all) EXPECT_EQ(row, s.one(row["id"])) << row.dump();
  const auto debtors = s.get("debtors");
  ASSERT_EQ(debtors.size(), 2u);
  // 400000.50 comes before the seeded customer, whose 250000 cents are 2500.00.
  EXPECT_EQ(debtors[0]["credit_balance"], "400000.50");
  for (const auto& row : debtors) EXPECT_EQ(row, s.one(row["id"])) << row.dump();
  // Line breaks, the tab and the control character come through the JSON unchanged.
  EXPECT_EQ(all[0]["notes"], "ligne 1\nligne 2\t\x01");
}

// The list screen's short form: each row is the record's shown fields in the same order as the full
// list, and packed or plain it follows every change, kept apart from the full list's kept reply.
TEST(CustomersHttp, TheListsShortFormIsTheRecordsShownFieldsAndFollowsEveryChange) {
  Shop s;
  // Names run against the creation order. Every third customer is professional and every fourth
  // owes 1000 + i, so the fifteen debtors have different balances and their order has no ties.
  for (int i = 0; i < 60; ++i) {
    json body = {{"full_name", "Client " + std::to_string(59 - i)}, {"phone", "+224 62" + std::to_string(i)}};
    if (i % 3 == 0)
      body.update({{"customer_type", "b2b"},
                   {"contact_name", "Contact \"" + std::to_string(i) + "\""},
                   {"email", "c" + std::to_string(i) + "@b.gn"},
                   {"credit_limit", "250000.5"},
                   {"discount_rate", "12.5"},
                   {"payment_terms_days", 30}});
    const auto made = s.create(body);
    if (i % 4 == 0) {
      const auto opening =
          s.post(made["id"].get<std::string>() + "/opening-balance", {{"amount", std::to_string(1000 + i)}});
      ASSERT_EQ(opening.status, 200);
    }
  }
  const auto fetch = [&](const std::string& path, bool packed) {
    auto client = s.p.server().client();
    // Without this the client would unpack the reply itself, and the test could not unpack and
    // check the Brotli body on its own.
    client->set_decompress(false);
    httplib::Headers h = {{"Authorization", "Bearer " + s.admin}};
    if (packed) h.emplace("Accept-Encoding", "gzip, deflate, br");
    auto reply = client->Get(kCustomers + path, h);
    EXPECT_TRUE(reply && reply->status == 200) << path;
    if (!reply) return json();
    // A short reply goes plain to everyone.
    if (reply->get_header_value("Content-Encoding") != "br") return json::parse(reply->body);
    // A packed body is only right for a client that asked for one.
    EXPECT_TRUE(packed) << path;
    // A body that cannot be unpacked becomes JSON null, which the checks on the result then catch.
    return json::parse(zelko::test::unbrotli(reply->body).value_or("null"));
  };
  // Compares both forms of one list, packed and then plain. A failed ASSERT leaves only this
  // lambda, and the test goes on with the next call.
  const auto check = [&](const std::string& full_path, const std::string& short_path) {
    for (bool packed : {true, false}) {
      // The full list first, so that its kept reply is there when the short one is asked.
      const auto full = fetch(full_path, packed);
      const auto short_form = fetch(short_path, packed);
      ASSERT_TRUE(short_form.is_object()) << short_path;
      const auto& fields = short_form["fields"];
      // The order matters as well: rows are bare arrays, and a value is known only by its place in
      // this list.
      EXPECT_EQ(fields, json({"id", "code", "full_name", "contact_name", "phone", "email", "customer_type",
                              "discount_rate", "credit_limit", "credit_balance", "payment_terms_days", "is_active"}));
      ASSERT_EQ(short_form["rows"].size(), full.size()) << short_path;
      for (std::size_t r = 0; r < full.size(); ++r) {
        const auto& row = short_form["rows"][r];
        ASSERT_EQ(row.size(), fields.size());
        // Looks each value up by name in the full record at the same position, which checks the
        // rows' order at the same time.
        for (std::size_t f = 0; f < fields.size(); ++f)
          EXPECT_EQ(row[f], full[r][fields[f].get<std::string>()]) << short_path << " " << full[r].dump();
      }
    }
  };
  check("", "?fields=list");
  check("debtors", "debtors?fields=list");
  {
    // fetch() accepts a plain reply even when packing was offered, so this makes sure that the
    // short list of sixty customers really goes out packed.
    auto client = s.p.server().client();
    client->set_decompress(false);
    const auto packed =
        client->Get(kCustomers + "?fields=list", {{"Authorization", "Bearer " + s.admin}, {"Accept-Encoding", "br"}});
    ASSERT_TRUE(packed);
    EXPECT_EQ(packed->get_header_value("Content-Encoding"), "br");
  }

  // A change of a record and one of a balance both show in the next short list.
  const auto first = s.get("")[0];
  auto form = edit_form(first);
  form["full_name"] = "Zz dernier";
  form["email"] = nullptr;
  ASSERT_EQ(s.patch(first["id"].get<std::string>(), form).status, 200);
  // Far above the other debts, which end at 1056, so this customer must move to the head of the
  // debtors.
  ASSERT_EQ(s.post(first["id"].get<std::string>() + "/opening-balance", {{"amount", "999999"}}).status, 200);
  check("", "?fields=list");
  check("debtors", "debtors?fields=list");
  const auto rows = fetch("?fields=list", true)["rows"];
  // Place 2 is full_name and place 0 is id, as in the field list above. The new name sorts after
  // every "Client".
  EXPECT_EQ(rows[rows.size() - 1][2], "Zz dernier");
  EXPECT_EQ(fetch("debtors?fields=list", true)["rows"][0][0], first["id"]);
}
