// A customer's credit account at size: one customer with DOCS credit sales (2 000) made through the
// register's API and ENTRIES ledger entries in all (10 000; the rest adjustments of 1 GNF, which open
// no document). Then RUNS rounds (30), each in turn: the floors (the same rows read straight from the
// database file by a connection of this program and written as JSON), GET .../entries, GET
// .../settlement, a repayment of 1 GNF spread over the open documents, a deposit of 1 GNF. Last, the
// statement of that customer against a one-page statement. Prints p50, p99 and the ratios.
// Run: build/bench/zelko_customer_credit        (DOCS=200 ENTRIES=1000 RUNS=10 for a shorter run)
#include "app.hpp"
#include "core/crypto.hpp"
#include "core/money.hpp"
#include "db/database.hpp"
#include "support.hpp"
#include "support/server_process.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using zelko::bench::figures;
using zelko::bench::ms_since;
using zelko::bench::setting;
using zelko::test::ServerProcess;

// Provisions a fresh home, starts the server on it and builds the whole data set over HTTP with
// one login token. A second, in-process connection then reads the same database file, which gives
// the floor times the HTTP times are divided by. Two customers share the work: one carries the
// long ledger, the other stays light and serves as the yardstick for deposits and the statement.
// An unexpected status or a failed step throws, so the run ends with exit code 1 instead of
// printing figures from a partial run.
const char* kPhone = "+224620000001";
const char* kPassword = "mot-de-passe-bench";

// The ledger's rows as stored, written as the entries' JSON records.
std::string entries_floor(zelko::db::Connection& db, std::int64_t customer) {
  // The id breaks ties between entries written in the same second, so the order is fixed.
  zelko::db::Statement q(db,
                         "SELECT id, created_at, entry_type, note, amount, balance_after, project_id, sale_id,"
                         " sales_order_id, sales_order_invoice_id FROM customer_credit_entries WHERE customer_id = ?"
                         " ORDER BY created_at DESC, id DESC");
  q.bind(1, customer);
  json out = json::array();
  // Ids leave as JSON strings and a NULL column as JSON null, so an adjustment with no sale still
  // gives a complete record.
  auto id = [&](const char* c) { return q.is_null(c) ? json(nullptr) : json(std::to_string(q.get_int(c))); };
  while (q.step())
    out.push_back({{"id", std::to_string(q.get_int("id"))},
                   {"created_at", q.get_text("created_at")},
                   {"entry_type", q.get_text("entry_type")},
                   {"note", q.is_null("note") ? json(nullptr) : json(q.get_text("note"))},
                   {"amount", q.get_money("amount").to_string()},
                   {"balance_after", q.get_money("balance_after").to_string()},
                   {"project_id", id("project_id")},
                   {"sale_id", id("sale_id")},
                   {"sales_order_id", id("sales_order_id")},
                   {"sales_order_invoice_id", id("sales_order_invoice_id")}});
  // Serialising is part of the floor: the callers drop the text and keep the time it took.
  return out.dump();
}

// The charges' rows with their sales, written as the documents' JSON records.
std::string settlement_floor(zelko::db::Connection& db, std::int64_t customer) {
  // The inner join and the 'charge' filter leave adjustments and repayments out, so this reads
  // about DOCS rows while entries_floor reads the whole ledger.
  zelko::db::Statement q(db,
                         "SELECT e.sale_id, e.amount, s.receipt_number, s.created_at FROM customer_credit_entries e"
                         " JOIN sales s ON s.id = e.sale_id WHERE e.customer_id = ? AND e.entry_type = 'charge'"
                         " ORDER BY s.created_at, s.receipt_number");
  q.bind(1, customer);
  json out = json::array();
  while (q.step()) {
    const auto sale = std::to_string(q.get_int("sale_id"));
    // The outstanding value is the full charge as stored; repayments are not spread over it here.
    // That spreading is work the endpoint does on top of the floor.
    out.push_back({{"key", "sale:" + sale},
                   {"number", q.get_text("receipt_number")},
                   {"issued_at", q.get_text("created_at")},
                   {"due_date", nullptr},
                   {"outstanding", q.get_money("amount").to_string()},
                   {"sale_id", sale},
                   {"sales_order_id", nullptr},
                   {"sales_order_invoice_id", nullptr}});
  }
  return out.dump();
}

}  // namespace

int main() {
  const int docs = setting("DOCS", 2'000);
  const int entries = setting("ENTRIES", 10'000);
  const int runs = setting("RUNS", 30);
  try {
    zelko::crypto::init();
    // Declared before the server so that it is destroyed after it: locals go in reverse order, and
    // the server's files must outlive its process.
    zelko::test::TempDir home;
    const auto env = zelko::test::server_env(home.path());
    // The command reads the password from standard input, hence the trailing newline. It runs
    // before the server starts, which then finds the account and the store in place.
    auto run = zelko::test::run_server_command({"provision", "--admin-phone", kPhone, "--tenant", "Banc d'essai",
                                                "--store", "Magasin Centre", "--password-stdin"},
                                               env, std::string(kPassword) + "\n");
    if (run.exit_code != 0) throw std::runtime_error(run.output);
    ServerProcess::Options options;
    options.home = home.path();
    ServerProcess server(options);
    auto c = server.client();
    std::string token;
    {
      auto login =
          c->Post("/api/v1/auth/login", json{{"phone", kPhone}, {"password", kPassword}}.dump(), "application/json");
      // An empty result means no HTTP reply came at all, so it is tested before the status is
      // read.
      if (!login || login->status != 200) throw std::runtime_error("connexion impossible");
      token = json::parse(login->body)["access_token"];
    }
    // Replies uncompressed, as the floors are: the compression is not what is measured.
    const httplib::Headers auth = {{"Authorization", "Bearer " + token}, {"Accept-Encoding", "identity"}};
    // Sends one request and answers its parsed body. Any method other than POST or PATCH goes out
    // as a GET and its body argument is ignored. A missing reply or a status other than the wanted
    // one throws with the server's own text, and an empty body comes back as JSON null.
    auto call = [&](const char* method, const std::string& path, const json& body, int want) {
      auto r = std::string(method) == "POST"    ? c->Post(path, auth, body.dump(), "application/json")
               : std::string(method) == "PATCH" ? c->Patch(path, auth, body.dump(), "application/json")
                                                : c->Get(path, auth);
      if (!r || r->status != want)
        throw std::runtime_error(std::string(method) + " " + path + " : " + (r ? r->body : "pas de réponse"));
      return r->body.empty() ? json() : json::parse(r->body);
    };

    const auto made_start = std::chrono::steady_clock::now();
    // Provisioning made one store; at(0) throws if the list comes back empty.
    const std::string store = call("GET", "/api/v1/stores/", {}, 200).at(0)["id"];
    // The extra braces around the prices make "variants" an array holding one object, and the
    // reply is read the same way, at index 0.
    const std::string soap = call("POST", "/api/v1/catalogue/products",
                                  {{"name", "Savon"},
                                   {"category", "Hygiène"},
                                   {"variants", {{{"display_price", "2500"}, {"floor_price", "2000"}}}}},
                                  201)["variants"][0]["id"];
    // Twice the number of sales is enough stock: quantities run 1, 2, 3 in turn, so three sales
    // take 6. With 2 000 sales, 666 full turns take 3 996 and the last two sales take 1 and 2,
    // which makes 3 999 of the 4 000.
    call("POST", "/api/v1/stock/restock", {{"store_id", store}, {"variant_id", soap}, {"quantity", docs * 2}}, 201);
    call("POST", "/api/v1/pos/cash-sessions", {{"store_id", store}, {"opening_float", "0"}}, 201);
    const std::string big =
        call("POST", "/api/v1/customers/", {{"full_name", "Grossiste Kaba"}, {"phone", "620 1"}}, 201)["id"];
    const std::string small =
        call("POST", "/api/v1/customers/", {{"full_name", "Client léger"}, {"phone", "620 2"}}, 201)["id"];
    const std::string customers = "/api/v1/customers/";
    // Each sale follows the register's order: open it, attach the customer, add the item, pay on
    // credit, check out. The customer comes before the credit payment because the debt is charged
    // to that account.
    for (int i = 0; i < docs; ++i) {
      const std::string sale =
          call("POST", "/api/v1/pos/sales", {{"store_id", store}, {"channel", "pos_cashier"}}, 201)["id"];
      call("PATCH", "/api/v1/pos/sales/" + sale + "/customer", {{"customer_id", big}}, 200);
      call("POST", "/api/v1/pos/sales/" + sale + "/items",
           {{"variant_id", soap}, {"quantity", 1 + i % 3}, {"packaging_id", nullptr}}, 200);
      // The credit covers the sale exactly: for i = 4 the quantity is 1 + 4 % 3 = 2 and the amount
      // 2500 * 2 = 5000. The sale's id makes each idempotency key distinct, so no payment passes
      // for a replay of another.
      call("POST", "/api/v1/pos/sales/" + sale + "/payments",
           {{"method", "credit"}, {"amount", std::to_string(2500 * (1 + i % 3))}, {"idempotency_key", "b-" + sale}},
           200);
      call("POST", "/api/v1/pos/sales/" + sale + "/checkout", {{"delivery", "now"}}, 200);
    }
    // Counting starts at DOCS because each sale has already left one entry: 2 000 charges and 8
    // 000 adjustments make 10 000. When ENTRIES is not above DOCS no adjustment is written.
    for (int i = docs; i < entries; ++i)
      call("POST", customers + big + "/adjustments", {{"delta", "1"}, {"note", "Reprise " + std::to_string(i)}}, 201);
    // A handful of entries, so that this customer's statement fits on one page.
    for (int i = 0; i < 5; ++i)
      call("POST", customers + small + "/adjustments", {{"delta", "100"}, {"note", "x"}}, 201);
    std::printf("%d documents and %d entries made through the API in %.1f s\n", docs, entries,
                ms_since(made_start) / 1000);

    // These paths lead to the database the running server uses under the same home, so both sides
    // read the same rows.
    zelko::Settings settings;
    settings.data_dir = home.path() / "data";
    settings.config_dir = home.path() / "config" / "com.zelko.caisse";
    auto db = zelko::open_connection(settings);
    // The API gives ids as strings, while the SQL parameter is an integer.
    const auto big_id = std::stoll(big);
    std::vector<double> entries_floor_ms, settlement_floor_ms, entries_ms, settlement_ms, repay_ms, deposit_ms;
    // Gives the elapsed milliseconds and drops what f returns. If f throws, the exception passes
    // through and no time is recorded.
    auto timed = [](auto&& f) {
      const auto start = std::chrono::steady_clock::now();
      f();
      return ms_since(start);
    };
    // One round more than asked for, since the first is dropped.
    for (int i = 0; i < runs + 1; ++i) {
      // The four reads come before the two writes, so a floor and its endpoint see the same ledger
      // within a round, even though the ledger changes from one round to the next.
      const double ef = timed([&] { entries_floor(*db, big_id); });
      const double sf = timed([&] { settlement_floor(*db, big_id); });
      const double e = timed([&] { call("GET", customers + big + "/entries", {}, 200); });
      const double s = timed([&] { call("GET", customers + big + "/settlement", {}, 200); });
      const double r = timed([&] { call("POST", customers + big + "/repayments", {{"amount", "1"}}, 201); });
      // The deposit goes to the light customer: it is the cost of a plain write, against which the
      // spread repayment is compared.
      const double d = timed([&] { call("POST", customers + small + "/deposits", {{"amount", "1"}}, 201); });
      if (i == 0) continue;  // the first round warms the page caches
      entries_floor_ms.push_back(ef);
      settlement_floor_ms.push_back(sf);
      entries_ms.push_back(e);
      settlement_ms.push_back(s);
      repay_ms.push_back(r);
      deposit_ms.push_back(d);
    }
    // Times one statement and hands its size back through the reference; a refused statement stops
    // the run.
    auto pdf = [&](const std::string& id, std::size_t& bytes) {
      return timed([&] {
        auto r = c->Get(customers + id + "/statement.pdf", auth);
        if (!r || r->status != 200) throw std::runtime_error("relevé refusé");
        bytes = r->body.size();
      });
    };
    std::size_t big_bytes = 0, small_bytes = 0;
    // This first statement is thrown away as a warm-up; the next call gives the one-page time.
    pdf(small, small_bytes);
    const double small_pdf = pdf(small, small_bytes);
    const double big_pdf = pdf(big, big_bytes);
    // Pages of the big statement: the layout's fixed rows, counted by the server's own PDF.
    int pages = 0;
    {
      // Fetched once more outside the timing, only to count pages. The search text also matches
      // the page tree's "/Type /Pages", so the twelve characters at each match are compared to
      // leave those out. Stepping by one after a match keeps find from returning the same place.
      auto r = c->Get(customers + big + "/statement.pdf", auth);
      for (std::size_t at = 0; (at = r->body.find("/Type /Page", at)) != std::string::npos; ++at)
        if (r->body.compare(at, 12, "/Type /Pages") != 0) ++pages;
    }

    const auto ef = figures(entries_floor_ms), sf = figures(settlement_floor_ms), e = figures(entries_ms),
               s = figures(settlement_ms), r = figures(repay_ms), d = figures(deposit_ms);
    std::printf("%-52s %8s %8s %10s\n", "", "p50 ms", "p99 ms", "ratio");
    std::printf("%-52s %8.1f %8.1f %10s\n", "floor: entries from the file as JSON", ef.p50, ef.p99, "1");
    std::printf("%-52s %8.1f %8.1f %10.2f\n", "GET .../entries", e.p50, e.p99, e.p99 / ef.p99);
    std::printf("%-52s %8.1f %8.1f %10s\n", "floor: charges from the file as JSON", sf.p50, sf.p99, "1");
    std::printf("%-52s %8.1f %8.1f %10.2f\n", "GET .../settlement", s.p50, s.p99, s.p99 / sf.p99);
    std::printf("%-52s %8.1f %8.1f %10s\n", "POST .../deposits (1 GNF)", d.p50, d.p99, "1");
    // The ratio here is to the deposit's p99, not to a file floor, because both lines are writes.
    std::printf("%-52s %8.1f %8.1f %10.2f\n", "POST .../repayments (1 GNF, spread)", r.p50, r.p99, r.p99 / d.p99);
    // Example: 40 pages in 80 ms against 4 ms for one page gives 80 / 40 / 4 = 0.50 per page. With
    // no page counted the ratio prints as 0 rather than dividing by zero.
    std::printf("statement: one page %.1f ms; %d pages %.1f ms (%.2f per page of the one-page time), %zu bytes\n",
                small_pdf, pages, big_pdf, pages > 0 ? big_pdf / pages / small_pdf : 0.0, big_bytes);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
