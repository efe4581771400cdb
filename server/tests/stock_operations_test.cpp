// The stock operations over HTTP: what each writes in the journal, the cost and value of a restock,
// thresholds and their alert, and the refusals, each of which leaves the stock as it was.
#include "support/pos_shop.hpp"

#include <gtest/gtest.h>

using nlohmann::json;
using zelko::test::PosShop;

namespace {

// Gives a null json when the store has no row for the variant. A field read from that null is null
// too, so a comparison with an expected value fails without an exception, and the whole result can
// be compared with `json()` to check that no row exists.
json row_of(PosShop& s, const std::string& store, const std::string& variant) {
  for (const auto& r : s.get("/api/v1/stock/?store_id=" + store).body)
    if (r["variant_id"] == variant) return r;
  return json();
}

}  // namespace

TEST(StockOperations, EachOperationWritesOneSignedMovementAndRestocksAverageTheCost) {
  PosShop s;
  const auto other = s.p.store_ids()[1];
  // 100 bottles at no cost, then 2 cartons of 12 at 12 000: (100 × 0 + 24 × 1 000) ÷ 124 = 193.55.
  ASSERT_EQ(s.post("/api/v1/stock/restock", {{"store_id", s.store},
                                             {"variant_id", s.water},
                                             {"quantity", 2},
                                             {"packaging_id", s.carton},
                                             {"unit_cost", "12000"},
                                             {"reference", "BL-7"}})
                .status,
            201);
  auto water = row_of(s, s.store, s.water);
  EXPECT_EQ(water["quantity"], "124");
  // The unit cost is given per carton, so a bottle costs 12000 ÷ 12 = 1000. The average is rounded
  // to 193.55 before it is multiplied, hence 24000.20 and not the 24000 paid.
  EXPECT_EQ(water["stock_value"], "24000.20");  // 124 × 193.55

  ASSERT_EQ(s.post("/api/v1/stock/inventory", {{"store_id", s.store}, {"variant_id", s.soap}, {"counted_quantity", 47}})
                .status,
            200);
  // The same count again finds no difference, yet it is still recorded, as an adjustment of 0.
  ASSERT_EQ(s.post("/api/v1/stock/inventory", {{"store_id", s.store}, {"variant_id", s.soap}, {"counted_quantity", 47}})
                .status,
            200);
  ASSERT_EQ(s.post("/api/v1/stock/loss",
                   {{"store_id", s.store}, {"variant_id", s.rice}, {"quantity", "0.250"}, {"reason", "péremption"}})
                .status,
            200);
  // The charge names no account and is accepted because its amount is 0; an amount above 0 without
  // an account is refused, as the refusals below show.
  ASSERT_EQ(s.post("/api/v1/stock/transfer", {{"source_store_id", s.store},
                                              {"target_store_id", other},
                                              {"variant_id", s.rice},
                                              {"quantity", "45"},
                                              {"note", "Réassort"},
                                              {"charges", {{{"kind", "transport"}, {"amount", "0"}}}}})
                .status,
            200);
  // Goods that physically leave are never stopped: the source goes below 0.
  EXPECT_EQ(row_of(s, s.store, s.rice)["quantity"], "-5.25");
  EXPECT_EQ(row_of(s, other, s.rice)["quantity"], "45");

  const auto journal = s.get("/api/v1/stock/movements?store_id=" + s.store).body;
  ASSERT_GE(journal.size(), 5u);
  // The five latest movements of this store, newest first: read from the bottom up, they follow
  // the calls above. The loss sent as "0.250" reads back as "-0.25", signed and without its
  // trailing zero, and takes the rice from 40 to 39.75.
  struct Expect {
    const char *type, *quantity, *after;
  } expected[] = {{"transfer_out", "-45", "-5.25"},
                  {"loss", "-0.25", "39.75"},
                  {"adjustment", "0", "47"},
                  {"adjustment", "-3", "47"},
                  {"restock", "24", "124"}};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(journal[i]["movement_type"], expected[i].type);
    EXPECT_EQ(journal[i]["quantity"], expected[i].quantity);
    EXPECT_EQ(journal[i]["quantity_after"], expected[i].after);
  }
  EXPECT_EQ(journal[0]["note"], "Réassort");
  EXPECT_EQ(journal[1]["reason"], "péremption");

  // A variant's history, page by page.
  const auto first = s.get("/api/v1/stock/movements?variant_id=" + s.rice + "&limit=2").body;
  // With no store filter, both halves of the transfer are on this page, one from each store.
  ASSERT_EQ(first.size(), 2u);
  const std::string last = first[1]["id"];
  // `before` excludes the id it is given, so passing the last id of a page continues with the next
  // older movement, with no repeat and no gap.
  const auto next = s.get("/api/v1/stock/movements?variant_id=" + s.rice + "&limit=2&before=" + last).body;
  ASSERT_EQ(next.size(), 2u);  // the loss and the opening restock
  EXPECT_EQ(next[1]["movement_type"], "restock");
  // The largest page is 2000, which the next test asks for; one more is refused, not cut down.
  EXPECT_EQ(s.get("/api/v1/stock/movements?limit=2001").status, 400);
}

// Each filter of the journal, alone, together and with `before` and `limit`, answers exactly the
// movements of the whole journal that match it, newest first, each row as the whole journal has it.
TEST(StockOperations, TheJournalsFiltersAnswerTheirMovementsNewestFirst) {
  PosShop s;
  const auto other = s.p.store_ids()[1];
  // Accents, quotes, a backslash and a line break must all come back unchanged from the journal.
  const std::string note = "Livré \"à moitié\" \\ reste\nau dépôt";
  // Twelve restocks, 3 × 2 stores × 2 variants, interleaved so that the rows matching a filter are
  // never simply a block of neighbours in the journal.
  for (int i = 1; i <= 3; ++i)
    for (const auto& store : {s.store, other})
      for (const auto& variant : {s.water, s.rice})
        ASSERT_EQ(s.post("/api/v1/stock/restock",
                         {{"store_id", store}, {"variant_id", variant}, {"quantity", i}, {"note", note}})
                      .status,
                  201);
  const auto all = s.get("/api/v1/stock/movements?limit=2000").body;
  ASSERT_EQ(all.size(), 15u);  // the shop's three openings and these twelve
  // Ids travel as strings and must be compared as numbers: as text, "9" would come after "10".
  const auto id_of = [](const json& row) { return std::stoll(row["id"].get<std::string>()); };
  for (std::size_t i = 1; i < all.size(); ++i) EXPECT_GT(id_of(all[i - 1]), id_of(all[i]));
  // The last turn of the loops: quantity 3, the other store, rice. That store started with none,
  // so its level after is 1 + 2 + 3 = 6.
  const auto& newest = all[0];
  EXPECT_EQ(newest["store_id"], other);
  EXPECT_EQ(newest["variant_id"], s.rice);
  EXPECT_EQ(newest["product"], "Riz local");
  EXPECT_EQ(newest["movement_type"], "restock");
  EXPECT_EQ(newest["quantity"], "3");
  EXPECT_EQ(newest["quantity_after"], "6");
  EXPECT_EQ(newest["note"], note);
  EXPECT_TRUE(newest["reason"].is_null());
  EXPECT_TRUE(newest["transfer_ref"].is_null());

  // The eighth of fifteen rows, with seven newer and seven older, so `before` has something to
  // leave out and something to keep.
  const std::string middle = all[7]["id"];
  // An empty string leaves the filter out of the query, as 0 does for the limit.
  struct Case {
    std::string store, variant, before;
    int limit;  // 0: not given
  } cases[] = {
      {"", "", "", 0},           {s.store, "", "", 0},    {"", s.water, "", 0},     {other, s.rice, "", 0},
      {s.store, s.water, "", 0}, {"", s.rice, middle, 0}, {s.store, "", middle, 2}, {other, s.water, middle, 0},
      {"", "", middle, 3},       {"", s.water, "", 2},    {other, "", "", 1},
  };
  for (const auto& c : cases) {
    std::string query = "/api/v1/stock/movements?";
    if (!c.store.empty()) query += "store_id=" + c.store + "&";
    if (!c.variant.empty()) query += "variant_id=" + c.variant + "&";
    if (!c.before.empty()) query += "before=" + c.before + "&";
    if (c.limit) query += "limit=" + std::to_string(c.limit);
    SCOPED_TRACE(query);
    // The expected answer is worked out from the whole journal. The limit counts rows that already
    // match, so it applies after the filters: for the first store before `middle` with a limit of
    // 2, the answer is that store's two restocks of the first round, although the two rows just
    // older than `middle` belong to the other store.
    json expected = json::array();
    for (const auto& row : all)
      if ((c.store.empty() || row["store_id"] == c.store) && (c.variant.empty() || row["variant_id"] == c.variant) &&
          (c.before.empty() || id_of(row) < std::stoll(c.before)) &&
          (!c.limit || expected.size() < static_cast<std::size_t>(c.limit)))
        expected.push_back(row);
    // Keeps a case from passing on two empty lists.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(s.get(query).body, expected);
  }
}

TEST(StockOperations, RefusalsAreFrenchAndChangeNothing) {
  PosShop s;
  const auto other = s.p.store_ids()[1];
  // The id of the newest movement. It stays the same only if nothing was added to the journal in
  // between, which makes it a cheap witness for all the refusals together.
  const auto versions = [&] { return s.get("/api/v1/stock/movements?limit=1").body[0]["id"]; };
  const auto before = versions();
  const auto level = row_of(s, s.store, s.water)["quantity"];
  // The statuses separate two sorts of refusal: 400 for a quantity that is not acceptable in
  // itself (zero, negative, too many decimals, too large), 422 for a well-formed request that
  // breaks a rule. An unknown store is 404. The reasons are matched exactly: "casse" is accepted
  // elsewhere in these tests, "Casse" is not.
  struct Case {
    const char* what;
    const char* path;
    json body;
    int status;
    const char* message;  // nullptr: any
  } cases[] = {
      {"same store",
       "/api/v1/stock/transfer",
       {{"source_store_id", s.store}, {"target_store_id", s.store}, {"variant_id", s.water}, {"quantity", 1}},
       422,
       "Le magasin source et le magasin destination doivent être différents."},
      {"zero",
       "/api/v1/stock/loss",
       {{"store_id", s.store}, {"variant_id", s.water}, {"quantity", 0}},
       400,
       "La quantité doit être supérieure à 0."},
      {"negative transfer",
       "/api/v1/stock/transfer",
       {{"source_store_id", s.store}, {"target_store_id", other}, {"variant_id", s.water}, {"quantity", "-1"}},
       400,
       nullptr},
      {"four decimals",
       "/api/v1/stock/restock",
       {{"store_id", s.store}, {"variant_id", s.water}, {"quantity", "1.2345"}},
       400,
       nullptr},
      {"unknown reason",
       "/api/v1/stock/loss",
       {{"store_id", s.store}, {"variant_id", s.water}, {"quantity", 1}, {"reason", "Casse"}},
       422,
       nullptr},
      {"unaccented reason",
       "/api/v1/stock/loss",
       {{"store_id", s.store}, {"variant_id", s.water}, {"quantity", 1}, {"reason", "demarque"}},
       422,
       nullptr},
      {"charge without account",
       "/api/v1/stock/transfer",
       {{"source_store_id", s.store},
        {"target_store_id", other},
        {"variant_id", s.water},
        {"quantity", 1},
        {"charges", {{{"kind", "transport"}, {"amount", "5000"}}}}},
       422,
       "Choisissez le compte qui paie chaque frais."},
      {"unknown charge",
       "/api/v1/stock/transfer",
       {{"source_store_id", s.store},
        {"target_store_id", other},
        {"variant_id", s.water},
        {"quantity", 1},
        {"charges", {{{"kind", "douane"}, {"amount", "0"}}}}},
       422,
       nullptr},
      {"overflow",
       "/api/v1/stock/restock",
       {{"store_id", s.store}, {"variant_id", s.water}, {"quantity", 999999999}, {"packaging_id", s.carton}},
       400,
       nullptr},
      {"negative count",
       "/api/v1/stock/inventory",
       {{"store_id", s.store}, {"variant_id", s.water}, {"counted_quantity", "-1"}},
       400,
       nullptr},
      {"unknown store",
       "/api/v1/stock/inventory",
       {{"store_id", "999999"}, {"variant_id", s.water}, {"counted_quantity", "1"}},
       404,
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto a = s.post(c.path, c.body);
    EXPECT_EQ(a.status, c.status) << a.body.dump();
    // The exact wording is checked only where the case gives one; every refusal must still carry
    // some message.
    if (c.message) {
      EXPECT_EQ(a.message(), c.message);
    }
    EXPECT_FALSE(a.message().empty());
  }
  // Checked once after the whole loop: no case may have written a movement or changed the level.
  EXPECT_EQ(versions(), before);
  EXPECT_EQ(row_of(s, s.store, s.water)["quantity"], level);

  // Thresholds are addressed by the id of the stock row, which stands for one variant in one
  // store, not by the variant's id.
  const std::string id = row_of(s, s.store, s.water)["id"];
  EXPECT_EQ(s.patch("/api/v1/stock/" + id + "/threshold", {{"threshold", -1}}).status, 422);
  EXPECT_EQ(s.patch("/api/v1/stock/999999/threshold", {{"threshold", 1}}).status, 404);
  EXPECT_EQ(row_of(s, s.store, s.water)["threshold"], 0);
}

TEST(StockOperations, AThresholdMarksTheRowAndRaisesAnAlertAndOnlyManagersOperate) {
  PosShop s;
  const std::string id = row_of(s, s.store, s.soap)["id"];
  // Counts only the `low_stock` notifications, so others do not disturb the result.
  const auto alerts = [&] {
    int n = 0;
    for (const auto& a : s.get("/api/v1/notifications").body)
      if (a["type"] == "low_stock") ++n;
    return n;
  };
  EXPECT_EQ(alerts(), 0);
  // The soap stands at 50. A threshold of 49 is not reached, while 50 is: the limit is inclusive,
  // so a level equal to its threshold already calls for a reorder.
  ASSERT_EQ(s.patch("/api/v1/stock/" + id + "/threshold", {{"threshold", 49}}).status, 200);
  EXPECT_EQ(row_of(s, s.store, s.soap)["needs_reorder"], false);
  EXPECT_EQ(alerts(), 0);
  ASSERT_EQ(s.patch("/api/v1/stock/" + id + "/threshold", {{"threshold", 50}}).status, 200);
  EXPECT_EQ(row_of(s, s.store, s.soap)["needs_reorder"], true);
  EXPECT_EQ(alerts(), 1);
  // Rice is sold by weight: its threshold in thousandths reads back as the number it is.
  const std::string rice = row_of(s, s.store, s.rice)["id"];
  ASSERT_EQ(s.patch("/api/v1/stock/" + rice + "/threshold", {{"threshold", 40.125}}).status, 200);
  const auto weighed = row_of(s, s.store, s.rice);
  // 40.125 is 321 ÷ 8, which a binary floating-point number holds exactly, so plain equality is
  // enough here.
  EXPECT_EQ(weighed["threshold"], 40.125);
  EXPECT_EQ(weighed["needs_reorder"], true);  // 40 ≤ 40.125

  // An agent may read the levels of a store, but not the journal or the suppliers, and may not
  // carry out any of the operations below.
  auto agent = s.p.user("agent", "+224620000021");
  EXPECT_EQ(s.get("/api/v1/stock/?store_id=" + s.store, agent.access).status, 200);
  // The bodies are empty on purpose for this check: the answer must be 403 and not a complaint
  // about missing fields, so the role has to be tested before the content.
  for (const char* path : {"/api/v1/stock/restock", "/api/v1/stock/inventory", "/api/v1/stock/loss",
                           "/api/v1/stock/transfer", "/api/v1/suppliers", "/api/v1/suppliers/orders"})
    EXPECT_EQ(s.post(path, json::object(), agent.access).status, 403) << path;
  EXPECT_EQ(s.get("/api/v1/stock/movements", agent.access).status, 403);
  EXPECT_EQ(s.get("/api/v1/suppliers", agent.access).status, 403);
}

TEST(StockOperations, TransferChargesAreExpensesPaidFromTheirAccount) {
  PosShop s;
  const auto other = s.p.store_ids()[1];
  const std::string cash = s.accounts["cash"];
  // Gives the account a known balance to pay from, against which the charges are checked further
  // down.
  ASSERT_EQ(
      s.post("/api/v1/treasury/movements", {{"account_id", cash}, {"direction", "in"}, {"amount", "50000"}}).status,
      201);
  auto usd = s.post("/api/v1/treasury/accounts", {{"name", "Caisse USD"}, {"kind", "cash"}, {"currency_code", "USD"}});
  ASSERT_EQ(usd.status, 201) << usd.body.dump();
  // This category exists before the transfer, so the handling charge has to find it by name.
  // "Transport & carburant" is not created here, so the transport charge has to make it. "Douane"
  // is passed explicitly by its id.
  auto handling = s.post("/api/v1/expenses/categories", {{"name", "Manutention"}});
  ASSERT_EQ(handling.status, 201) << handling.body.dump();
  auto chosen = s.post("/api/v1/expenses/categories", {{"name", "Douane"}});
  ASSERT_EQ(chosen.status, 201) << chosen.body.dump();
  const auto balance = [&] {
    for (const auto& a : s.get("/api/v1/treasury/accounts").body)
      if (a["id"] == cash) return a["current_balance"].get<std::string>();
    return std::string("absent");
  };
  const json transfer = {
      {"source_store_id", s.store}, {"target_store_id", other}, {"variant_id", s.water}, {"quantity", 2}};
  // Sends the same transfer with different charges. `transfer` is copied on each call, so the
  // charges of one call do not reach the next.
  const auto with = [&](json charges) {
    json body = transfer;
    body["charges"] = std::move(charges);
    return s.post("/api/v1/stock/transfer", body);
  };

  // A charge paid from a currency account would count francs as dollars: refused, nothing written.
  auto refused = with({{{"kind", "transport"}, {"amount", "5000"}, {"account_id", usd.body["id"]}}});
  EXPECT_EQ(refused.status, 422);
  EXPECT_EQ(refused.message(), "Le compte de règlement des frais doit être en GNF.");
  EXPECT_EQ(s.get("/api/v1/expenses").body.size(), 0u);
  // The refused charge stops the goods as well: the other store does not even have a row for the
  // water.
  EXPECT_EQ(row_of(s, other, s.water), json());

  auto done = with({{{"kind", "transport"}, {"amount", "5000"}, {"account_id", cash}},
                    {{"kind", "handling_source"}, {"amount", "0"}, {"account_id", cash}},
                    {{"kind", "handling_destination"}, {"amount", "1500.50"}, {"account_id", cash}},
                    {{"kind", "other"},
                     {"amount", "2000"},
                     {"category_id", chosen.body["id"]},
                     {"account_id", cash},
                     {"description", "Passage du pont"}}});
  ASSERT_EQ(done.status, 200) << done.body.dump();
  // 50000 - 5000 - 1500.50 - 2000; the charge of 0 takes nothing.
  EXPECT_EQ(balance(), "41499.50");
  const std::string ref = s.get("/api/v1/stock/movements?limit=1").body[0]["transfer_ref"];

  // Newest first: one expense per charge above 0; the default category is found by its exact name,
  // or made when the company has none of that name.
  const auto expenses = s.get("/api/v1/expenses").body;
  // Four charges were sent, and the one with amount 0 makes no expense.
  ASSERT_EQ(expenses.size(), 3u) << expenses.dump();
  // In the reverse order of the charges, since the list is newest first. Each description is built
  // from the transfer's reference and the label of the charge; the caller's own text, when given,
  // follows the dash.
  struct Expect {
    const char *category, *amount;
    std::string description;
  } expected[] = {{"Douane", "2000.00", "Transfert " + ref + " : Autres frais — Passage du pont"},
                  {"Manutention", "1500.50", "Transfert " + ref + " : Manutention (destination)"},
                  {"Transport & carburant", "5000.00", "Transfert " + ref + " : Transport"}};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(expenses[i]["category_name"], expected[i].category);
    EXPECT_EQ(expenses[i]["amount"], expected[i].amount);
    EXPECT_EQ(expenses[i]["description"], expected[i].description);
    EXPECT_EQ(expenses[i]["reference"], ref);
    EXPECT_EQ(expenses[i]["account_id"], cash);
    // Besides the expense itself, each charge must be linked to an entry in the ledger.
    EXPECT_FALSE(expenses[i]["ledger_entry_id"].is_null());
  }
  // The very category made above, not a second one with the same name.
  EXPECT_EQ(expenses[1]["category_id"], handling.body["id"]);

  // A second transfer books its transport to the category the first one made.
  ASSERT_EQ(with({{{"kind", "transport"}, {"amount", "100"}, {"account_id", cash}}}).status, 200);
  // Counts by name, as a duplicate category would not show in the expenses themselves.
  int named = 0;
  for (const auto& c : s.get("/api/v1/expenses/categories").body)
    if (c["name"] == "Transport & carburant") ++named;
  EXPECT_EQ(named, 1);
}

TEST(StockOperations, AnInvoiceHandedOverLaterIsReservedUntilItLeaves) {
  PosShop s;
  // With `delivered` false, the invoice is made and paid on without moving any stock: the 4 pieces
  // count as reserved, and the level stays at 50.
  auto made = s.post("/api/v1/invoicing/documents", {{"store_id", s.store},
                                                     {"mode", "invoice"},
                                                     {"pricing_mode", "retail"},
                                                     {"lines", {{{"variant_id", s.soap}, {"quantity", "4"}}}},
                                                     {"payments", {{{"method", "cash"}, {"amount", "10000"}}}},
                                                     {"delivered", false}});
  ASSERT_EQ(made.status, 201) << made.body.dump();
  auto soap = row_of(s, s.store, s.soap);
  EXPECT_EQ(soap["quantity"], "50");
  EXPECT_EQ(soap["reserved"], "4");

  // The document's id also serves as a sale id, so an invoice is handed over through the same
  // route as a sale made at the register.
  const std::string sale = made.body["id"];
  const std::string item = s.get("/api/v1/pos/sales/" + sale).body["items"][0]["id"];
  ASSERT_EQ(
      s.post("/api/v1/pos/sales/" + sale + "/handover", {{"lines", {{{"sale_item_id", item}, {"quantity", "3"}}}}})
          .status,
      200);
  // The handover lowers both figures by the 3 pieces that left. What is free to sell does not
  // change: 50 - 4 before, 47 - 1 after, 46 both times.
  soap = row_of(s, s.store, s.soap);
  EXPECT_EQ(soap["quantity"], "47");
  EXPECT_EQ(soap["reserved"], "1");
}
