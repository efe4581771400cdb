// The currency desk and the parties in a currency on the real server: refusals that change nothing,
// a day of deals, charges and settlements whose exposure, realised differences and postings add up,
// and a foreign supplier paid by a third party.
#include "support/api.hpp"

#include <gtest/gtest.h>

using nlohmann::json;
using zelko::test::Answer;
using zelko::test::Provisioned;

namespace {

// Drives the currency desk over HTTP and checks that balances, exposure, realised differences and
// ledger agree. Desk gives each test its own company: a GNF till, a dollar and a euro vault, a
// money changer, an agent and a customer, plus short calls that deal, charge a party or settle its
// balance. Deals move money between till and vault, charges open a party's balance without moving
// money, and settlements close it and realise the difference from its book value. The tests depend
// on that order, and state() gives the snapshot that refusals are compared with.
struct Desk {
  Provisioned p;
  // Needs p to be built first, hence its place after it: members are initialised in the order of
  // their declaration.
  std::string token = p.admin().access;
  std::string cash, usd, eur, changer, agent, customer;

  Desk() {
    cash = made(
        post("/api/v1/treasury/accounts", {{"name", "Caisse"}, {"kind", "cash"}, {"opening_balance", "100000000"}}));
    usd = made(
        post("/api/v1/treasury/accounts", {{"name", "Coffre USD"}, {"kind", "fx_vault"}, {"currency_code", "USD"}}));
    eur = made(
        post("/api/v1/treasury/accounts", {{"name", "Coffre EUR"}, {"kind", "fx_vault"}, {"currency_code", "EUR"}}));
    changer = made(post("/api/v1/treasury/third-parties", {{"kind", "money_changer"}, {"name", "Bah Change"}}));
    agent = made(post("/api/v1/treasury/third-parties", {{"kind", "om_agent"}, {"name", "Agent Kaloum"}}));
    customer = made(post("/api/v1/customers/", {{"full_name", "Import Diallo"}, {"phone", "+224620555001"}}));
    // Only the dollar gets a market rate. The euro has none on purpose of the supplier test, which
    // expects null for the market rate and the latent difference.
    EXPECT_EQ(post("/api/v1/currency/rates", {{"currency_code", "USD"}, {"rate_to_base", "8650"}}).status, 201);
  }

  // Gives the id as text whether the API sends a string or a number, so it can be joined into a
  // path; dump() on a string would add quotes. EXPECT is used because ASSERT cannot stand in a
  // function that returns a value.
  std::string made(const Answer& a) {
    EXPECT_EQ(a.status, 201) << a.body.dump();
    return a.body["id"].is_string() ? a.body["id"].get<std::string>() : a.body["id"].dump();
  }
  // An empty who means the admin; a test passes another token to act as someone else.
  Answer get(const std::string& path, const std::string& who = {}) {
    return p.api().get(path, who.empty() ? token : who);
  }
  Answer post(const std::string& path, const json& body, const std::string& who = {}) {
    return p.api().post(path, body, who.empty() ? token : who);
  }
  // The GNF side falls back on the till, and the third party is always the money changer, so a
  // case about another party has to post its own body.
  Answer deal(const char* direction, const char* currency, const char* amount, const char* rate,
              const std::string& vault, const std::string& gnf_account = {}) {
    return post("/api/v1/fx/deals", {{"direction", direction},
                                     {"currency_code", currency},
                                     {"fx_amount", amount},
                                     {"rate", rate},
                                     {"gnf_account_id", gnf_account.empty() ? cash : gnf_account},
                                     {"fx_account_id", vault},
                                     {"third_party_id", changer},
                                     {"note", nullptr}});
  }
  Answer charge(const std::string& type, const std::string& id, const char* side, const char* amount,
                const char* rate) {
    return post("/api/v1/fx/parties/" + type + "/" + id + "/charge",
                {{"side", side}, {"currency_code", "USD"}, {"fx_amount", amount}, {"rate", rate}, {"note", nullptr}});
  }
  // Without an account the request carries a JSON null. The refusals about the amount, the rate or
  // the party leave it so and still expect the message of their own fault.
  Answer settle(const std::string& type, const std::string& id, const char* side, const char* amount, const char* rate,
                json account = nullptr, const char* currency = "USD") {
    return post("/api/v1/fx/parties/" + type + "/" + id + "/settle", {{"side", side},
                                                                      {"currency_code", currency},
                                                                      {"fx_amount", amount},
                                                                      {"rate", rate},
                                                                      {"account_id", account},
                                                                      {"note", nullptr}});
  }
  // Keyed by account name, so two accounts of one name would hide each other. The answer outlives
  // the loop because binding a reference to a member of a temporary extends the temporary's life.
  std::map<std::string, std::string> balances() {
    std::map<std::string, std::string> out;
    for (const auto& a : get("/api/v1/treasury/accounts").body) out[a["name"]] = a["current_balance"];
    return out;
  }
  // Everything a refusal must leave as it was.
  json state() {
    return {balances(),
            get("/api/v1/fx/parties").body,
            get("/api/v1/fx/deals").body,
            get("/api/v1/fx/positions").body,
            get("/api/v1/fx/realized").body,
            get("/api/v1/treasury/third-parties").body};
  }
};

}  // namespace

TEST(FxHttp, RefusalsAreFrenchAndChangeNothing) {
  Desk d;
  // The vault holds 100 USD and the customer owes 100 USD, so 100.01 in the cases below is one
  // cent too many on either side.
  ASSERT_EQ(d.deal("buy", "USD", "100", "8500", d.usd).status, 201);
  ASSERT_EQ(d.charge("customer", d.customer, "receivable", "100", "8500").status, 201);
  // Created active and then switched off, in the dollar like the requests that use it, so that
  // only its inactivity can be the reason for a refusal.
  auto inactive =
      d.post("/api/v1/treasury/accounts", {{"name", "Vieux coffre"}, {"kind", "fx_vault"}, {"currency_code", "USD"}});
  ASSERT_EQ(d.p.api()
                .patch("/api/v1/treasury/accounts/" + d.made(inactive),
                       {{"name", "Vieux coffre"}, {"kind", "fx_vault"}, {"currency_code", "USD"}, {"is_active", false}},
                       d.token)
                .status,
            200);
  const std::string old_vault = inactive.body["id"];
  auto cashier = d.p.user("cashier", "+224620555009");
  // Taken once the setup is done and never renewed: a case that changed something would fail the
  // comparison for itself and for those after it, so the first failure is the one to look at.
  const auto before = d.state();

  struct Case {
    const char* name;
    // Kept as a function so that the request leaves inside the loop, after the snapshot, and not
    // while the table is being built.
    std::function<Answer()> call;
    int status;
    const char* message;
  };
  // Some cases also fix which check comes first. The GNF deal names a dollar vault yet must be
  // refused for its currency, a supplier is turned away for its type although none was created,
  // and the cashier's empty body gets 403, so the role is checked before the fields.
  const std::vector<Case> cases = {
      {"a sale above what the vault holds", [&] { return d.deal("sell", "USD", "100.01", "8600", d.usd); }, 422,
       "Le coffre ne contient que 100 USD."},
      {"a vault of another currency", [&] { return d.deal("buy", "USD", "10", "8600", d.eur); }, 422,
       "Le coffre « Coffre EUR » est en EUR, pas en USD."},
      {"a GNF account in USD", [&] { return d.deal("buy", "USD", "10", "8600", d.usd, d.usd); }, 422,
       "Le compte « Coffre USD » n'est pas en GNF."},
      {"an inactive vault", [&] { return d.deal("buy", "USD", "10", "8600", old_vault); }, 422,
       "Le compte « Vieux coffre » est inactif."},
      {"a deal at a rate of 0", [&] { return d.deal("buy", "USD", "10", "0", d.usd); }, 422,
       "Le taux doit être un nombre supérieur à 0 (6 décimales au plus)."},
      {"a deal in GNF", [&] { return d.deal("buy", "GNF", "10", "1", d.usd); }, 422,
       "Choisissez une devise étrangère : le GNF n'a pas de taux."},
      {"a money changer that is not one",
       [&] {
         // Written out because deal() always names the money changer; the agent here exists but is
         // of another kind.
         return d.post("/api/v1/fx/deals", {{"direction", "buy"},
                                            {"currency_code", "USD"},
                                            {"fx_amount", "1"},
                                            {"rate", "8600"},
                                            {"gnf_account_id", d.cash},
                                            {"fx_account_id", d.usd},
                                            {"third_party_id", d.agent}});
       },
       422, "« Agent Kaloum » n'est pas un cambiste."},
      {"an over-settlement", [&] { return d.settle("customer", d.customer, "receivable", "100.01", "8600"); }, 422,
       "Le montant dépasse le solde ouvert."},
      {"a settlement at a rate of 0", [&] { return d.settle("customer", d.customer, "receivable", "10", "0"); }, 422,
       "Le taux doit être un nombre supérieur à 0 (6 décimales au plus)."},
      {"a settlement of 0", [&] { return d.settle("customer", d.customer, "receivable", "0", "8600"); }, 422,
       "Le montant doit être supérieur à 0."},
      {"the other side, never opened", [&] { return d.settle("customer", d.customer, "payable", "10", "8600"); }, 422,
       "Aucun solde ouvert en USD de ce côté pour ce tiers."},
      {"an account in a third currency",
       [&] { return d.settle("customer", d.customer, "receivable", "10", "8600", d.eur); }, 422,
       "Le compte « Coffre EUR » est en EUR : choisissez un compte en USD ou en GNF."},
      {"an inactive account", [&] { return d.settle("customer", d.customer, "receivable", "10", "8600", old_vault); },
       422, "Le compte « Vieux coffre » est inactif."},
      {"an unknown customer", [&] { return d.settle("customer", "424242", "receivable", "10", "8600"); }, 422,
       "Client introuvable."},
      {"an unknown party type", [&] { return d.charge("bank", d.customer, "receivable", "10", "8600"); }, 422,
       "Type de tiers inconnu : fournisseur, client ou tiers."},
      {"a supplier charged here", [&] { return d.charge("supplier", "1", "payable", "10", "8600"); }, 422,
       "Un fournisseur se traite depuis sa fiche (facture et règlement en devise)."},
      {"a cashier's deal", [&] { return d.p.api().post("/api/v1/fx/deals", json::object(), cashier.access); }, 403,
       "Action réservée à la trésorerie."},
      {"a cashier's read", [&] { return d.p.api().get("/api/v1/fx/exposure", cashier.access); }, 403,
       "Action réservée à la trésorerie."},
  };
  for (const auto& c : cases) {
    const auto a = c.call();
    EXPECT_EQ(a.status, c.status) << c.name << " " << a.body.dump();
    EXPECT_EQ(a.message(), c.message) << c.name;
    EXPECT_EQ(d.state(), before) << c.name;
  }
}

TEST(FxHttp, DealsChargesAndSettlementsAddUpInExposureRealisedAndLedger) {
  Desk d;
  // 1 000 at 8 500 and 500 at 8 800, 600 sold at 8 700.
  for (const auto& [direction, amount, rate] :
       {std::tuple{"buy", "1000", "8500"}, std::tuple{"buy", "500", "8800"}, std::tuple{"sell", "600", "8700"}}) {
    const auto a = d.deal(direction, "USD", amount, rate, d.usd);
    ASSERT_EQ(a.status, 201) << a.body.dump();
    EXPECT_EQ(a.body["reference"].get<std::string>().substr(0, 3), "CH-");
  }
  const auto deals = d.get("/api/v1/fx/deals").body;
  ASSERT_EQ(deals.size(), 3u);
  // The newest deal comes first: the sale of 600 at 8 700 is 5 220 000.
  EXPECT_EQ(deals[0]["gnf_amount"], "5220000.00");
  EXPECT_EQ(deals[0]["direction"], "sell");
  // The average is (1 000 × 8 500 + 500 × 8 800) ÷ 1 500 = 8 600. The sale lowers the quantity to
  // 900 and leaves the average alone, so the position is worth 900 × 8 600 = 7 740 000.
  EXPECT_EQ(d.get("/api/v1/fx/positions").body, json::array({{{"currency_code", "USD"},
                                                              {"position", "900.00"},
                                                              {"avg_buy_rate", "8600"},
                                                              {"gnf_value_at_avg", "7740000.00"}}}));
  // The spread is 8 700 − 8 600 = 100, and the 600 units sold make a margin of 60 000.
  EXPECT_EQ(
      d.get("/api/v1/fx/margin").body,
      (json{{"avg_buy_rate", "8600"}, {"avg_sell_rate", "8700"}, {"spread", "100"}, {"realized_margin", "60000.00"}}));
  auto money = d.balances();
  EXPECT_EQ(money["Caisse"], "92320000.00");  // 100 000 000 − 8 500 000 − 4 400 000 + 5 220 000
  EXPECT_EQ(money["Coffre USD"], "900.00");

  // Books 1 000 × 8 500 = 8 500 000 owed to the company; the next line books 200 × 8 600 = 1 720
  // 000 that it owes. Neither touches an account, as the till's balance at the end confirms.
  ASSERT_EQ(d.charge("customer", d.customer, "receivable", "1000", "8500").status, 201);
  ASSERT_EQ(d.charge("third_party", d.agent, "payable", "200", "8600").status, 201);
  // Exposure while both are open: 900 in the vault + 1 000 owed to us − 200 we owe; latent at 8 650.
  auto exposure = d.get("/api/v1/fx/exposure").body["currencies"];
  ASSERT_EQ(exposure.size(), 2u);  // EUR has an empty vault
  const json usd_row = exposure[1];
  // The latent figure comes from the parties alone: 1 000 × (8 650 − 8 500) = 150 000 on the
  // receivable and 200 × (8 600 − 8 650) = −10 000 on the payable. The 900 in the vault count in
  // net_fx but are not revalued, or 45 000 more would appear.
  EXPECT_EQ(usd_row, (json{{"currency_code", "USD"},
                           {"market_rate", "8650"},
                           {"vault_fx", "900.00"},
                           {"receivable_fx", "1000.00"},
                           {"payable_fx", "200.00"},
                           {"net_fx", "1700.00"},
                           {"unrealized_gnf", "140000.00"}}));
  const auto parties = d.get("/api/v1/fx/parties").body;
  ASSERT_EQ(parties.size(), 2u);
  // The agent is listed before the customer although it was charged after.
  EXPECT_EQ(parties[0]["party_name"], "Agent Kaloum");
  EXPECT_EQ(parties[0]["unrealized_gnf"], "-10000.00");  // owes 200 booked at 8 600, worth 8 650 today
  EXPECT_EQ(parties[1]["avg_rate"], "8500");
  EXPECT_EQ(parties[1]["unrealized_gnf"], "150000.00");

  // The customer pays 400 into the dollar vault at 8 600, then the 600 left into the till at 8 450;
  // the agent is paid 200 from the vault at 8 700.
  std::vector<std::string> gains;
  for (const auto& [type, id, side, amount, rate, account] :
       {std::tuple{"customer", d.customer, "receivable", "400", "8600", d.usd},
        std::tuple{"customer", d.customer, "receivable", "600", "8450", d.cash},
        std::tuple{"third_party", d.agent, "payable", "200", "8700", d.usd}}) {
    // The settlement's rate is compared with the booked one, and the account decides what moves:
    // dollars for the vault, the amount times the rate in francs for the till.
    const auto a = d.settle(type, id, side, amount, rate, account);
    ASSERT_EQ(a.status, 201) << a.body.dump();
    gains.push_back(a.body["gain_loss_gnf"]);
  }
  // In turn 400 × (8 600 − 8 500), 600 × (8 450 − 8 500) and, with the sign reversed for a debt,
  // 200 × (8 600 − 8 700).
  EXPECT_EQ(gains, (std::vector<std::string>{"40000.00", "-30000.00", "-20000.00"}));
  const auto realized = d.get("/api/v1/fx/realized").body;
  // 40 000 − 30 000 − 20 000. The 60 000 earned on deals is a trading margin and stays out of this
  // total.
  EXPECT_EQ(realized["total_gnf"], "-10000.00");
  EXPECT_EQ(realized["by_currency"], json::array({{{"currency_code", "USD"}, {"gain_loss_gnf", "-10000.00"}}}));
  ASSERT_EQ(realized["rows"].size(), 3u);
  // Newest first again, so the last row is the first settlement: 400 × 8 500 of book released,
  // then 600 × 8 500 in the row before it.
  EXPECT_EQ(realized["rows"][2]["book_gnf"], "3400000.00");
  EXPECT_EQ(realized["rows"][1]["book_gnf"], "5100000.00");
  // A party whose balance is fully settled leaves the list.
  EXPECT_EQ(d.get("/api/v1/fx/parties").body, json::array());

  money = d.balances();
  EXPECT_EQ(money["Coffre USD"], "1100.00");  // 900 + 400 − 200
  EXPECT_EQ(money["Caisse"], "97390000.00");  // + 600 × 8 450
  exposure = d.get("/api/v1/fx/exposure").body["currencies"];
  EXPECT_EQ(exposure[1]["net_fx"], "1100.00");
  // With no party open nothing is latent, though the vault still holds dollars bought at an
  // average other than 8 650.
  EXPECT_EQ(exposure[1]["unrealized_gnf"], "0.00");

  // Every money movement is in the ledger, as the deal or the settlement it came from.
  std::map<std::string, int> pieces;
  for (const auto& e : d.get("/api/v1/treasury/ledger").body) ++pieces[e["piece_type"]];
  // Each of the three deals posts twice, once in the till and once in the vault, and each
  // settlement posts once. The exact map also shows that charges and the till's opening balance
  // post nothing here.
  EXPECT_EQ(pieces, (std::map<std::string, int>{{"fx_deal", 6}, {"third_party_settlement", 3}}));

  const auto statement = d.get("/api/v1/fx/parties/customer/" + d.customer + "/statement?currency_code=USD").body;
  ASSERT_EQ(statement.size(), 3u);
  // The statement runs from the oldest entry to the newest, the reverse of the deals. A charge
  // realises nothing, and says so with null, not with 0.00.
  EXPECT_EQ(statement[0]["kind"], "charge");
  EXPECT_EQ(statement[0]["gain_loss_gnf"], nullptr);
  EXPECT_EQ(statement[2]["balance_fx"], "0.00");
  EXPECT_EQ(statement[2]["gain_loss_gnf"], "-30000.00");
  // The same path without its currency is refused, as a statement covers one currency at a time.
  EXPECT_EQ(d.get("/api/v1/fx/parties/customer/" + d.customer + "/statement").status, 422);
}

TEST(FxHttp, AForeignSupplierPaidByAThirdParty) {
  Desk d;
  const auto supplier = d.made(d.post("/api/v1/suppliers", {{"name", "Shenzhen Tools"}, {"currency_code", "EUR"}}));
  const std::string invoices = "/api/v1/suppliers/" + supplier + "/invoices";
  ASSERT_EQ(d.post(invoices,
                   {{"amount", "100"}, {"invoice_date", "2026-10-01"}, {"currency_code", "EUR"}, {"fx_rate", "9000"}})
                .status,
            201);
  const auto owed = d.get("/api/v1/fx/parties?party_type=supplier").body;
  // The invoice alone opens the payable, at 100 × 9 000 = 900 000; no charge is posted for it.
  ASSERT_EQ(owed.size(), 1u);
  EXPECT_EQ(owed[0]["party_name"], "Shenzhen Tools");
  EXPECT_EQ(owed[0]["side"], "payable");
  EXPECT_EQ(owed[0]["fx_balance"], "100.00");
  EXPECT_EQ(owed[0]["book_gnf"], "900000.00");
  EXPECT_EQ(owed[0]["market_rate"], nullptr);
  EXPECT_EQ(owed[0]["unrealized_gnf"], nullptr);

  // The account and the reimbursed amount are JSON values so that either can be null independently
  // of the other.
  const auto pay = [&](const char* amount, const char* rate, json account, json reimbursed) {
    return d.post("/api/v1/fx/supplier-payment", {{"supplier_id", supplier},
                                                  {"third_party_id", d.agent},
                                                  {"currency_code", "EUR"},
                                                  {"fx_amount", amount},
                                                  {"rate", rate},
                                                  {"reimburse_account_id", account},
                                                  {"reimburse_amount", reimbursed}});
  };
  // 40 EUR at 9 100, nothing reimbursed yet: the company owes the agent 364 000.
  auto first = pay("40", "9100", nullptr, nullptr);
  ASSERT_EQ(first.status, 201) << first.body.dump();
  EXPECT_EQ(first.body["payment_reference"].get<std::string>().substr(0, 4), "REG-");
  EXPECT_EQ(first.body["gnf_amount"], "364000.00");
  // Negative means the company owes the agent: 40 × 9 100 = 364 000.
  EXPECT_EQ(first.body["third_party_balance"], "-364000.00");
  // 40 of 100 release 360 000 of book: a loss of 4 000, on both ledgers.
  auto left = d.get("/api/v1/fx/parties?party_type=supplier").body[0];
  EXPECT_EQ(left["fx_balance"], "60.00");
  EXPECT_EQ(left["book_gnf"], "540000.00");
  EXPECT_EQ(d.get("/api/v1/fx/realized").body["total_gnf"], "-4000.00");
  // Asks the server again at each call, so it shows the balance of the moment. If no supplier
  // matched, the null returned would fail the comparison with the expected text.
  const auto supplier_row = [&] {
    for (const auto& s : d.get("/api/v1/suppliers").body)
      if (s["id"] == supplier) return s;
    return json();
  };
  EXPECT_EQ(supplier_row()["balance"], "540000.00");

  // A stale reimbursed amount without its account moves nothing: only the debt to the agent grows.
  const auto cash_before = d.balances()["Caisse"];
  auto stale = pay("10", "9000", nullptr, "999999");
  ASSERT_EQ(stale.status, 201) << stale.body.dump();
  // 10 × 9 000 = 90 000 is added to the 364 000 already owed, and the 999999 is ignored.
  EXPECT_EQ(stale.body["third_party_balance"], "-454000.00");
  EXPECT_EQ(d.balances()["Caisse"], cash_before);

  // The 50 left at 8 900, reimbursed at once from the till: the agent is owed what it was before.
  auto last = pay("50", "8900", d.cash, "445000");
  ASSERT_EQ(last.status, 201) << last.body.dump();
  // The payment adds 50 × 8 900 = 445 000 to the debt and the reimbursement takes the same 445 000
  // off.
  EXPECT_EQ(last.body["third_party_balance"], "-454000.00");
  EXPECT_EQ(d.get("/api/v1/fx/parties?party_type=supplier").body, json::array());
  EXPECT_EQ(supplier_row()["balance"], "0.00");
  // Balances travel as text; whole francs of this size are exact in a double, so the difference
  // can be compared for equality.
  EXPECT_EQ(std::stod(cash_before) - std::stod(d.balances()["Caisse"]), 445000);
  // Realised: −4 000, then 10 at 9 000 against 9 000 (0), then 50 at 8 900 against 9 000 (+5 000).
  EXPECT_EQ(d.get("/api/v1/fx/realized").body["total_gnf"], "1000.00");
  // Three supplier payments recorded by purchasing, the money paid by the agent: none left an account
  // of the company but the reimbursement.
  const auto payments = d.get("/api/v1/suppliers/payments?supplier_id=" + supplier).body;
  ASSERT_EQ(payments.size(), 3u);
  for (const auto& p : payments) EXPECT_EQ(p["fx_currency"], "EUR") << p.dump();
  std::map<std::string, int> pieces;
  for (const auto& e : d.get("/api/v1/treasury/ledger").body) ++pieces[e["piece_type"]];
  // The single movement is the reimbursement from the till. The three payments themselves leave no
  // entry, since the agent's money paid them.
  EXPECT_EQ(pieces, (std::map<std::string, int>{{"third_party_movement", 1}}));
  // Refused and changing nothing: an unknown supplier, a reimbursement from a foreign account.
  const auto before = d.state();
  EXPECT_EQ(d.post("/api/v1/fx/supplier-payment", {{"supplier_id", "424242"},
                                                   {"third_party_id", d.agent},
                                                   {"currency_code", "EUR"},
                                                   {"fx_amount", "1"},
                                                   {"rate", "9000"}})
                .status,
            404);
  // The supplier is owed nothing by now, yet the answer must be about the account: the
  // reimbursement's currency is checked before the open balance.
  const auto foreign = pay("1", "9000", d.usd, "9000");
  EXPECT_EQ(foreign.status, 422);
  EXPECT_EQ(foreign.message(), "Le remboursement se fait depuis un compte en GNF.");
  EXPECT_EQ(d.state(), before);
}
