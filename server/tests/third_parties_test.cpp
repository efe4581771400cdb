// Third parties and their running account, commission payouts, and the finance documents: what a
// movement does to the balance and to the treasury, what is refused whole, and the PDFs.
#include "support/pos_shop.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

using nlohmann::json;
using zelko::test::PosShop;

namespace {

const std::string kParties = "/api/v1/treasury/third-parties";
const std::string kAccounts = "/api/v1/treasury/accounts";

// Hands back the id as a string, the form in which ids appear in later paths and bodies. The 201
// goes through PosShop::must with the path and the answer, so a failed setup step is reported
// there and not by a later check on a missing id.
std::string must_create(PosShop& s, const std::string& path, const json& body) {
  auto a = s.post(path, body);
  PosShop::must(a.status == 201, path, a);
  return a.body["id"];
}

// Amounts and rates travel as decimal strings, so 12.35 never passes through a binary float in the
// test. An argument left out is still sent, as a JSON null: movement(usd, "10", "in", "charge")
// carries an explicit null fx_rate, which is how the missing rate case is made.
json movement(const std::string& account, const char* amount, const char* direction, const char* effect,
              json counterpart = nullptr, json rate = nullptr) {
  return {{"amount", amount},    {"account_id", account}, {"direction", direction},
          {"tp_effect", effect}, {"settled_in", "cash"},  {"counterpart_account_id", counterpart},
          {"fx_rate", rate},     {"entry_date", nullptr}, {"note", nullptr}};
}

// Fetches the document with the shop's token, saves it under the shop's home and returns the text
// that pdftotext extracts. A failed fetch returns "not a PDF" instead of stopping the test, so the
// callers' find() checks fail and print that text.
std::string pdf_words(PosShop& s, const std::string& path, const std::string& name) {
  httplib::Client raw("127.0.0.1", s.p.server().port());
  auto pdf = raw.Get(path.c_str(), {{"Authorization", "Bearer " + s.token}});
  // rfind with position 0 can match only at the very start, so this asks whether the body begins
  // with the PDF signature.
  if (!pdf || pdf->status != 200 || pdf->body.rfind("%PDF", 0) != 0) return "not a PDF";
  const auto file = s.p.home() / name;
  // The stream is a temporary, destroyed at the end of this statement. The file is therefore
  // flushed and closed before pdftotext opens it.
  std::ofstream(file, std::ios::binary) << pdf->body;
  std::string words;
  // The final "-" sends the text to standard output, and -layout keeps the columns of a row on one
  // line. Without pdftotext on the machine the shell still starts but nothing is read, so the word
  // checks fail rather than being skipped.
  if (FILE* f = popen(("pdftotext -layout " + file.string() + " -").c_str(), "r")) {
    char buf[4096];
    while (auto n = fread(buf, 1, sizeof buf, f)) words.append(buf, n);
    pclose(f);
  }
  return words;
}

// Sends no Authorization header at all. No answer gives 0, so a dead connection cannot pass for
// the expected 401.
int status_without_token(PosShop& s, const std::string& path) {
  httplib::Client raw("127.0.0.1", s.p.server().port());
  auto r = raw.Get(path.c_str());
  return r ? r->status : 0;
}

}  // namespace

TEST(ThirdPartiesHttp, RecordsAreTrimmedAndListedByKind) {
  PosShop s;
  auto made = s.post(kParties, {{"kind", "introducer"},
                                {"name", "  Mamadou Diallo  "},
                                {"phone", " 620 00 00 01 "},
                                {"address", nullptr},
                                {"mobile_money_account", ""}});
  ASSERT_EQ(made.status, 201) << made.body;
  EXPECT_EQ(made.body["name"], "Mamadou Diallo");
  EXPECT_EQ(made.body["phone"], "620 00 00 01");
  EXPECT_TRUE(made.body["mobile_money_account"].is_null());
  EXPECT_EQ(made.body["balance"], "0.00");
  EXPECT_TRUE(made.body["is_active"].get<bool>());
  // A second kind gives the filter something to leave out: two parties without it, one with
  // kind=introducer.
  must_create(s, kParties, {{"kind", "om_agent"}, {"name", "Kiosque OM"}});

  // The name is not empty as sent; it becomes so once trimmed, and must be refused rather than
  // stored blank.
  auto blank = s.post(kParties, {{"kind", "other"}, {"name", "   "}});
  EXPECT_EQ(blank.status, 422);
  EXPECT_EQ(blank.message(), "Le nom du tiers est obligatoire.");
  const std::string id = made.body["id"];
  // The blank name comes with changes that are valid on their own, a null phone and is_active
  // false. The record read back must equal the whole creation answer, so applying only the valid
  // fields would show.
  auto renamed = s.patch(kParties + "/" + id, {{"kind", "introducer"},
                                               {"name", " "},
                                               {"phone", nullptr},
                                               {"address", nullptr},
                                               {"mobile_money_account", nullptr},
                                               {"note", nullptr},
                                               {"is_active", false}});
  EXPECT_EQ(renamed.status, 422);
  EXPECT_EQ(s.get(kParties + "/" + id).body, made.body);
  EXPECT_EQ(s.get(kParties + "/999").status, 404);

  EXPECT_EQ(s.get(kParties).body.size(), 2u);
  const auto introducers = s.get(kParties + "?kind=introducer").body;
  ASSERT_EQ(introducers.size(), 1u);
  EXPECT_EQ(introducers[0]["id"], id);
  // The register and invoicing read the introducers; the rest is the treasury's.
  auto cashier = s.p.user("cashier", "+224620000021");
  EXPECT_EQ(s.get(kParties + "?kind=introducer", cashier.access).status, 200);
  // Same path and same cashier as the line above, only without the kind filter: the right to read
  // depends on the query, not just on the route.
  const auto others = s.get(kParties, cashier.access);
  EXPECT_EQ(others.status, 403);
  EXPECT_EQ(others.message(), "Action réservée à la trésorerie.");
  EXPECT_EQ(s.post(kParties, {{"kind", "other"}, {"name", "X"}}, cashier.access).status, 403);
}

// The order matters: refusals run first, while the ledger and the agent's statement are still
// empty, then four accepted movements build the balance that the statement, the ledger and the
// PDFs are checked against.
TEST(ThirdPartiesHttp, MovementsFollowTheEffectTableAndRefusalsChangeNothing) {
  PosShop s;
  const auto agent =
      must_create(s, kParties, {{"kind", "om_agent"}, {"name", "Agent Kaloum"}, {"phone", "620 12 34 56"}});
  const auto safe = must_create(s, kAccounts, {{"name", "Coffre"}, {"kind", "cash"}, {"opening_balance", "1000000"}});
  const auto om = must_create(s, kAccounts, {{"name", "Puce OM"}, {"kind", "mobile_money"}});
  const auto usd = must_create(s, kAccounts, {{"name", "Coffre USD"}, {"kind", "fx_vault"}, {"currency_code", "USD"}});
  // Created active, then switched off by the PATCH below, before the refusals use it both as main
  // account and as counterpart. Its name is quoted in the expected message.
  const auto closed = must_create(s, kAccounts, {{"name", "Fermé"}, {"kind", "cash"}});
  ASSERT_EQ(s.patch(kAccounts + "/" + closed, {{"name", "Fermé"},
                                               {"kind", "cash"},
                                               {"currency_code", "GNF"},
                                               {"note", nullptr},
                                               {"payment_method_key", nullptr},
                                               {"is_active", false}})
                .status,
            200);
  const std::string move = kParties + "/" + agent + "/movement";

  // name only labels a failure; status and the exact message are both compared.
  struct Refusal {
    const char* name;
    json body;
    int status;
    const char* message;
  };
  // Rules about accounts and effects answer 422, the two zero values 400. The counterpart cases
  // use effect "none", which is allowed only with a counterpart, so they are refused for the
  // counterpart itself and not for the effect.
  const std::vector<Refusal> refusals = {
      {"foreign account without a rate", movement(usd, "10", "in", "charge"), 422,
       "Indiquez le taux (GNF pour 1 USD)."},
      {"counterpart is the main account", movement(safe, "10", "out", "none", safe), 422,
       "La contrepartie doit être un autre compte."},
      {"inactive counterpart", movement(safe, "10", "out", "none", closed), 422, "Le compte « Fermé » est inactif."},
      {"counterpart in another currency", movement(safe, "10", "out", "none", usd), 422,
       "La contrepartie doit être dans la devise du compte."},
      {"no effect and no counterpart", movement(safe, "10", "out", "none"), 422,
       "Sans contrepartie, choisissez l'effet sur le solde du tiers."},
      {"inactive main account", movement(closed, "10", "out", "charge"), 422, "Le compte « Fermé » est inactif."},
      {"amount of 0", movement(safe, "0", "out", "charge"), 400, "Le montant doit être supérieur à 0."},
      {"rate of 0", movement(usd, "10", "in", "charge", nullptr, "0"), 400,
       "Taux de change invalide : un nombre supérieur à 0 est attendu."},
  };
  // Taken before the loop and compared whole afterwards, so a balance moved by any refused request
  // would show.
  const auto accounts_before = s.get(kAccounts).body;
  for (const auto& r : refusals) {
    const auto a = s.post(move, r.body);
    EXPECT_EQ(a.status, r.status) << r.name << " " << a.body;
    EXPECT_EQ(a.message(), r.message) << r.name;
  }
  EXPECT_EQ(s.get(kAccounts).body, accounts_before);
  EXPECT_EQ(s.get(kParties + "/" + agent + "/entries").body, json::array());
  // The ledger is empty although the safe opened with 1 000 000: an opening balance counts in the
  // account without being listed as a movement.
  EXPECT_EQ(s.get("/api/v1/treasury/ledger").body, json::array());

  // Cash handed to the agent: he owes it (charge, +V). He brings 40 000 back (settlement, −V).
  ASSERT_EQ(s.post(move, movement(safe, "100000", "out", "charge")).status, 201);
  ASSERT_EQ(s.post(move, movement(safe, "40000", "in", "settlement")).status, 201);
  // 12.35 USD at 8 650.5 is 106 833.675 GNF: 106 833.68, half away from zero.
  auto fx = s.post(move, movement(usd, "12.35", "in", "adjustment", nullptr, "8650.5"));
  ASSERT_EQ(fx.status, 201) << fx.body;
  EXPECT_EQ(fx.body["amount"], "106833.68");
  EXPECT_EQ(fx.body["fx_currency"], "USD");
  EXPECT_EQ(fx.body["fx_amount"], "12.35");
  EXPECT_EQ(fx.body["fx_rate"], "8650.5");
  // Cash against electronic money with the agent: both accounts move, his balance does not,
  // whatever effect was chosen.
  auto swap = s.post(move, movement(safe, "50000", "out", "charge", om));
  ASSERT_EQ(swap.status, 201) << swap.body;
  EXPECT_EQ(swap.body["balance_after"], "166833.68");
  EXPECT_EQ(swap.body["cash_direction"], "out");

  EXPECT_EQ(s.get(kParties + "/" + agent).body["balance"], "166833.68");  // 100000 − 40000 + 106833.68
  const auto entries = s.get(kParties + "/" + agent + "/entries").body;
  ASSERT_EQ(entries.size(), 4u);
  std::vector<std::string> types;
  for (const auto& e : entries) types.push_back(e["entry_type"]);
  // Newest first. The swap leads the list and is recorded as an adjustment although it was sent as
  // a charge.
  EXPECT_EQ(types, (std::vector<std::string>{"adjustment", "adjustment", "settlement", "charge"}));
  const auto ledger = s.get("/api/v1/treasury/ledger").body;
  std::vector<std::string> pieces;
  for (const auto& e : ledger) pieces.push_back(std::string(e["piece_type"]) + ":" + std::string(e["direction"]));
  // Five ledger rows for four statement entries, since a swap writes one row per account, the
  // outgoing one first. A settlement has its own piece type, while a charge and an adjustment
  // share third_party_movement.
  EXPECT_EQ(pieces, (std::vector<std::string>{"agent_swap:in", "agent_swap:out", "third_party_movement:in",
                                              "third_party_settlement:in", "third_party_movement:out"}));
  std::map<std::string, std::string> balances;
  for (const auto& a : s.get(kAccounts).body) balances[a["id"]] = a["current_balance"];
  // 1 000 000 − 100 000 + 40 000 − 50 000. The USD movement does not touch the safe.
  EXPECT_EQ(balances[safe], "890000.00");
  EXPECT_EQ(balances[om], "50000.00");
  EXPECT_EQ(balances[usd], "12.35");

  // The statement: oldest first, the closing balance and who owes whom.
  const auto words = pdf_words(s, kParties + "/" + agent + "/statement.pdf", "releve.pdf");
  for (const char* expected :
       {"RELEVÉ DE COMPTE", "Agent Kaloum", "100 000 GNF", "-40 000 GNF", "166 833,68 GNF", "doit 166 833,68 GNF"})
    EXPECT_NE(words.find(expected), std::string::npos) << expected << "\n" << words;
  // The PDF runs opposite to the entries route. find() returns npos, the largest value, for absent
  // text, so this comparison relies on the loop above having shown that both amounts are there.
  EXPECT_LT(words.find("100 000 GNF"), words.find("-40 000 GNF"));
  EXPECT_EQ(status_without_token(s, kParties + "/" + agent + "/statement.pdf"), 401);
  EXPECT_EQ(s.get(kParties + "/999/statement.pdf").status, 404);

  // The receipt of the agent's entry, and its WhatsApp sending (the agent has a phone).
  const std::string entry = entries.back()["ledger_entry_id"];
  const auto receipt = pdf_words(s, "/api/v1/treasury/ledger/" + entry + "/receipt.pdf", "recu.pdf");
  for (const char* expected : {"REÇU DE TRÉSORERIE", "—", "Coffre", "Mouvement tiers", "100 000 GNF", "Agent Kaloum"})
    EXPECT_NE(receipt.find(expected), std::string::npos) << expected << "\n" << receipt;
  EXPECT_EQ(status_without_token(s, "/api/v1/treasury/ledger/" + entry + "/receipt.pdf"), 401);
  EXPECT_EQ(s.get("/api/v1/treasury/ledger/999/receipt.pdf").status, 404);
  const auto sent = s.post("/api/v1/messaging/whatsapp/ledger-receipt/" + entry, json::object());
  EXPECT_EQ(sent.status, 200) << sent.body;
  EXPECT_EQ(sent.body, json({{"status", "simulated"}}));
}

TEST(ThirdPartiesHttp, ReceiptsNumberedAndSentOnlyWhereSomeoneCanReceiveThem) {
  PosShop s;
  const auto safe = must_create(s, kAccounts, {{"name", "Coffre"}, {"kind", "cash"}});
  auto m = s.post("/api/v1/treasury/movements", {{"account_id", safe},
                                                 {"direction", "in"},
                                                 {"amount", "75000"},
                                                 {"note", "Apport du gérant"},
                                                 {"issue_receipt", true}});
  ASSERT_EQ(m.status, 201) << m.body;
  // The number is taken from the answer and then looked for in the PDF, so the test does not
  // depend on the numbering format.
  const std::string entry = m.body["id"], number = m.body["receipt_number"];
  const auto words = pdf_words(s, "/api/v1/treasury/ledger/" + entry + "/receipt.pdf", "recu.pdf");
  for (const std::string& expected :
       {number, std::string("75 000 GNF"), std::string("Apport du gérant"), std::string("Écriture manuelle")})
    EXPECT_NE(words.find(expected), std::string::npos) << expected << "\n" << words;
  // The entry exists but names no third party, hence 422; an unknown entry, below, is a 404.
  const auto nobody = s.post("/api/v1/messaging/whatsapp/ledger-receipt/" + entry, json::object());
  EXPECT_EQ(nobody.status, 422);
  EXPECT_EQ(nobody.message(), "Aucun destinataire WhatsApp pour cette écriture.");
  EXPECT_EQ(s.post("/api/v1/messaging/whatsapp/ledger-receipt/999", json::object()).status, 404);

  ASSERT_EQ(s.post("/api/v1/expenses/categories", {{"name", "Loyer"}, {"syscohada_account", "622"}}).status, 201);
  const auto category = s.get("/api/v1/expenses/categories").body[0]["id"];
  // With a null account_id the expense is paid from no treasury account, which the slip must state
  // as "hors trésorerie".
  auto expense = s.post("/api/v1/expenses", {{"category_id", category},
                                             {"amount", "350000"},
                                             {"expense_date", "2026-03-01"},
                                             {"account_id", nullptr},
                                             {"method", "bank"},
                                             {"description", "Loyer de mars"},
                                             {"reference", "QUIT-12"}});
  ASSERT_EQ(expense.status, 201) << expense.body;
  const std::string path = "/api/v1/expenses/" + std::string(expense.body["id"]) + "/receipt.pdf";
  const auto slip = pdf_words(s, path, "depense.pdf");
  for (const char* expected : {"PIÈCE DE DÉPENSE", "Loyer de mars", "QUIT-12", "350 000 GNF", "hors trésorerie"})
    EXPECT_NE(slip.find(expected), std::string::npos) << expected << "\n" << slip;
  EXPECT_EQ(status_without_token(s, path), 401);
  EXPECT_EQ(s.get("/api/v1/expenses/999/receipt.pdf").status, 404);
}

// Refusals come first, then one payout, its replay, and its traces in the account, the ledger, the
// entries and the introducer's statement.
TEST(CommissionsHttp, PayoutIsWholeOrNothing) {
  PosShop s;
  const auto introducer = must_create(s, kParties, {{"kind", "introducer"}, {"name", "Fatou Camara"}});
  const auto other = must_create(s, kParties, {{"kind", "introducer"}, {"name", "Sékou Touré"}});
  const auto safe = must_create(s, kAccounts, {{"name", "Coffre"}, {"kind", "cash"}, {"opening_balance", "500000"}});
  const auto usd = must_create(s, kAccounts, {{"name", "Coffre USD"}, {"kind", "fx_vault"}, {"currency_code", "USD"}});
  s.p.seed([&](zelko::db::Connection& db) {
    // Amounts are stored in hundredths: 1500000 is 15 000.00 GNF. API ids are strings, so they are
    // converted for the column, and a null party becomes an empty optional, giving the entry
    // without beneficiary.
    auto add = [&](json party, std::int64_t amount) {
      zelko::db::Statement(db,
                           "INSERT INTO commission_entries (third_party_id, reference, base_amount, amount, created_at)"
                           " VALUES (?, 'FAC-1', 100000000, ?, '2026-03-01T10:00:00Z')")
          .bind_all(party.is_null() ? std::optional<std::int64_t>() : std::stoll(party.get<std::string>()), amount)
          .run();
    };
    add(introducer, 1500000);
    add(introducer, 2500000);
    add(other, 900000);
    add(nullptr, 100000);
  });
  const auto entries = s.get("/api/v1/commissions/entries?status=payable").body;
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0]["beneficiary_name"], "Fatou Camara");
  // Ids are picked by position, so the listing must keep insertion order even though the four rows
  // share one created_at.
  const std::string mine1 = entries[0]["id"], mine2 = entries[1]["id"], theirs = entries[2]["id"],
                    orphan = entries[3]["id"];
  // The beneficiary is fixed to the first introducer; only the entries and the paying account
  // vary.
  auto pay = [&](std::vector<std::string> ids, const std::string& account) {
    return s.post("/api/v1/commissions/pay", {{"beneficiary_type", "third_party"},
                                              {"beneficiary_id", introducer},
                                              {"entry_ids", ids},
                                              {"account_id", account},
                                              {"method", "cash"}});
  };
  struct Refusal {
    const char* name;
    std::vector<std::string> ids;
    std::string account;
    int status;
    const char* message;
  };
  // The first two cases put a payable entry of the introducer ahead of the bad one. Paying what is
  // valid and skipping the rest would lower the safe's balance and the count of four payable
  // entries checked after the loop.
  const std::vector<Refusal> refusals = {
      {"another's entry among them", {mine1, theirs}, safe, 409, "Commission déjà payée ou d'un autre bénéficiaire."},
      {"an entry without beneficiary", {mine1, orphan}, safe, 422, "Commission sans bénéficiaire."},
      {"from a foreign account", {mine1}, usd, 422, "Une commission se paie depuis un compte en GNF."},
  };
  const auto before = s.get(kAccounts).body;
  for (const auto& r : refusals) {
    const auto a = pay(r.ids, r.account);
    EXPECT_EQ(a.status, r.status) << r.name << " " << a.body;
    EXPECT_EQ(a.message(), r.message) << r.name;
  }
  EXPECT_EQ(s.get(kAccounts).body, before);
  EXPECT_EQ(s.get("/api/v1/commissions/entries?status=payable").body.size(), 4u);

  // The same entry named twice is paid once.
  const auto paid = pay({mine1, mine2, mine1}, safe);
  ASSERT_EQ(paid.status, 200) << paid.body;
  // 15 000 + 25 000. Counting the repeated id would give 3 entries and 55 000.
  EXPECT_EQ(paid.body, json({{"paid", 2}, {"total", "40000.00"}}));
  const auto replay = pay({mine1, mine2}, safe);
  EXPECT_EQ(replay.status, 409);
  EXPECT_EQ(replay.message(), "Commission déjà payée ou d'un autre bénéficiaire.");
  for (const auto& a : s.get(kAccounts).body) {
    if (a["id"] != safe) continue;
    // 500 000 − 40 000, after the replay: the second request took nothing more.
    EXPECT_EQ(a["current_balance"], "460000.00");
  }
  const auto ledger = s.get("/api/v1/treasury/ledger").body;
  // Two commissions paid together make a single treasury row, and neither the refusals nor the
  // replay left one.
  ASSERT_EQ(ledger.size(), 1u);
  EXPECT_EQ(ledger[0]["piece_type"], "commission");
  const auto mine = s.get("/api/v1/commissions/entries?third_party_id=" + introducer).body;
  ASSERT_EQ(mine.size(), 2u);
  EXPECT_EQ(mine[0]["status"], "paid");
  EXPECT_EQ(mine[1]["status"], "paid");
  // A settlement on the statement, money out, and the balance untouched: it never held the commission.
  const auto statement = s.get(kParties + "/" + introducer + "/entries").body;
  ASSERT_EQ(statement.size(), 1u);
  EXPECT_EQ(statement[0]["entry_type"], "settlement");
  EXPECT_EQ(statement[0]["cash_direction"], "out");
  EXPECT_EQ(statement[0]["amount"], "40000.00");
  EXPECT_EQ(statement[0]["balance_after"], "0.00");
  EXPECT_EQ(s.get(kParties + "/" + introducer).body["balance"], "0.00");
}
