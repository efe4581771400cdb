// Payroll over HTTP: refusals that change nothing, who sees salaries, a run's life from generation
// to payment, and the money each step moves in the treasury.
#include "support/api.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>

using nlohmann::json;
using zelko::test::Provisioned;

namespace {

// No trailing slash, so each path added to it starts with its own.
const std::string kP = "/api/v1/payroll";

// A freshly provisioned server with a franc account, a dollar account, one monthly employee and
// one day worker. Each test builds its own, so ids and balances never carry over from one to
// another.
struct Shop {
  Provisioned p;
  // Must stay below p: members are initialised in order of declaration, and this one logs in
  // through p.
  std::string admin = p.admin().access;
  // Ids, not amounts: the two treasury accounts, then the two employees.
  std::string gnf, usd, monthly, daily;

  Shop() {
    // The 9 000 000 opening balance is the start of the balance sums in the run test.
    gnf =
        make("/api/v1/treasury/accounts", {{"name", "Caisse paie"}, {"kind", "cash"}, {"opening_balance", "9000000"}});
    usd = make("/api/v1/treasury/accounts", {{"name", "Coffre USD"}, {"kind", "fx_vault"}, {"currency_code", "USD"}});
    // The blanks around the name are deliberate: later tests expect "Awa Camara" without them.
    monthly = make(kP + "/employees", {{"name", "  Awa Camara "},
                                       {"contract_type", "cdi"},
                                       {"base_salary", "2000000"},
                                       {"pay_method", "orange_money"},
                                       {"cnss_number", "CN-77"},
                                       {"role_label", "Vendeuse"}});
    daily = make(kP + "/employees", {{"name", "Diallo Bah"}, {"contract_type", "journalier"}, {"daily_rate", "50000"}});
  }

  // Creates something as the admin and returns its id, or an empty string when the reply has none.
  // It uses EXPECT because gtest's ASSERT macros need a function that returns void, so after a
  // failed creation the test goes on.
  std::string make(const std::string& path, const json& body) {
    auto r = p.api().post(path, body, admin);
    EXPECT_EQ(r.status, 201) << path << " " << r.body.dump();
    return r.body.contains("id") ? r.body["id"].get<std::string>() : std::string();
  }
  // Keeps only the body; tests that care about the status call the API directly.
  json get(const std::string& path) { return p.api().get(path, admin).body; }
  // Everything payroll and the treasury hold, to show a refusal changed nothing.
  json state() {
    // Seven lists in one JSON value, so that a single comparison covers them all. It only reads,
    // so it can be called before and after a request.
    return {get(kP + "/employees"),          get(kP + "/rubrics"),  get(kP + "/bonuses"),
            get(kP + "/attendance"),         get(kP + "/advances"), get(kP + "/runs"),
            get("/api/v1/treasury/accounts")};
  }
  // Returns the balance as the text the API sends, such as "8700000.00". An unknown account gives
  // "?", which matches no amount and so fails the comparison.
  std::string balance(const std::string& account) {
    for (const auto& a : get("/api/v1/treasury/accounts"))
      if (a["id"] == account) return a["current_balance"];
    return "?";
  }
  // The code is compared exactly, so callers give it as the server stored it: TRANSPORT, not the "
  // transport " that was sent.
  std::string rubric_id(const std::string& code) {
    for (const auto& r : get(kP + "/rubrics"))
      if (r["code"] == code) return r["id"];
    return "";
  }
};

// Saves the PDF and reads back its words through the pdftotext program. If the program cannot run,
// the result is empty and the caller's searches fail.
std::string pdf_text(const std::filesystem::path& file, const std::string& bytes) {
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // pdftotext opens it.
  std::ofstream(file, std::ios::binary) << bytes;
  std::string words;
  if (FILE* f = popen(("pdftotext -layout " + file.string() + " -").c_str(), "r")) {
    char buf[4096];
    while (auto n = fread(buf, 1, sizeof buf, f)) words.append(buf, n);
    pclose(f);
  }
  return words;
}

}  // namespace

// The set-up leaves one run partly paid and one cancelled, then a table of bad requests is sent.
// Each must get its exact status and French message, and together they must leave payroll and
// treasury as they were.
TEST(PayrollHttp, RefusalsAreFrenchAndChangeNothing) {
  Shop s;
  // Serves twice: linked to Fanta here, it makes the second link a conflict, and its token is used
  // for the case about a cashier.
  auto cashier = s.p.user("cashier", "+224620000003");
  auto other = s.make(kP + "/employees", {{"name", "Fanta"}, {"user_id", cashier.id}});
  // A bonus already paid and a run already settled, for the refusals that need them.
  s.make(kP + "/employees/" + s.monthly + "/bonuses", {{"amount", "10000"}});
  s.make(kP + "/employees/" + s.daily + "/attendance", {{"days", "2"}});
  const auto run = s.p.api().post(kP + "/runs", {{"period", "2026-03"}}, s.admin);
  ASSERT_EQ(run.status, 201) << run.body;
  const std::string run_id = run.body["id"];
  // Three employees but two items: Fanta has no salary, bonus or attendance, so the run leaves her
  // out.
  ASSERT_EQ(run.body["items"].size(), 2u);
  const std::string item = run.body["items"][0]["id"];
  // Only one of the two items is paid. The run is then too far along to be cancelled, yet still
  // open enough for the cases that try to pay the rest from a wrong account or from none.
  ASSERT_EQ(s.p.api().post(kP + "/runs/" + run_id + "/items/" + item + "/pay", {{"account_id", s.gnf}}, s.admin).status,
            200);
  const std::string paid_bonus = s.get(kP + "/bonuses")[0]["id"];
  // April still has the monthly salary to pay, although March already took the bonus and the days.
  const auto cancelled = s.p.api().post(kP + "/runs", {{"period", "2026-04"}}, s.admin);
  ASSERT_EQ(cancelled.status, 201);
  const std::string cancelled_id = cancelled.body["id"];
  ASSERT_EQ(s.p.api().del(kP + "/runs/" + cancelled_id, s.admin).status, 200);

  // The message is compared whole, so a change of wording on the server has to be made here as
  // well.
  struct Case {
    const char* name;
    std::string method, path;
    json body;
    int status;
    const char* message;
  };
  // Apart from the thing its name tells, each request is meant to be valid. EMP-0001 is the
  // matricule given to the first employee created, Awa. The March run is asked for twice, with
  // store_id absent and with store_id null, and both clash with the run made above.
  const std::vector<Case> cases = {
      {"blank name", "POST", kP + "/employees", {{"name", "   "}}, 422, "Le nom de l'employé est obligatoire."},
      {"blank name on edit",
       "PATCH",
       kP + "/employees/" + s.monthly,
       {{"name", " "}},
       422,
       "Le nom de l'employé est obligatoire."},
      {"is_active as text",
       "PATCH",
       kP + "/employees/" + s.monthly,
       {{"is_active", "1"}},
       400,
       "« is_active » doit valoir true ou false."},
      {"a user linked twice",
       "PATCH",
       kP + "/employees/" + s.monthly,
       {{"user_id", cashier.id}},
       409,
       "Ce compte utilisateur est déjà lié à un autre employé."},
      {"a matricule taken",
       "POST",
       kP + "/employees",
       {{"name", "X"}, {"matricule", "EMP-0001"}},
       409,
       "Le matricule « EMP-0001 » est déjà attribué."},
      {"a negative salary",
       "POST",
       kP + "/employees",
       {{"name", "X"}, {"base_salary", "-1"}},
       422,
       "Le montant ne peut pas être négatif."},
      {"attendance on a monthly employee",
       "POST",
       kP + "/employees/" + s.monthly + "/attendance",
       {{"days", "1"}},
       422,
       "Le pointage concerne les journaliers."},
      {"attendance of a quarter day",
       "POST",
       kP + "/employees/" + s.daily + "/attendance",
       {{"days", "0.25"}},
       422,
       "Le nombre de jours doit être positif, par demi-journées (0,5)."},
      {"a bonus of 0",
       "POST",
       kP + "/employees/" + s.monthly + "/bonuses",
       {{"amount", "0"}},
       422,
       "Le montant de la prime doit être supérieur à 0."},
      {"a paid bonus deleted", "DELETE", kP + "/bonuses/" + paid_bonus, nullptr, 409,
       "Prime déjà rattachée à un cycle de paie."},
      {"a percentage above 100",
       "POST",
       kP + "/rubrics",
       {{"code", "x"}, {"label", "X"}, {"kind", "deduction"}, {"is_percent", true}, {"default_amount", "120"}},
       422,
       "Un taux doit être compris entre 0 et 100."},
      {"an advance from a USD account",
       "POST",
       kP + "/employees/" + s.monthly + "/advances",
       {{"amount", "1000"}, {"account_id", s.usd}},
       422,
       "Les avances se paient depuis un compte en GNF."},
      {"a duplicate run",
       "POST",
       kP + "/runs",
       {{"period", "2026-03"}},
       409,
       "Un cycle de paie existe déjà pour la période 2026-03."},
      {"an all-stores run over a store's run",
       "POST",
       kP + "/runs",
       {{"period", "2026-03"}, {"store_id", nullptr}},
       409,
       "Un cycle de paie existe déjà pour la période 2026-03."},
      {"a bad period", "POST", kP + "/runs", {{"period", "2026-13"}}, 422, "Période invalide : AAAA-MM attendu."},
      {"a second payment",
       "POST",
       kP + "/runs/" + run_id + "/items/" + item + "/pay",
       {{"account_id", s.gnf}},
       409,
       "Cette ligne est déjà réglée."},
      {"a USD account",
       "POST",
       kP + "/runs/" + run_id + "/pay",
       {{"account_id", s.usd}},
       422,
       "Les salaires se paient depuis un compte en GNF."},
      {"no account", "POST", kP + "/runs/" + run_id + "/pay", json::object(), 422, "Choisir un compte de trésorerie."},
      {"a cancelled run paid",
       "POST",
       kP + "/runs/" + cancelled_id + "/pay",
       {{"account_id", s.gnf}},
       409,
       "Ce cycle de paie est annulé."},
      {"a paid run cancelled", "DELETE", kP + "/runs/" + run_id, nullptr, 409,
       "Seul un cycle préparé, sans règlement, peut être annulé."},
      {"a cashier creates an employee", "POST", kP + "/employees", {{"name", "X"}}, 403, "Action réservée à la paie."},
  };
  // Taken after the set-up and compared once after the last case, so a difference shows that some
  // refusal wrote something but not which one.
  const auto before = s.state();
  for (const auto& c : cases) {
    // The token depends on the case's name: any name containing "cashier" is sent with the
    // cashier's login, all others as admin. Keep this in mind when naming a new case.
    const std::string token = std::string(c.name).find("cashier") != std::string::npos ? cashier.access : s.admin;
    zelko::test::Answer r;
    // These three verbs are the ones handled; a case with another would send nothing and compare
    // an untouched answer. DELETE ignores the case's body.
    if (c.method == "POST") r = s.p.api().post(c.path, c.body, token);
    if (c.method == "PATCH") r = s.p.api().patch(c.path, c.body, token);
    if (c.method == "DELETE") r = s.p.api().del(c.path, token);
    EXPECT_EQ(r.status, c.status) << c.name << " " << r.body.dump();
    EXPECT_EQ(r.message(), c.message) << c.name;
  }
  EXPECT_EQ(s.state(), before);
  (void)other;
}

// A cashier may look up colleagues but gets only id, name and active flag. The second half follows
// the link between employee and user account, read from both sides.
TEST(PayrollHttp, OtherStaffSeeNoPayAndAnEditKeepsTheLinkedAccount) {
  Shop s;
  auto cashier = s.p.user("cashier", "+224620000003");
  ASSERT_EQ(s.p.api().patch(kP + "/employees/" + s.monthly, {{"user_id", cashier.id}}, s.admin).status, 200);
  for (const auto& path : {kP + "/employees", kP + "/employees/" + s.monthly}) {
    const auto seen = s.p.api().get(path, cashier.access);
    ASSERT_EQ(seen.status, 200) << path;
    // The list and the single employee must show the same thing, so the first row of the list
    // stands for Awa, the first employee created.
    const json row = seen.body.is_array() ? seen.body[0] : seen.body;
    // The whole object is compared: any further field shown to a cashier, a salary for instance,
    // fails here.
    EXPECT_EQ(row, json({{"id", s.monthly}, {"name", "Awa Camara"}, {"is_active", true}})) << path;
  }
  EXPECT_EQ(s.p.api().get(kP + "/runs", cashier.access).status, 403);

  // The employee page sends no user_id: the link stays, on both sides.
  const auto edit = s.p.api().patch(kP + "/employees/" + s.monthly,
                                    {{"name", "Awa Camara Sylla"}, {"is_active", false}, {"base_salary", ""}}, s.admin);
  ASSERT_EQ(edit.status, 200) << edit.body;
  const auto e = s.get(kP + "/employees/" + s.monthly);
  // Absent and null differ: this edit left user_id out and the link stays, while the null sent
  // further down removes it.
  EXPECT_EQ(e["user_id"], cashier.id);
  EXPECT_EQ(e["is_active"], false);
  // The edit sent an empty salary, which is stored as zero, not skipped.
  EXPECT_EQ(e["base_salary"], "0.00");
  EXPECT_EQ(e["matricule"], "EMP-0001");
  // No hire date was ever sent, yet one is there, ten characters long like 2026-05-20.
  EXPECT_EQ(e["hire_date"].get<std::string>().size(), 10u);
  // Reads the link from the user's side. An account missing from the list gives "?", which equals
  // neither an employee id nor null.
  auto user_employee = [&] {
    for (const auto& u : s.get("/api/v1/auth/users"))
      if (u["id"] == cashier.id) return u["employee_id"];
    return json("?");
  };
  EXPECT_EQ(user_employee(), s.monthly);
  ASSERT_EQ(s.p.api().patch(kP + "/employees/" + s.monthly, {{"user_id", nullptr}}, s.admin).status, 200);
  EXPECT_EQ(user_employee(), nullptr);
}

// The full path of the money: entries are recorded, a draft run takes them, cancelling gives them
// back, a second run takes them again and is paid in two steps. The treasury balance is checked
// along the way.
TEST(PayrollHttp, ARunTakesWhatIsOwedCancellingReleasesItAndPaymentsPostOnce) {
  Shop s;
  // Sent in lower case with blanks around it. The server stores TRANSPORT, which is why the two
  // seedings below do not add a second one.
  s.make(kP + "/rubrics",
         {{"code", " transport "}, {"label", "Transport"}, {"kind", "allowance"}, {"default_amount", "200000"}});
  ASSERT_EQ(s.p.api().post(kP + "/rubrics/seed-defaults", nullptr, s.admin).status, 200);
  ASSERT_EQ(s.p.api().post(kP + "/rubrics/seed-defaults", nullptr, s.admin).status, 200);
  const auto rubrics = s.get(kP + "/rubrics");
  EXPECT_EQ(rubrics.size(), 5u);  // the defaults, TRANSPORT among them given once
  ASSERT_EQ(s.p.api()
                .post(kP + "/employees/" + s.monthly + "/rubrics", {{"rubric_id", s.rubric_id("TRANSPORT")}}, s.admin)
                .status,
            201);
  // For this rubric the amount is a rate: 5 means 5 % of the 2 000 000 salary, hence the 100 000
  // deduction below.
  ASSERT_EQ(s.p.api()
                .post(kP + "/employees/" + s.monthly + "/rubrics",
                      {{"rubric_id", s.rubric_id("CNSS_SAL")}, {"amount", "5"}}, s.admin)
                .status,
            201);
  // The same rubric cannot be given twice to one employee, even without an amount.
  EXPECT_EQ(s.p.api()
                .post(kP + "/employees/" + s.monthly + "/rubrics", {{"rubric_id", s.rubric_id("CNSS_SAL")}}, s.admin)
                .status,
            409);
  s.make(kP + "/employees/" + s.monthly + "/bonuses", {{"amount", "50000"}, {"reason", "Objectif"}});
  // No rate is given, so the worker's own 50 000 applies; the next entry replaces it with 60 000
  // for its three days, and sends the days as a number, not text.
  s.make(kP + "/employees/" + s.daily + "/attendance", {{"days", "1.5"}});
  s.make(kP + "/employees/" + s.daily + "/attendance", {{"days", 3}, {"rate", "60000"}});
  // An advance paid from the till, and one that will not fit in the day worker's pay.
  s.make(kP + "/employees/" + s.monthly + "/advances", {{"amount", "300000"}, {"account_id", s.gnf}});
  // Without an account_id the advance moves no money, so the balance below falls by Awa's 300 000
  // only.
  s.make(kP + "/employees/" + s.daily + "/advances", {{"amount", "900000"}});
  EXPECT_EQ(s.balance(s.gnf), "8700000.00");

  // Cancelling an advance posted from an account puts the money back.
  const std::string later = s.make(kP + "/employees/" + s.monthly + "/advances",
                                   {{"amount", "40000"}, {"account_id", s.gnf}, {"advance_date", "2026-05-20"}});
  (void)later;
  // Awa's other advance is 300 000, so the amount is enough to pick this one out.
  std::string later_id;
  for (const auto& a : s.get(kP + "/advances?employee_id=" + s.monthly))
    if (a["amount"] == "40000.00") later_id = a["id"];
  ASSERT_EQ(s.p.api().del(kP + "/advances/" + later_id, s.admin).status, 200);
  EXPECT_EQ(s.balance(s.gnf), "8700000.00");
  // A second cancellation is refused, so the 40 000 cannot be given back twice.
  EXPECT_EQ(s.p.api().del(kP + "/advances/" + later_id, s.admin).status, 409);

  // Called twice for the same month. The second call can succeed only because the first run is
  // cancelled in between; a live run would answer 409.
  auto generate = [&] {
    auto r = s.p.api().post(kP + "/runs", {{"period", "2026-05"}}, s.admin);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.body;
  };
  auto item_of = [](const json& run, const char* name) {
    for (const auto& i : run["items"])
      if (i["employee_name"] == name) return i;
    return json();
  };
  auto first = generate();
  const auto awa = item_of(first, "Awa Camara");
  // 2 000 000 + 200 000 + 50 000 − 100 000 − 300 000 = 1 850 000. The pay method is copied from
  // the employee.
  EXPECT_EQ(awa["base"], "2000000.00");
  EXPECT_EQ(awa["allowances_total"], "200000.00");
  EXPECT_EQ(awa["bonuses_total"], "50000.00");
  EXPECT_EQ(awa["deductions_total"], "100000.00");
  EXPECT_EQ(awa["advances_deducted"], "300000.00");
  EXPECT_EQ(awa["net_paid"], "1850000.00");
  EXPECT_EQ(awa["pay_method"], "orange_money");
  const auto diallo = item_of(first, "Diallo Bah");
  EXPECT_EQ(diallo["base"], "255000.00");  // 1.5 × 50 000 + 3 × 60 000
  // The 900 000 advance is more than the 255 000 earned, so none of it is taken: an advance is
  // never split.
  EXPECT_EQ(diallo["advances_deducted"], "0.00");
  EXPECT_EQ(diallo["net_paid"], "255000.00");
  // 1 850 000 for Awa and 255 000 for Diallo.
  EXPECT_EQ(first["total_net"], "2105000.00");
  EXPECT_EQ(first["status"], "draft");
  // The draft already holds the entries before anything is paid, which keeps another run from
  // taking them too.
  for (const auto& b : s.get(kP + "/bonuses")) EXPECT_FALSE(b["payroll_item_id"].is_null());
  for (const auto& a : s.get(kP + "/attendance")) EXPECT_FALSE(a["payroll_item_id"].is_null());

  // A cancelled draft gives back what it took.
  const std::string first_id = first["id"];
  ASSERT_EQ(s.p.api().del(kP + "/runs/" + first_id, s.admin).status, 200);
  for (const auto& b : s.get(kP + "/bonuses")) EXPECT_TRUE(b["payroll_item_id"].is_null());
  for (const auto& a : s.get(kP + "/attendance")) EXPECT_TRUE(a["payroll_item_id"].is_null());
  // The 40 000 advance cancelled earlier is still listed and must stay cancelled; the others go
  // back to outstanding.
  for (const auto& a : s.get(kP + "/advances")) {
    if (a["status"] != "cancelled") {
      EXPECT_EQ(a["status"], "outstanding");
    }
  }
  // The bonus counts as unpaid again: having sat in a cancelled draft leaves no trace in the
  // totals.
  const auto balance = s.get(kP + "/employees/" + s.monthly + "/bonus-balance");
  EXPECT_EQ(balance,
            json({{"unpaid_total", "50000.00"}, {"unpaid_count", 1}, {"paid_total", "0.00"}, {"paid_count", 0}}));

  auto run = generate();
  const std::string run_id = run["id"];
  // The same total as the first draft proves that everything was released and taken again.
  EXPECT_EQ(run["total_net"], "2105000.00");
  const std::string awa_item = item_of(run, "Awa Camara")["id"];
  auto one = s.p.api().post(kP + "/runs/" + run_id + "/items/" + awa_item + "/pay", {{"account_id", s.gnf}}, s.admin);
  ASSERT_EQ(one.status, 200) << one.body;
  EXPECT_EQ(one.body["status"], "partially_paid");
  EXPECT_EQ(one.body["total_paid"], "1850000.00");
  // Pays what is left, Diallo's 255 000. If Awa's item were paid again, the total would be 3 955
  // 000.
  auto rest = s.p.api().post(kP + "/runs/" + run_id + "/pay", {{"account_id", s.gnf}}, s.admin);
  ASSERT_EQ(rest.status, 200) << rest.body;
  EXPECT_EQ(rest.body["status"], "paid");
  EXPECT_EQ(rest.body["total_paid"], "2105000.00");
  // 9 000 000 − 300 000 advance − 2 105 000 of pay.
  EXPECT_EQ(s.balance(s.gnf), "6595000.00");
  EXPECT_EQ(s.p.api().post(kP + "/runs/" + run_id + "/pay", {{"account_id", s.gnf}}, s.admin).status, 409);

  const auto slips = s.get(kP + "/employees/" + s.monthly + "/payslips");
  ASSERT_EQ(slips.size(), 2u);  // the cancelled draft's item and the paid one
  // The paid slip comes first although its run was made last.
  EXPECT_EQ(slips[0]["status"], "paid");
  std::vector<std::string> kinds;
  for (const auto& l : slips[0]["lines"]) kinds.push_back(l["kind"]);
  // The bonus appears as a second "allowance" line. The deduction comes before the allowances even
  // though TRANSPORT was assigned first, so the order is not that of assignment.
  EXPECT_EQ(kinds, (std::vector<std::string>{"base", "deduction", "allowance", "allowance", "advance"}));

  httplib::Client raw("127.0.0.1", s.p.server().port());
  auto pdf = raw.Get((kP + "/runs/" + run_id + "/items/" + awa_item + "/payslip.pdf").c_str(),
                     {{"Authorization", "Bearer " + s.admin}});
  // httplib gives an empty result when the connection fails; this has to be checked before pdf is
  // dereferenced.
  ASSERT_TRUE(pdf);
  ASSERT_EQ(pdf->status, 200);
  EXPECT_EQ(pdf->get_header_value("Content-Type"), "application/pdf");
  const auto words = pdf_text(s.p.home() / "bulletin.pdf", pdf->body);
  // Words from several sources: the employee's record, the run's period and the net, written with
  // spaces between thousands and without decimals.
  for (const char* expected : {"BULLETIN DE PAIE", "Awa Camara", "EMP-0001", "CN-77", "2026-05", "1 850 000 GNF"})
    EXPECT_NE(words.find(expected), std::string::npos) << expected << "\n" << words;
}

// One employee whose deductions exceed the pay stops the whole run, not just that employee's item.
TEST(PayrollHttp, DeductionsAboveThePayRefuseTheRunNamingTheEmployee) {
  Shop s;
  s.make(kP + "/rubrics", {{"code", "PRET"}, {"label", "Prêt"}, {"kind", "deduction"}, {"default_amount", "10"}});
  // The amount given here, 2 500 000, replaces the rubric's default of 10 and goes beyond Awa's 2
  // 000 000 salary.
  ASSERT_EQ(s.p.api()
                .post(kP + "/employees/" + s.monthly + "/rubrics",
                      {{"rubric_id", s.rubric_id("PRET")}, {"amount", "2500000"}}, s.admin)
                .status,
            201);
  // Diallo could be paid, and his bonus must still be free afterwards: the refused run may not
  // keep what it took for him.
  s.make(kP + "/employees/" + s.daily + "/bonuses", {{"amount", "1000"}});
  const auto before = s.state();
  const auto r = s.p.api().post(kP + "/runs", {{"period", "2026-06"}}, s.admin);
  EXPECT_EQ(r.status, 422);
  EXPECT_NE(r.message().find("Awa Camara"), std::string::npos) << r.message();
  EXPECT_EQ(s.state(), before);
}

// Two stores and four employees. A run for one store must take its active employees' entries and
// no others, and must take advances by date, not in the order they were entered.
TEST(PayrollHttp, AStoreRunTakesOnlyItsEmployeesOwnEntriesOldestAdvanceFirst) {
  Shop s;
  const std::string kaloum = s.make("/api/v1/stores/", {{"name", "Dépôt Kaloum"}});
  const std::string matoto = s.make("/api/v1/stores/", {{"name", "Dépôt Matoto"}});
  // The lambda returns nothing, which ASSERT needs; a failure leaves only the lambda, not the
  // test.
  auto move_to = [&](const std::string& employee, const std::string& store) {
    ASSERT_EQ(s.p.api().patch(kP + "/employees/" + employee, {{"store_id", store}}, s.admin).status, 200);
  };
  move_to(s.monthly, kaloum);
  move_to(s.daily, kaloum);
  const auto fanta =
      s.make(kP + "/employees", {{"name", "Fanta Touré"}, {"base_salary", "1000000"}, {"store_id", matoto}});
  // Sekou belongs to the store being paid and has a salary, so being inactive is the only thing
  // that keeps him out of the run.
  const auto sekou =
      s.make(kP + "/employees", {{"name", "Sekou Barry"}, {"base_salary", "1000000"}, {"store_id", kaloum}});
  ASSERT_EQ(s.p.api().patch(kP + "/employees/" + sekou, {{"is_active", false}}, s.admin).status, 200);

  // Entered in turns, so that no employee's rows follow one another; Diallo's older advance is entered last.
  s.make(kP + "/employees/" + s.monthly + "/bonuses", {{"amount", "50000"}});
  s.make(kP + "/employees/" + fanta + "/bonuses", {{"amount", "30000"}});
  s.make(kP + "/employees/" + s.daily + "/attendance", {{"days", "2"}});
  s.make(kP + "/employees/" + sekou + "/bonuses", {{"amount", "20000"}});
  s.make(kP + "/employees/" + s.daily + "/bonuses", {{"amount", "10000"}});
  s.make(kP + "/employees/" + s.daily + "/attendance", {{"days", 1}, {"rate", "60000"}});
  // The June advance is entered before the April one, so entry order and date order disagree.
  s.make(kP + "/employees/" + s.daily + "/advances", {{"amount", "200000"}, {"advance_date", "2026-06-30"}});
  s.make(kP + "/employees/" + s.monthly + "/advances", {{"amount", "100000"}});
  s.make(kP + "/employees/" + s.daily + "/advances", {{"amount", "100000"}, {"advance_date", "2026-04-01"}});

  const auto run = s.p.api().post(kP + "/runs", {{"period", "2026-07"}, {"store_id", kaloum}}, s.admin);
  ASSERT_EQ(run.status, 201) << run.body;
  std::map<std::string, json> item_of;  // by employee
  // Keyed by employee, so the checks do not depend on the order of the run's items.
  for (const auto& i : run.body["items"]) item_of[i["employee_id"]] = i;
  // Has to come before the lookups below: operator[] on a map adds an empty entry for a missing
  // key, which would hide an absent item.
  ASSERT_EQ(item_of.size(), 2u) << run.body;  // Fanta works elsewhere, Sekou has left
  const auto& awa = item_of[s.monthly];
  EXPECT_EQ(awa["bonuses_total"], "50000.00");
  EXPECT_EQ(awa["advances_deducted"], "100000.00");
  // 2 000 000 + 50 000 − 100 000.
  EXPECT_EQ(awa["net_paid"], "1950000.00");
  const auto& diallo = item_of[s.daily];
  EXPECT_EQ(diallo["base"], "160000.00");  // 2 × 50 000 + 1 × 60 000
  EXPECT_EQ(diallo["bonuses_total"], "10000.00");
  // 170 000 owed: the April advance fits and is taken; the June one would not fit after it and waits.
  EXPECT_EQ(diallo["advances_deducted"], "100000.00");
  // 170 000 − 100 000. Had June's 200 000 been tried first, it would not have fitted, April's
  // would have waited behind it, and the net would be 170 000.
  EXPECT_EQ(diallo["net_paid"], "70000.00");

  // Each entry is held by its own employee's item, and by nothing outside the run.
  auto holder = [&](const json& row) -> json {
    // An employee outside the run gives null, so the bonuses of Fanta and Sekou are expected to be
    // free.
    const auto it = item_of.find(row["employee_id"].get<std::string>());
    return it == item_of.end() ? json() : it->second["id"];
  };
  for (const auto& b : s.get(kP + "/bonuses")) EXPECT_EQ(b["payroll_item_id"], holder(b)) << b;
  // Only Diallo has attendance, so both entries must point to his item.
  for (const auto& a : s.get(kP + "/attendance")) EXPECT_EQ(a["payroll_item_id"], diallo["id"]) << a;
  // The amount is part of the key because Diallo has two advances, and the employee because Awa
  // and Diallo each have one of 100 000.
  std::map<std::string, std::string> advance_status;  // by employee and amount
  for (const auto& a : s.get(kP + "/advances"))
    advance_status[a["employee_id"].get<std::string>() + " " + a["amount"].get<std::string>()] = a["status"];
  EXPECT_EQ(advance_status, (std::map<std::string, std::string>{{s.monthly + " 100000.00", "deducted"},
                                                                {s.daily + " 100000.00", "deducted"},
                                                                {s.daily + " 200000.00", "outstanding"}}));

  // Diallo, moved to Matoto, is already in July's run: Matoto's run of the month is refused, naming it.
  move_to(s.daily, matoto);
  // Taken after the move, which itself changes the employee's store and would otherwise count as a
  // difference.
  const auto before = s.state();
  // Fanta alone could be paid here, but one employee already in a July run is enough to refuse the
  // whole store.
  const auto twice = s.p.api().post(kP + "/runs", {{"period", "2026-07"}, {"store_id", matoto}}, s.admin);
  EXPECT_EQ(twice.status, 409);
  EXPECT_EQ(twice.message(), "Un cycle de paie existe déjà pour la période 2026-07.");
  EXPECT_EQ(s.state(), before);
  // With Diallo back in Kaloum the same request goes through: two stores may each have a run for
  // one month as long as they share no employee.
  move_to(s.daily, kaloum);
  const auto other = s.p.api().post(kP + "/runs", {{"period", "2026-07"}, {"store_id", matoto}}, s.admin);
  ASSERT_EQ(other.status, 201) << other.body;
  ASSERT_EQ(other.body["items"].size(), 1u);
  EXPECT_EQ(other.body["items"][0]["employee_id"], fanta);
  // Her 1 000 000 salary and the 30 000 bonus that Kaloum's run left alone.
  EXPECT_EQ(other.body["items"][0]["net_paid"], "1030000.00");
}
