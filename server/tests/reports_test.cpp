// The dashboard, the trends and the five CSV files on the real server: a seeded day of two cities,
// a credit sale, a refunded sale left out, an invoice with VAT, stock at and without a threshold;
// the refusals; each file's bytes.
#include "support/pos_shop.hpp"

#include <httplib.h>

#include <cmath>
#include <ctime>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

namespace zelko::test {
namespace {

using json = nlohmann::json;

const std::string kSales = "/api/v1/pos/sales/";

// A reply kept as raw text with the two headers the CSV tests read. The status stays 0 when no
// reply came, so a check for 200 then fails.
struct File {
  int status = 0;
  std::string type, disposition, body;
};

// A register shop extended for the reports: a second store, a manager, cost prices and a customer
// who may buy on credit. The base is built before these members, so `p` can already serve their
// initial values; `at(1)` throws if there are fewer than two stores.
struct Shop : PosShop {
  std::string second = p.store_ids().at(1);
  std::string ana;
  Account manager = p.user("manager", "620300001");
  std::map<std::string, std::string> sale_number;  // what → receipt or invoice number

  // Sets up what the figures need before any sale: one city per store, and unit costs of 600 for
  // water and 1500 for soap for the margin. The customer's name holds a semicolon and the phone
  // starts with a plus, so the exported files have to quote the one and guard the other.
  Shop() : PosShop(std::map<std::string, std::string>{{"ZELKO_TEST_CONTROLS", "1"}}) {
    must(patch("/api/v1/stores/" + store, {{"city", "Conakry"}}).status == 200, "ville", {});
    must(patch("/api/v1/stores/" + second, {{"city", "Kindia"}}).status == 200, "ville", {});
    for (const auto& [v, cost] : {std::pair{water, "600"}, std::pair{soap, "1500"}}) {
      auto a = patch("/api/v1/catalogue/variants/" + v, {{"cost_price", cost}});
      must(a.status == 200, "prix de revient", a);
    }
    auto c = post("/api/v1/customers", {{"full_name", "Diallo; fils"},
                                        {"phone", "+224 620 20 00 01"},
                                        {"credit_limit", "50000"},
                                        {"payment_terms_days", 30}});
    must(c.status == 201, "client", c);
    ana = c.body["id"];
  }

  // Lines, then payments (method → amount), checkout now; the sale's id.
  std::string sale(const std::vector<std::pair<std::string, int>>& lines,
                   const std::vector<std::pair<std::string, std::string>>& payments, const std::string& customer = {},
                   const std::string& who = {}, const std::string& at = {}) {
    std::string id;
    // Without a store the base's own helper opens the sale; a given store needs the explicit
    // request, as for the sale in Kindia.
    if (at.empty()) {
      id = new_sale(who);
    } else {
      auto a = post(kSales, {{"store_id", at}, {"channel", "pos_cashier"}}, who);
      must(a.status == 201, "vente", a);
      id = a.body["id"];
    }
    for (const auto& [v, n] : lines) add(id, v, n, who);
    if (!customer.empty())
      must(patch(kSales + id + "/customer", {{"customer_id", customer}}, who).status == 200, "client", {});
    // The customer is already on the sale at this point, as a credit payment is owed by that
    // customer. The sale's id and a rank make a text that differs for each payment, such as id-1
    // then id-2.
    int k = 0;
    for (const auto& [method, amount] : payments) {
      auto a = pay(id, method, amount, id + "-" + std::to_string(++k), who);
      must(a.status == 200, "paiement", a);
    }
    auto done = post(kSales + id + "/checkout", {{"delivery", "now"}}, who);
    must(done.status == 200, "encaissement", done);
    return id;
  }

  // Opens a client of its own for each call, which lets several threads call it at once. With no
  // `who` it uses the shop's current token.
  File file(const std::string& path, const std::string& who = {}) {
    httplib::Client raw("127.0.0.1", p.server().port());
    auto r = raw.Get(path.c_str(), {{"Authorization", "Bearer " + (who.empty() ? token : who)}});
    if (!r) return {};
    return {r->status, r->get_header_value("Content-Type"), r->get_header_value("Content-Disposition"), r->body};
  }
};

// The rows of a CSV file after its mark and header, each split on ";" (no field here is quoted
// but those the test names).
std::vector<std::vector<std::string>> rows_of(const std::string& body) {
  // `at` stays on the line end before the next row: first the header's, then each row's. The loop
  // stops when that line end closes the file, so a header alone gives no rows. Line ends are found
  // without regard to quotes, so a field must not contain one.
  std::vector<std::vector<std::string>> out;
  std::size_t at = body.find("\r\n");
  while (at != std::string::npos && at + 2 < body.size()) {
    const auto end = body.find("\r\n", at + 2);
    const auto line = body.substr(at + 2, end - at - 2);
    std::vector<std::string> cells;
    std::string cell;
    bool quoted = false;
    for (const char c : line) {
      // The quotes stay in the cell, which is why the tests expect "Diallo; fils" with them. A
      // doubled quote flips the flag twice and leaves it as it was.
      if (c == '"') quoted = !quoted;
      if (c == ';' && !quoted) {
        cells.push_back(cell);
        cell.clear();
      } else {
        cell += c;
      }
    }
    // The last cell has no semicolon after it. It is added even when empty, so the column counts
    // hold.
    cells.push_back(cell);
    out.push_back(cells);
    at = end;
  }
  return out;
}

// Cents of a CSV amount ("1500,50", "-20000", "").
long long cents(const std::string& text) {
  // In the journals a line fills only one of debit and credit; the empty one counts as zero.
  if (text.empty()) return 0;
  std::string t = text;
  for (auto& c : t)
    if (c == ',') c = '.';
  // Rounded rather than cut: 0.29 × 100 in binary floating point falls just under 29, and a cast
  // would lose a cent.
  return std::llround(std::stod(t) * 100);
}

TEST(ReportsHttp, TheDayOfTwoCitiesAndTheTrends) {
  Shop s;
  // Yesterday: one sale, which counts in the window but not today.
  s.sale({{s.soap, 2}}, {{"cash", "5000"}});
  s.p.advance_clock(24 * 3600);
  // Both accounts sign in again, since their tokens date from a day earlier on the server's clock.
  s.token = s.p.sign_in(s.p.admin().phone, s.p.admin().password).body["access_token"];
  s.manager.access = s.p.sign_in(s.manager.phone, s.manager.password).body["access_token"];

  s.sale({{s.water, 2}}, {{"cash", "5000"}});           // 2 000, change 3 000
  s.sale({{s.soap, 4}}, {{"credit", "10000"}}, s.ana);  // on the customer's account
  // Sold and then refunded on the same day: it must leave the revenue, the sales count and the
  // methods, yet stay in the sales file, and its money in and out must both show in the journal.
  const auto refunded = s.sale({{s.soap, 1}}, {{"cash", "2500"}});
  ASSERT_EQ(s.post(kSales + refunded + "/refund", {{"reason", "erreur"}}).status, 200);
  // Kindia gets its own stock of soap and, next, its own cash session opened by the manager, who
  // then makes the sale there.
  ASSERT_EQ(s.post("/api/v1/stock/restock", {{"store_id", s.second}, {"variant_id", s.soap}, {"quantity", 10}}).status,
            201);
  ASSERT_EQ(s.p.api()
                .post("/api/v1/pos/cash-sessions", {{"store_id", s.second}, {"opening_float", "0"}}, s.manager.access)
                .status,
            201);
  s.sale({{s.soap, 1}}, {{"mtn_momo", "2500"}}, {}, s.manager.access, s.second);  // Kindia
  // VAT is switched on only after the register sales, so the invoice alone carries any: 18 % of 2
  // 000 is 360, for a total of 2 360.
  ASSERT_EQ(s.p.api().patch("/api/v1/tenant/profile", {{"vat_enabled", true}, {"vat_rate", "18"}}, s.token).status,
            200);
  auto category = s.post("/api/v1/expenses/categories", {{"name", "Achats pour clients"}});
  ASSERT_EQ(category.status, 201);
  // The goods are paid in full, so nothing is added to the outstanding credit. The Transport line
  // is free for the customer but costs the shop 300 from the cash account, which must lower the
  // margin and appear as money out in the journal.
  auto invoice =
      s.post("/api/v1/invoicing/documents", {{"store_id", s.store},
                                             {"mode", "invoice"},
                                             {"pricing_mode", "retail"},
                                             {"customer_id", s.ana},
                                             {"delivered", true},
                                             {"lines",
                                              {{{"variant_id", s.water}, {"quantity", "2"}, {"unit_price", "1000"}},
                                               {{"label", "Transport"},
                                                {"quantity", "1"},
                                                {"unit_price", "0"},
                                                {"expense_category_id", category.body["id"]},
                                                {"expense_amount", "300"},
                                                {"expense_account_id", s.accounts["cash"]}}}},
                                             {"payments", {{{"method", "orange_money"}, {"amount", "2360"}}}}});
  ASSERT_EQ(invoice.status, 201) << invoice.body.dump();
  // A proforma never counts.
  ASSERT_EQ(s.post("/api/v1/invoicing/documents", {{"store_id", s.store},
                                                   {"mode", "proforma"},
                                                   {"pricing_mode", "retail"},
                                                   {"lines", {{{"variant_id", s.soap}, {"quantity", "9"}}}}})
                .status,
            201);

  // Stock: soap at exactly its threshold, water far below its own, rice without one.
  std::map<std::string, std::string> level;
  std::map<std::string, std::string> quantity;
  // Levels are looked up by variant because the threshold route wants the id of the stock row, not
  // that of the variant.
  for (const auto& row : s.get("/api/v1/stock/?store_id=" + s.store).body) {
    level[row["variant_id"]] = row["id"];
    quantity[row["variant_id"]] = row["quantity"];
  }
  ASSERT_EQ(quantity[s.soap], "44");
  // Threshold and quantity are equal here. The soap is still expected among the low stock below,
  // so the limit itself counts as low.
  ASSERT_EQ(s.patch("/api/v1/stock/" + level[s.soap] + "/threshold", {{"threshold", 44}}).status, 200);
  ASSERT_EQ(s.patch("/api/v1/stock/" + level[s.water] + "/threshold", {{"threshold", 500}}).status, 200);

  auto summary = s.get("/api/v1/dashboard/summary");
  ASSERT_EQ(summary.status, 200) << summary.body.dump();
  const auto& d = summary.body;
  // 2 000 + 10 000 + 2 500 + 2 360; the refunded sale and yesterday's are not there.
  EXPECT_EQ(d["revenue"], "16860.00");
  EXPECT_EQ(d["sales_count"], 4);
  // 16 860 / 4 sales = 4 215.
  EXPECT_EQ(d["average_basket"], "4215.00");
  EXPECT_EQ(d["credit_outstanding"], "10000.00");
  // Without VAT 16 500, less the goods (2×600 + 4×1500 + 1500 + 2×600) and the free line's 300.
  EXPECT_EQ(d["estimated_margin"], "6300.00");
  // The rate is taken on the revenue without VAT: 6 300 / 16 500 = 38.18 %, shown as 38.2. Taken
  // on 16 860 it would be 37.4.
  EXPECT_EQ(d["estimated_margin_rate"].dump(), "38.2");
  // Cash counts for the 2 000 kept, not the 5 000 handed over. The credit of 10 000 is listed as a
  // method too, so the four amounts add up to the revenue.
  EXPECT_EQ(d["payments_by_method"], json::parse(R"([{"method":"credit","amount":"10000.00"},
    {"method":"mtn_momo","amount":"2500.00"},{"method":"orange_money","amount":"2360.00"},
    {"method":"cash","amount":"2000.00"}])"));
  ASSERT_EQ(d["top_products"].size(), 2u) << d["top_products"].dump();
  // Soap is 10 000 + 2 500. Water is 2 000 at the register and 2 000 on the invoice, its VAT left
  // out, whereas the city figures below include it: Conakry has 2 000 + 10 000 + 2 360. The
  // Transport line has no variant and no place here.
  EXPECT_EQ(d["top_products"][0]["revenue"], "12500.00");
  EXPECT_EQ(d["top_products"][1]["revenue"], "4000.00");
  EXPECT_EQ(d["by_city"], json::parse(R"([{"city":"Conakry","store_count":1,"sales_count":3,"revenue":"14360.00"},
    {"city":"Kindia","store_count":1,"sales_count":1,"revenue":"2500.00"}])"));
  EXPECT_EQ(d["low_stock_count"], 2);
  ASSERT_EQ(d["low_stock"].size(), 2u);
  // Water lacks 500 - 96 = 404 to reach its threshold, soap lacks 0.
  EXPECT_EQ(d["low_stock"][0]["quantity"], 96);  // the furthest below first
  EXPECT_EQ(d["low_stock"][0]["threshold"], 500);
  EXPECT_EQ(d["low_stock"][1]["quantity"], 44);
  EXPECT_EQ(d["low_stock"][1]["threshold"], 44);

  // The default window: 30 days ending today, zeros included, oldest first.
  auto trends = s.get("/api/v1/reports/trends");
  ASSERT_EQ(trends.status, 200) << trends.body.dump();
  const auto& t = trends.body;
  ASSERT_EQ(t["series"].size(), 30u);
  // The last entry, index 29, is today on the server's clock and index 28 is yesterday, with its
  // single sale of 5 000.
  EXPECT_EQ(t["to"], t["series"][29]["date"]);
  EXPECT_EQ(t["series"][29]["revenue"], "16860.00");
  EXPECT_EQ(t["series"][28]["revenue"], "5000.00");
  EXPECT_EQ(t["series"][0]["revenue"], "0.00");
  EXPECT_EQ(t["total_revenue"], "21860.00");
  EXPECT_EQ(t["total_sales"], 5);
  // 21 860 over both days / 5 sales = 4 372.
  EXPECT_EQ(t["average_basket"], "4372.00");
  EXPECT_EQ(t["top_products"][0]["quantity"], 7);  // soap: 2 + 4 + 1
  EXPECT_EQ(t["top_products"][0]["revenue"], "17500.00");
  // The split by method has to add up to the total revenue, and the split by channel to the number
  // of sales, whatever the order or number of the groups.
  long long by_method = 0;
  for (const auto& m : t["by_payment_method"]) by_method += std::llround(std::stod(m["amount"].get<std::string>()));
  EXPECT_EQ(by_method, 21860);
  long long by_channel = 0;
  for (const auto& c : t["by_channel"]) by_channel += c["count"].get<long long>();
  EXPECT_EQ(by_channel, 5);
  // The same date on both sides is a window of one day, which brings back today's figure alone.
  auto one_day =
      s.get("/api/v1/reports/trends?from=" + t["to"].get<std::string>() + "&to=" + t["to"].get<std::string>());
  ASSERT_EQ(one_day.status, 200);
  EXPECT_EQ(one_day.body["series"].size(), 1u);
  EXPECT_EQ(one_day.body["total_revenue"], "16860.00");

  // The sales of today's file: the refunded one is there, with its status.
  const auto day = t["to"].get<std::string>();
  auto sales = s.file("/api/v1/reports/sales.csv?from=" + day + "&to=" + day);
  ASSERT_EQ(sales.status, 200);
  EXPECT_EQ(sales.type, "text/csv; charset=utf-8");
  EXPECT_EQ(sales.disposition, "attachment; filename=\"ventes_" + day + "_" + day + ".csv\"");
  // `rfind` with position 0 tests only the start of the text, so 0 means the file begins with
  // exactly this mark and header.
  EXPECT_EQ(sales.body.rfind("\xEF\xBB\xBF"
                             "date;numero;client;magasin;canal;total;remise;tva;paye;reste_du;statut\r\n",
                             0),
            0u);
  const auto rows = rows_of(sales.body);
  // Today's four counted sales and the refunded one; the proforma is not among them.
  ASSERT_EQ(rows.size(), 5u) << sales.body;
  std::map<std::string, int> statuses;
  for (const auto& r : rows) {
    ASSERT_EQ(r.size(), 11u);
    EXPECT_EQ(r[0], day);
    ++statuses[r[10]];
  }
  EXPECT_EQ(statuses, (std::map<std::string, int>{{"Payée", 4}, {"Remboursée", 1}}));
  // The credit sale: the customer's name quoted for its ";", nothing paid yet.
  EXPECT_EQ(rows[1][2], "\"Diallo; fils\"");
  // Rows follow the order of the sales: index 1 is the credit sale, index 4 the invoice made last.
  // Total, paid and still due are 10000, 0 and 10000.
  EXPECT_EQ(rows[1][5], "10000");
  EXPECT_EQ(rows[1][8], "0");
  EXPECT_EQ(rows[1][9], "10000");
  EXPECT_EQ(rows[4][7], "360");  // the invoice's VAT
  EXPECT_EQ(rows[4][1].rfind("FA-", 0), 0u) << rows[4][1];

  // Open sides and an inverted period.
  EXPECT_EQ(rows_of(s.file("/api/v1/reports/sales.csv?from=" + day).body).size(), 5u);
  // With an empty start and yesterday as the end only the first sale is left; with no dates at
  // all, next, the file holds all six.
  EXPECT_EQ(
      rows_of(s.file("/api/v1/reports/sales.csv?from=&to=" + t["series"][28]["date"].get<std::string>()).body).size(),
      1u);
  EXPECT_EQ(rows_of(s.file("/api/v1/reports/sales.csv").body).size(), 6u);
  // Unlike the trends, which answer 400, an inverted period here gives a valid file with its
  // header alone.
  auto inverted = s.file("/api/v1/reports/sales.csv?from=" + day + "&to=" + t["series"][0]["date"].get<std::string>());
  EXPECT_EQ(inverted.status, 200);
  EXPECT_EQ(inverted.body,
            "\xEF\xBB\xBF"
            "date;numero;client;magasin;canal;total;remise;tva;paye;reste_du;statut\r\n");

  // The double-entry journal: every piece balanced, the customers' account left with what they owe.
  auto syscohada = s.file("/api/v1/reports/syscohada.csv");
  ASSERT_EQ(syscohada.status, 200);
  // No dates were given, so their two places in the name stay empty.
  EXPECT_EQ(syscohada.disposition, "attachment; filename=\"syscohada__.csv\"");
  std::map<std::string, long long> per_piece, per_account;
  for (const auto& r : rows_of(syscohada.body)) {
    ASSERT_EQ(r.size(), 8u);
    // The first three cells together name a piece. Each line adds its debit and takes away its
    // credit, so a balanced piece comes to 0, while the same sum by account gives what the account
    // is left with.
    per_piece[r[0] + "|" + r[1] + "|" + r[2]] += cents(r[6]) - cents(r[7]);
    per_account[r[3]] += cents(r[6]) - cents(r[7]);
  }
  for (const auto& [piece, net] : per_piece) EXPECT_EQ(net, 0) << piece;
  // Paid sales debit and credit 411 alike and the refund undoes its own, so the credit sale's 10
  // 000 is all that remains. The next check is negative because the 360 of VAT collected stands as
  // a credit.
  EXPECT_EQ(per_account["411"], 10000 * 100);
  EXPECT_EQ(per_account["4431"], -360 * 100);

  // The treasury's own journal: one row per movement, money in as a debit.
  auto journal = s.file("/api/v1/reports/journal.csv?from=" + day + "&to=" + day);
  ASSERT_EQ(journal.status, 200);
  EXPECT_EQ(journal.body.rfind("\xEF\xBB\xBF"
                               "date;journal;piece;compte;libelle;debit;credit\r\n",
                               0),
            0u);
  long long net = 0;
  // The credit sale moved no money and so has no row here. The sum comes to 6 560, compared in
  // cents.
  for (const auto& r : rows_of(journal.body)) net += cents(r[5]) - cents(r[6]);
  // In: 2 000 + 2 500 (refunded) + 2 500 + 2 360; out: the refund's 2 500 and the free line's 300.
  EXPECT_EQ(net, (2000 + 2500 + 2500 + 2360 - 2500 - 300) * 100);

  auto credit = s.file("/api/v1/reports/credit.csv");
  ASSERT_EQ(credit.status, 200);
  EXPECT_EQ(credit.disposition, "attachment; filename=\"creances.csv\"");
  const auto debtors = rows_of(credit.body);
  ASSERT_EQ(debtors.size(), 1u) << credit.body;
  EXPECT_EQ(debtors[0][1], "\"Diallo; fils\"");
  EXPECT_EQ(debtors[0][2], "'+224 620 20 00 01");  // a text starting like a formula
  // Credit limit, amount owed, credit still available (50000 - 10000) and payment terms in days.
  EXPECT_EQ((std::vector<std::string>(debtors[0].begin() + 3, debtors[0].end())),
            (std::vector<std::string>{"50000", "10000", "40000", "30"}));
}

TEST(ReportsHttp, RefusalsAreFrenchAndEveryCallIsTheManagers) {
  Shop s;
  struct Case {
    const char* path;
    int status;
    const char* message;
  };
  // The trends refuse a wrong order or too long a span as well as a bad date; for the files only
  // bad dates are refused. Each message names the side that is wrong.
  const Case cases[] = {
      {"/api/v1/reports/trends?from=2026-13-01", 400, "Date de début invalide : AAAA-MM-JJ attendu."},
      {"/api/v1/reports/trends?to=demain", 400, "Date de fin invalide : AAAA-MM-JJ attendu."},
      {"/api/v1/reports/trends?from=2026-12-16&to=2026-12-01", 400, "La date de début est après la date de fin."},
      {"/api/v1/reports/trends?from=2025-01-01&to=2026-12-01", 400, "La période ne peut pas dépasser 366 jours."},
      {"/api/v1/reports/sales.csv?from=2026-02-30", 400, "Date de début invalide : AAAA-MM-JJ attendu."},
      {"/api/v1/reports/journal.csv?to=16-12-2026", 400, "Date de fin invalide : AAAA-MM-JJ attendu."},
      {"/api/v1/reports/syscohada.csv?from=x", 400, "Date de début invalide : AAAA-MM-JJ attendu."},
  };
  for (const auto& c : cases) {
    auto a = s.get(c.path);
    EXPECT_EQ(a.status, c.status) << c.path;
    EXPECT_EQ(a.message(), c.message) << c.path;
  }
  const auto cashier = s.p.user("cashier", "620300002");
  for (const char* path : {"/api/v1/dashboard/summary", "/api/v1/reports/trends", "/api/v1/reports/sales.csv",
                           "/api/v1/reports/journal.csv", "/api/v1/reports/syscohada.csv", "/api/v1/reports/credit.csv",
                           "/api/v1/reports/supplier-payables.csv"}) {
    EXPECT_EQ(s.get(path, cashier.access).status, 403) << path;
    // The manager's calls go through `file`, which does not parse the body and so serves the JSON
    // routes and the CSV ones alike.
    EXPECT_EQ(s.file(path, s.manager.access).status, 200) << path;
  }

  // A quiet day: zeros, empty lists, and the header alone in the files of its period.
  auto quiet = s.get("/api/v1/dashboard/summary");
  ASSERT_EQ(quiet.status, 200);
  EXPECT_EQ(quiet.body["revenue"], "0.00");
  EXPECT_EQ(quiet.body["average_basket"], "0.00");
  // With no revenue to divide by, the rate is the number 0 and not null.
  EXPECT_EQ(quiet.body["estimated_margin_rate"].dump(), "0");
  EXPECT_TRUE(quiet.body["payments_by_method"].empty());
  EXPECT_TRUE(quiet.body["low_stock"].empty());
  EXPECT_EQ(quiet.body["low_stock_count"], 0);
}

// The day's figures are kept between calls: every reader must give them again as soon as anything
// they count was written, by any family, and a new day starts from nothing without a write.
TEST(ReportsHttp, TheKeptSummaryFollowsEveryWriteAndTheDay) {
  Shop s;
  // The server's clock against this process's, and far enough from midnight for the day's part below.
  std::int64_t moved = 0;
  // Seconds left in the server's UTC day, a day being 86400 seconds of the epoch. It follows the
  // real clock and `moved`, so the time the test itself takes is counted.
  const auto to_midnight = [&] { return 86400 - (std::time(nullptr) + moved) % 86400; };
  if (to_midnight() < 600) {
    // With under ten minutes left, the day could change in the middle of the checks. The clock
    // then jumps to one minute past midnight: at 23:55:00 the 300 seconds left plus 60 give
    // 00:01:00.
    moved = to_midnight() + 60;
    s.p.advance_clock(moved);
    s.token = s.p.sign_in(s.p.admin().phone, s.p.admin().password).body["access_token"];
  }
  // Many calls at once, so that each of the server's readers keeps a reply of its own.
  const auto every_reader = [&](const std::string& what, const std::function<bool(const json&)>& holds) {
    // Three rounds of twelve calls: a reader that works the reply out in an early round can give
    // its kept one in a later round, and both have to satisfy the check.
    for (int round = 0; round < 3; ++round) {
      // Sized before the threads start and never resized, so each thread writes to its own element
      // without a lock.
      std::vector<json> bodies(12);
      std::vector<std::thread> calls;
      for (auto& body : bodies)
        calls.emplace_back([&, &body = body] {
          const auto f = s.file("/api/v1/dashboard/summary");
          body = f.status == 200 ? json::parse(f.body) : json();
        });
      // All threads are joined before any body is read, which also keeps the references they hold
      // valid. A failed ASSERT below leaves this lambda only; the test goes on with the next
      // write.
      for (auto& c : calls) c.join();
      for (const auto& body : bodies) ASSERT_TRUE(holds(body)) << what << " : " << body.dump();
    }
  };
  // Each of these checks also leaves kept replies behind, here those of an empty day, which the
  // next write must make stale.
  every_reader("jour vide", [](const json& d) { return d["sales_count"] == 0 && d["low_stock_count"] == 0; });

  s.sale({{s.soap, 2}}, {{"cash", "5000"}});
  every_reader("une vente", [](const json& d) { return d["sales_count"] == 1 && d["revenue"] == "5000.00"; });

  // A write of the stock's family alone: a threshold.
  std::string level;
  for (const auto& row : s.get("/api/v1/stock/?store_id=" + s.store).body)
    if (row["variant_id"] == s.soap) level = row["id"];
  // 1000 is above the soap's stock, so this one row becomes low. The sales count is checked with
  // it, to show that the rest of the summary survived.
  ASSERT_EQ(s.patch("/api/v1/stock/" + level + "/threshold", {{"threshold", 1000}}).status, 200);
  every_reader("un seuil", [](const json& d) { return d["low_stock_count"] == 1 && d["sales_count"] == 1; });

  // The customers' credit, written by the register's credit payment.
  s.sale({{s.soap, 1}}, {{"credit", "2500"}}, s.ana);
  every_reader("un crédit",
               [](const json& d) { return d["credit_outstanding"] == "2500.00" && d["sales_count"] == 2; });

  // Another program writing the same file: a store moved to another city.
  s.p.write_beside(
      [&](db::Connection& db) { db::Statement(db, "UPDATE stores SET city = 'Boké' WHERE city = 'Kindia'").run(); });
  // The change came through another connection, so the server made no write that could have told
  // it. The second store has sold nothing here, yet its city is listed, which is what makes the
  // new name visible.
  every_reader("une autre connexion", [](const json& d) {
    for (const auto& c : d["by_city"])
      if (c["city"] == "Boké") return true;
    return false;
  });

  // Midnight with nothing written in between: a minute before it the day's sales, a minute after
  // nothing sold yet.
  s.p.advance_clock(to_midnight() - 60);
  s.token = s.p.sign_in(s.p.admin().phone, s.p.admin().password).body["access_token"];
  every_reader("avant minuit", [](const json& d) { return d["sales_count"] == 2; });
  // From one minute before midnight to one minute after. There is no new sign-in this time:
  // between the two checks only the clock changes, and the token is two minutes old.
  s.p.advance_clock(120);
  every_reader("après minuit", [](const json& d) {
    // Sales and revenue belong to the day and start again from zero, but the credit outstanding is
    // a balance and carries over.
    return d["sales_count"] == 0 && d["revenue"] == "0.00" && d["credit_outstanding"] == "2500.00";
  });
}

TEST(ReportsHttp, SupplierPayablesOldestDueFirst) {
  Shop s;
  auto supplier = [&](const char* name, const char* phone) {
    auto a = s.post("/api/v1/suppliers", {{"name", name}, {"phone", phone}});
    PosShop::must(a.status == 201, "fournisseur", a);
    return a.body["id"].get<std::string>();
  };
  const auto batimat = supplier("Batimat", "620 11 11 11"), sika = supplier("=Sika", "620 22 22 22");
  // A supplier with no invoice, who must not appear in the file.
  supplier("Sans dette", "620 33 33 33");
  auto invoice = [&](const std::string& id, const char* amount, const char* date, json due) {
    auto a = s.post("/api/v1/suppliers/" + id + "/invoices",
                    {{"amount", amount}, {"invoice_date", date}, {"due_date", std::move(due)}});
    PosShop::must(a.status == 201, "facture", a);
  };
  // Batimat's second invoice falls due before its first, so its row must show 2026-12-10, the
  // earliest of its dates, with 150000 + 1000.50 = 151000,50 owed. Sika was created and billed
  // last but is due on 31 October, so it comes first.
  invoice(batimat, "150000", "2026-11-20", "2026-12-20");
  invoice(batimat, "1000.50", "2026-12-01", "2026-12-10");
  invoice(sika, "70000", "2026-10-01", "2026-10-31");
  auto file = s.file("/api/v1/reports/supplier-payables.csv");
  ASSERT_EQ(file.status, 200);
  EXPECT_EQ(file.disposition, "attachment; filename=\"dettes_fournisseurs.csv\"");
  // Comparing the whole file also fixes the form of the cells: the apostrophe before =Sika, the
  // decimal comma, and no decimals on the round amount.
  EXPECT_EQ(file.body,
            "\xEF\xBB\xBF"
            "fournisseur;telephone;total_du;plus_ancienne_echeance\r\n"
            "'=Sika;620 22 22 22;70000;2026-10-31\r\n"
            "Batimat;620 11 11 11;151000,50;2026-12-10\r\n");
}

}  // namespace
}  // namespace zelko::test
