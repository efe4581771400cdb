// One ledger for every movement of money: the register's, manual movements with receipts, transfers
// and expenses, each entry carrying the account's balance after it; refusals that change nothing.
#include "support/pos_shop.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using nlohmann::json;
using zelko::test::PosShop;

namespace {

// Drives the treasury, expense and register endpoints over HTTP on a PosShop and reads the results
// back from the account and ledger lists. One test runs a mixed day and recomputes the balances
// entry by entry, one sends refused requests between two snapshots that must match, and one edits
// the account the register collects into. Amounts travel as decimal text and are turned into whole
// cents before any sum, so no rounding enters the checks. The ledger lists the newest entry first,
// an order the helpers and the expected lists rely on.
const std::string kAccounts = "/api/v1/treasury/accounts";
const std::string kLedger = "/api/v1/treasury/ledger";

// Checks for a 201 before reading the id, so a failed setup shows up here and not in a later
// assertion. Without an opening_balance in the body, the account's default applies.
std::string open_account(PosShop& s, const json& body) {
  auto a = s.post(kAccounts, body);
  PosShop::must(a.status == 201, "compte", a);
  return a.body["id"];
}

// Reads text with a point and exactly two decimals: "25000.50" gives 2500050, but "0.5" would give
// 5. The sign is taken off first because the whole part of "-0.50" is 0 and would lose it; here it
// gives -50.
std::int64_t cents(const json& text) {
  const std::string t = text.get<std::string>();
  const bool negative = t.front() == '-';
  const auto digits = t.substr(negative ? 1 : 0);
  const auto dot = digits.find('.');
  const std::int64_t v = std::stoll(digits.substr(0, dot)) * 100 + std::stoll(digits.substr(dot + 1));
  return negative ? -v : v;
}

// Every account's entries, oldest first, follow its opening balance and end on its balance.
void expect_running_balances(PosShop& s) {
  // Both lists are fetched once and without a filter, so the accounts and entries compared come
  // from the same state as long as nothing is posted in between.
  const auto accounts = s.get(kAccounts).body;
  const auto entries = s.get(kLedger).body;
  for (const auto& a : accounts) {
    std::int64_t running = cents(a["opening_balance"]);
    // Walks backwards because the list is newest first, and a running balance has to start from
    // the oldest entry.
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
      if ((*e)["account_id"] != a["id"]) continue;
      // Amounts are listed without a sign; the direction carries it.
      running += ((*e)["direction"] == "in" ? 1 : -1) * cents((*e)["amount"]);
      EXPECT_EQ(cents((*e)["balance_after"]), running) << a["name"] << " entry " << (*e)["id"];
      EXPECT_EQ((*e)["currency_code"], a["currency_code"]);
    }
    // Also holds for an account with no entry, whose balance must then equal its opening one.
    EXPECT_EQ(cents(a["current_balance"]), running) << a["name"];
  }
}

}  // namespace

TEST(TreasuryLedgerHttp, MixedDayAddsUpOnEveryAccount) {
  PosShop s;
  const auto safe = open_account(s, {{"name", "Coffre"}, {"kind", "cash"}, {"opening_balance", "100000"}});
  // A sale paid in cash and by Orange Money, with a free line whose expense leaves the safe.
  const auto sale = s.new_sale();
  // Two soaps come to 5000 and the free line below adds 3000, which the two payments of 5000 and
  // 3000 cover exactly before checkout.
  s.add(sale, s.soap, 2);
  auto transport = s.post("/api/v1/expenses/categories", {{"name", "Transport"}, {"syscohada_account", nullptr}});
  ASSERT_EQ(transport.status, 201) << transport.body;
  // The customer owes the 3000 of unit_price; the 2000 of expense_amount is the shop's own cost
  // and leaves the safe, not the account that collects the sale.
  auto free = s.post("/api/v1/pos/sales/" + sale + "/misc-items", {{"label", "Livraison"},
                                                                   {"quantity", "1"},
                                                                   {"unit_price", "3000"},
                                                                   {"expense_category_id", transport.body["id"]},
                                                                   {"expense_amount", "2000"},
                                                                   {"expense_account_id", safe},
                                                                   {"expense_note", nullptr}});
  ASSERT_EQ(free.status, 200) << free.body;
  ASSERT_EQ(s.pay(sale, "cash", "5000", "k1").status, 200);
  ASSERT_EQ(s.pay(sale, "orange_money", "3000", "k2").status, 200);
  ASSERT_EQ(s.post("/api/v1/pos/sales/" + sale + "/checkout", {{"delivery", "now"}}).status, 200);

  // The 50 hundredths show that fractions survive in the balance, the entry and the final sum.
  auto move = s.post(
      "/api/v1/treasury/movements",
      {{"account_id", safe}, {"direction", "in"}, {"amount", "25000.50"}, {"note", "Apport"}, {"issue_receipt", true}});
  ASSERT_EQ(move.status, 201) << move.body;
  EXPECT_EQ(move.body["piece_type"], "manual");
  const std::string receipt = move.body["receipt_number"];
  EXPECT_EQ(receipt.substr(0, 3), "RC-");
  // Only the length, the prefix and the sequence are checked, not the year, so the test doesn't
  // depend on the date it runs.
  EXPECT_EQ(receipt.size(), std::string("RC-2026-000001").size());
  EXPECT_EQ(receipt.substr(receipt.size() - 7), "-000001");
  auto second = s.post("/api/v1/treasury/movements",
                       {{"account_id", safe}, {"direction", "out"}, {"amount", "500"}, {"issue_receipt", true}});
  ASSERT_EQ(second.status, 201) << second.body;
  // The same number with its last digit changed from 1 to 2: the sequence goes on by one, whatever
  // the direction of the movement.
  EXPECT_EQ(second.body["receipt_number"], receipt.substr(0, receipt.size() - 1) + "2");

  // Leaves 1000 of the 5000 the sale brought into the cash account. The refund further down then
  // takes out 5000 and brings it to -4000, so the running balances are also checked below zero.
  auto transfer =
      s.post("/api/v1/treasury/transfers",
             {{"from_account_id", s.accounts["cash"]}, {"to_account_id", safe}, {"amount", "4000"}, {"note", nullptr}});
  ASSERT_EQ(transfer.status, 201) << transfer.body;

  ASSERT_EQ(s.post("/api/v1/expenses/categories/seed-defaults", json::object()).status, 200);
  const auto categories = s.get("/api/v1/expenses/categories").body;
  ASSERT_FALSE(categories.empty());
  // Dated in the past on purpose: the date filters at the end look for this day. The spaces around
  // the description must be trimmed.
  auto expense = s.post("/api/v1/expenses", {{"category_id", categories[0]["id"]},
                                             {"amount", "1500"},
                                             {"expense_date", "2026-01-05"},
                                             {"account_id", safe},
                                             {"method", "cash"},
                                             {"description", "  Ampoules  "},
                                             {"reference", nullptr}});
  ASSERT_EQ(expense.status, 201) << expense.body;
  EXPECT_EQ(expense.body["description"], "Ampoules");
  EXPECT_FALSE(expense.body["ledger_entry_id"].is_null());
  // With no account, the expense is recorded but moves no money, hence no ledger entry and no term
  // for its 700 in the sum below.
  auto off_books = s.post("/api/v1/expenses", {{"category_id", categories[0]["id"]},
                                               {"amount", "700"},
                                               {"expense_date", nullptr},
                                               {"account_id", nullptr},
                                               {"method", nullptr},
                                               {"description", nullptr},
                                               {"reference", nullptr}});
  ASSERT_EQ(off_books.status, 201) << off_books.body;
  EXPECT_TRUE(off_books.body["ledger_entry_id"].is_null());

  auto agent = s.post("/api/v1/treasury/third-parties", {{"kind", "om_agent"}, {"name", "Agent"}});
  ASSERT_EQ(agent.status, 201) << agent.body;
  // Money handed to the agent leaves the safe like any other outflow and is posted under a piece
  // type of its own.
  auto handed = s.post("/api/v1/treasury/third-parties/" + std::string(agent.body["id"]) + "/movement",
                       {{"amount", "3000"},
                        {"account_id", safe},
                        {"direction", "out"},
                        {"tp_effect", "charge"},
                        {"settled_in", nullptr},
                        {"counterpart_account_id", nullptr},
                        {"fx_rate", nullptr},
                        {"entry_date", nullptr},
                        {"note", nullptr}});
  ASSERT_EQ(handed.status, 201) << handed.body;

  // A refund takes the money back out the way it came.
  ASSERT_EQ(s.post("/api/v1/pos/sales/" + sale + "/refund", {{"reason", nullptr}}).status, 200);

  // 100000 − 2000 expense + 25000.50 − 500 + 4000 − 1500 − 3000.
  for (const auto& a : s.get(kAccounts).body) {
    if (a["id"] != safe) continue;
    // Step by step: 98000, 123000.50, 122500.50, 126500.50, 125000.50, 122000.50.
    EXPECT_EQ(a["current_balance"], "122000.50");
  }
  expect_running_balances(s);

  // Newest first. The expense dated 2026-01-05 stands where it was posted, between the transfer
  // and the agent's movement: the order follows posting and not the entry's date, as the running
  // balances require. The last item is the free line's expense.
  const auto pieces = s.get(kLedger + "?account_id=" + safe).body;
  std::vector<std::string> kinds;
  for (const auto& e : pieces) kinds.push_back(e["piece_type"]);
  EXPECT_EQ(kinds,
            (std::vector<std::string>{"third_party_movement", "expense", "transfer", "manual", "manual", "expense"}));
  // The transfer's two entries share one reference.
  const auto all = s.get(kLedger).body;
  std::vector<json> transfers;
  for (const auto& e : all)
    if (e["piece_type"] == "transfer") transfers.push_back(e);
  // One entry leaves the cash account and one enters the safe.
  ASSERT_EQ(transfers.size(), 2u);
  EXPECT_EQ(transfers[0]["reference"], transfers[1]["reference"]);
  // Two null references would pass the equality above, so a null is ruled out apart.
  EXPECT_FALSE(transfers[0]["reference"].is_null());
  // A movement's reply is its entry as the ledger lists it, receipt and balance included.
  for (const auto* posted : {&move.body, &second.body}) {
    // The whole objects are compared, so a field added to the reply of a movement must appear in
    // the ledger list too, with the same value.
    const auto listed = std::find_if(all.begin(), all.end(), [&](const json& e) { return e["id"] == (*posted)["id"]; });
    ASSERT_NE(listed, all.end()) << *posted;
    EXPECT_EQ(*listed, *posted);
  }

  // Dates filter on the entry's date, inclusive; paging cuts the same order.
  EXPECT_EQ(s.get(kLedger + "?date_from=2026-01-05&date_to=2026-01-05").body.size(), 1u);
  // An offset of 1 skips the newest entry, so the page starts at the second one of the full list.
  const auto page = s.get(kLedger + "?limit=2&offset=1").body;
  ASSERT_EQ(page.size(), 2u);
  EXPECT_EQ(page[0]["id"], all[1]["id"]);
  // A day that doesn't exist is refused rather than moved to March or answered with an empty list.
  EXPECT_EQ(s.get(kLedger + "?date_from=2026-02-30").status, 400);
  EXPECT_EQ(s.get("/api/v1/expenses?date_from=2026-01-01&date_to=2026-01-31").body.size(), 1u);
}

TEST(TreasuryLedgerHttp, RefusalsAreFrenchAndChangeNothing) {
  PosShop s;
  const auto safe = open_account(s, {{"name", "Coffre"}, {"kind", "cash"}, {"opening_balance", "50000"}});
  const auto bank = open_account(s, {{"name", "Banque"}, {"kind", "bank"}});
  const auto dollars = open_account(s, {{"name", "Coffre USD"}, {"kind", "fx_vault"}, {"currency_code", "USD"}});
  // Opened active with 900, then deactivated by the edit below. The balance exceeds the 100 of the
  // refused transfer, which leaves the inactive state as the reason for the refusal.
  const auto closed = open_account(s, {{"name", "Ancienne caisse"}, {"kind", "cash"}, {"opening_balance", "900"}});
  ASSERT_EQ(s.patch(kAccounts + "/" + closed, {{"name", "Ancienne caisse"},
                                               {"kind", "cash"},
                                               {"currency_code", "GNF"},
                                               {"note", nullptr},
                                               {"payment_method_key", nullptr},
                                               {"is_active", false}})
                .status,
            200);
  ASSERT_EQ(s.post("/api/v1/expenses/categories", {{"name", "Vieux"}, {"syscohada_account", nullptr}}).status, 201);
  // The update has no WHERE and reaches all categories present, so the rent category must be
  // created after it; otherwise the inactive account case would be refused for its category
  // instead.
  s.p.seed([](zelko::db::Connection& db) { db.exec("UPDATE expense_categories SET is_active = 0"); });
  const auto old_category = s.get("/api/v1/expenses/categories").body[0]["id"];
  auto rent = s.post("/api/v1/expenses/categories", {{"name", "Loyer"}, {"syscohada_account", "622"}});
  ASSERT_EQ(rent.status, 201) << rent.body;
  auto cashier = s.p.user("cashier", "+224620000011");

  // Taken once the setup is done, since the comparison after the loop expects these lists
  // unchanged down to the last field.
  const auto accounts_before = s.get(kAccounts).body;
  const auto ledger_before = s.get(kLedger).body;
  // who is the access token sent with the request. It is empty where the refusal must come from
  // the request itself, and the cashier's where it must come from missing rights.
  struct Case {
    const char* name;
    std::string path;
    json body;
    int status;
    const char* message;
    std::string who;
  };
  auto transfer = [](const std::string& from, const std::string& to, const char* amount) {
    return json{{"from_account_id", from}, {"to_account_id", to}, {"amount", amount}, {"note", nullptr}};
  };
  // Asks for a receipt each time, so that a refused movement which used up a number would show in
  // the last check of the test.
  auto movement = [](const std::string& account, const char* amount) {
    return json{
        {"account_id", account}, {"direction", "in"}, {"amount", amount}, {"note", nullptr}, {"issue_receipt", true}};
  };
  const std::string t = "/api/v1/treasury/transfers", m = "/api/v1/treasury/movements";
  // Each case has one thing wrong, so its message names one cause. Bad amounts give 400, broken
  // rules 422, an unknown account 404 and missing rights 403. The bound is passed by a single
  // cent, and class 6 is tested with 401, while the rent category was accepted above with 622.
  const std::vector<Case> cases = {
      {"transfer to itself", t, transfer(safe, safe, "100"), 422, "Choisissez deux comptes différents.", {}},
      {"transfer across currencies",
       t,
       transfer(safe, dollars, "100"),
       422,
       "Virement impossible entre deux devises : passez par une opération de change.",
       {}},
      {"transfer of 0", t, transfer(safe, bank, "0"), 400, "Le montant doit être supérieur à 0.", {}},
      {"transfer from an inactive account",
       t,
       transfer(closed, bank, "100"),
       422,
       "Le compte « Ancienne caisse » est inactif.",
       {}},
      {"transfer to an inactive account",
       t,
       transfer(safe, closed, "100"),
       422,
       "Le compte « Ancienne caisse » est inactif.",
       {}},
      {"movement of 0", m, movement(safe, "0"), 400, "Le montant doit être supérieur à 0.", {}},
      {"movement to an unknown account", m, movement("999", "10"), 404, "Compte de trésorerie introuvable.", {}},
      {"movement to an inactive account",
       m,
       movement(closed, "10"),
       422,
       "Le compte « Ancienne caisse » est inactif.",
       {}},
      {"movement above the bound",
       m,
       movement(safe, "1000000000000.01"),
       400,
       "Montant trop élevé : 1 000 000 000 000 GNF au plus.",
       {}},
      {"expense on an inactive category",
       "/api/v1/expenses",
       {{"category_id", old_category},
        {"amount", "10"},
        {"expense_date", nullptr},
        {"account_id", safe},
        {"method", nullptr},
        {"description", nullptr},
        {"reference", nullptr}},
       422,
       "La catégorie « Vieux » est inactive.",
       {}},
      {"expense paid from an inactive account",
       "/api/v1/expenses",
       {{"category_id", rent.body["id"]},
        {"amount", "10"},
        {"expense_date", nullptr},
        {"account_id", closed},
        {"method", nullptr},
        {"description", nullptr},
        {"reference", nullptr}},
       422,
       "Le compte « Ancienne caisse » est inactif.",
       {}},
      {"category outside class 6",
       "/api/v1/expenses/categories",
       {{"name", "Achat"}, {"syscohada_account", "401"}},
       422,
       "Compte de charge SYSCOHADA (classe 6) attendu.",
       {}},
      {"a cashier's movement", m, movement(safe, "10"), 403, "Action réservée à la trésorerie.", cashier.access},
      {"a cashier's transfer", t, transfer(safe, bank, "10"), 403, "Action réservée à la trésorerie.", cashier.access},
      {"a cashier's account",
       kAccounts,
       {{"name", "X"}, {"kind", "cash"}},
       403,
       "Action réservée à la trésorerie.",
       cashier.access},
  };
  for (const auto& c : cases) {
    const auto r = s.post(c.path, c.body, c.who);
    EXPECT_EQ(r.status, c.status) << c.name << " " << r.body;
    EXPECT_EQ(r.message(), c.message) << c.name;
  }
  // A cashier may read the accounts and the expense categories but not the ledger.
  EXPECT_EQ(s.get(kLedger, cashier.access).status, 403);
  EXPECT_EQ(s.get(kAccounts, cashier.access).status, 200);
  EXPECT_EQ(s.get("/api/v1/expenses/categories", cashier.access).status, 200);
  EXPECT_EQ(s.get(kAccounts).body, accounts_before);
  EXPECT_EQ(s.get(kLedger).body, ledger_before);
  // Expenses are checked apart, because one without an account would leave no trace in the two
  // lists above.
  EXPECT_EQ(s.get("/api/v1/expenses").body, json::array());
  // A refused receipt takes no number: the next one is still the first.
  auto ok = s.post(m, movement(safe, "10"));
  ASSERT_EQ(ok.status, 201) << ok.body;
  const std::string number = ok.body["receipt_number"];
  EXPECT_EQ(number.substr(number.size() - 7), "-000001");
}

TEST(TreasuryLedgerHttp, AccountEditsKeepTheRegisterPosting) {
  PosShop s;
  const auto cash = s.accounts["cash"];
  // Sends the complete set of fields, valid for the cash account, with the keys of change laid
  // over them. A case thus differs from an accepted edit only by what it names.
  auto edit = [&](const std::string& id, json change) {
    json body = {{"name", "Compte cash"},        {"kind", "cash"},   {"currency_code", "GNF"}, {"note", nullptr},
                 {"payment_method_key", "cash"}, {"is_active", true}};
    for (auto& [k, v] : change.items()) body[k] = v;
    return s.patch(kAccounts + "/" + id, body);
  };
  struct Case {
    const char* name;
    json change;
    int status;
    const char* message;
  };
  // The body still carries the "cash" method in the first two cases, which is what makes a foreign
  // currency or a deactivation refusable. The third asks for a method that another account already
  // collects.
  const std::vector<Case> cases = {
      {"collection on a foreign account",
       {{"currency_code", "EUR"}},
       422,
       "L'encaissement automatique n'est possible que sur un compte en GNF."},
      {"collecting account deactivated", {{"is_active", false}}, 422, "Retirez d'abord l'encaissement automatique."},
      {"method of another account",
       {{"payment_method_key", "card"}},
       409,
       "Le compte « Compte card » encaisse déjà ce moyen de paiement."},
      {"blank name", {{"name", "  "}}, 400, "Le nom du compte est obligatoire."},
  };
  const auto before = s.get(kAccounts).body;
  for (const auto& c : cases) {
    const auto r = edit(cash, c.change);
    EXPECT_EQ(r.status, c.status) << c.name << " " << r.body;
    EXPECT_EQ(r.message(), c.message) << c.name;
  }
  EXPECT_EQ(s.get(kAccounts).body, before);
  // The body asks for the "cash" method, which another account holds, yet the unknown id is
  // answered first, with 404 and not 409.
  EXPECT_EQ(edit("999", json::object()).status, 404);

  // Renamed and its kind changed: the balance stays as recorded, and the register still posts there.
  const auto renamed = edit(cash, {{"name", "  Tiroir  "}, {"kind", "other"}, {"note", "Comptoir"}});
  ASSERT_EQ(renamed.status, 200) << renamed.body;
  EXPECT_EQ(renamed.body["name"], "Tiroir");
  EXPECT_EQ(renamed.body["kind"], "other");
  const auto sale = s.new_sale();
  s.add(sale, s.soap, 1);
  // No checkout follows: the payment alone posts the entry and moves the balance.
  ASSERT_EQ(s.pay(sale, "cash", "2500", "k1").status, 200);
  EXPECT_EQ(s.balance_of("cash"), "2500.00");
  const auto entries = s.get(kLedger + "?account_id=" + cash).body;
  // Exactly one entry, so neither the refused edits nor the accepted one wrote anything to the
  // ledger.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["piece_type"], "sale");
  EXPECT_EQ(entries[0]["direction"], "in");
  EXPECT_EQ(entries[0]["amount"], "2500.00");
}
