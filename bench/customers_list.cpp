// The customers list on a shop of CUSTOMERS customers (10 000), every one made through POST
// /customers/ (a third professional, with a contact, an e-mail, a ceiling and terms). Then RUNS rounds
// (30), each in turn: the floor (the same rows read straight from the database file by a connection of
// this program and written as JSON), GET /customers/ plain, and GET /customers/ as the browser asks for
// it (brotli, left undecoded). Prints p50 and p99 of each and the p99's ratio to the floor's.
// Then a customer's loyalty account after MOVES (10 000) movements against the customer alone, in
// turns, ACCOUNT_RUNS (200) times each: the account's history is capped, so its cost must not follow
// the customer's past.
// Run: build/bench/zelko_customers_list        (CUSTOMERS=2000 RUNS=10 for a shorter run)
#include "app.hpp"
#include "core/crypto.hpp"
#include "core/money.hpp"
#include "db/database.hpp"
#include "support.hpp"
#include "support/server_process.hpp"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;
using zelko::bench::figures;
using zelko::bench::ms_since;
using zelko::bench::setting;
using zelko::test::ServerProcess;

const char* kPhone = "+224620000001";
const char* kPassword = "mot-de-passe-bench";
constexpr int kMakers = 4;

json new_customer(int i) {
  static const char* first[] = {"Mamadou", "Aissatou", "Ibrahima", "Fatoumata",
                                "Alpha",   "Mariama",  "Ousmane",  "Kadiatou"};
  static const char* last[] = {"Diallo", "Barry", "Bah", "Sow", "Camara", "Condé", "Soumah", "Keïta", "Touré", "Sylla"};
  char phone[32];
  std::snprintf(phone, sizeof phone, "+224 6%02d %02d %02d %02d", i % 100, (i / 100) % 100, (i / 7) % 100, i % 97);
  const std::string person = std::string(first[i % 8]) + " " + last[(i / 8) % 10];
  if (i % 3 != 0) return {{"full_name", person + " " + std::to_string(i)}, {"phone", phone}};
  return {{"full_name", "Quincaillerie " + std::string(last[i % 10]) + " " + std::to_string(i)},
          {"contact_name", person},
          {"phone", phone},
          {"email", "client" + std::to_string(i) + "@example.gn"},
          {"address", "Marché Madina, Conakry"},
          {"credit_limit", std::to_string(500000 + (i % 20) * 100000)},
          {"customer_type", "b2b"},
          {"discount_rate", i % 2 ? "5" : "12.5"},
          {"payment_terms_days", 30}};
}

// The floor: the rows as they are stored, straight from the file, written as the same JSON records.
std::string rows_as_json(zelko::db::Connection& db) {
  zelko::db::Statement q(
      db,
      "SELECT id, code, full_name, contact_name, phone, email, address, customer_type, discount_rate,"
      " credit_limit, credit_balance, payment_terms_days, whatsapp_opt_in, is_active,"
      " recruited_by_employee_id, notes, loyalty_points FROM customers"
      " ORDER BY full_name COLLATE NOCASE, id");
  json out = json::array();
  auto text = [&](const char* c) { return q.is_null(c) ? json(nullptr) : json(q.get_text(c)); };
  while (q.step()) {
    const auto limit = q.get_money("credit_limit");
    const auto balance = q.get_money("credit_balance");
    const auto left = limit.cents() > 0 && limit > balance ? limit.minus(balance).value() : zelko::Money();
    out.push_back({{"id", std::to_string(q.get_int("id"))},
                   {"code", text("code")},
                   {"full_name", q.get_text("full_name")},
                   {"contact_name", text("contact_name")},
                   {"phone", q.get_text("phone")},
                   {"email", text("email")},
                   {"address", text("address")},
                   {"customer_type", q.get_text("customer_type")},
                   {"discount_rate", zelko::format_fixed_point(q.get_int("discount_rate"), 2, 0)},
                   {"credit_limit", limit.to_string()},
                   {"credit_balance", balance.to_string()},
                   {"credit_available", left.to_string()},
                   {"payment_terms_days", q.get_int("payment_terms_days")},
                   {"whatsapp_opt_in", q.get_bool("whatsapp_opt_in")},
                   {"is_active", q.get_bool("is_active")},
                   {"recruited_by_employee_id", text("recruited_by_employee_id")},
                   {"notes", text("notes")},
                   {"loyalty_points", q.get_int("loyalty_points")}});
  }
  return out.dump();
}

}  // namespace

int main() {
  const int customers = setting("CUSTOMERS", 10'000);
  const int runs = setting("RUNS", 30);
  try {
    zelko::crypto::init();
    zelko::test::TempDir home;
    const auto env = zelko::test::server_env(home.path());
    auto run = zelko::test::run_server_command({"provision", "--admin-phone", kPhone, "--tenant", "Banc d'essai",
                                                "--store", "Magasin Centre", "--password-stdin"},
                                               env, std::string(kPassword) + "\n");
    if (run.exit_code != 0) throw std::runtime_error(run.output);
    ServerProcess::Options options;
    options.home = home.path();
    ServerProcess server(options);
    std::string token;
    {
      auto c = server.client();
      auto login =
          c->Post("/api/v1/auth/login", json{{"phone", kPhone}, {"password", kPassword}}.dump(), "application/json");
      if (!login || login->status != 200) throw std::runtime_error("connexion impossible");
      token = json::parse(login->body)["access_token"];
    }
    const httplib::Headers auth = {{"Authorization", "Bearer " + token}};

    const auto made_start = std::chrono::steady_clock::now();
    std::atomic<int> next{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> makers;
    for (int m = 0; m < kMakers; ++m)
      makers.emplace_back([&] {
        auto c = server.client();
        for (int i = next++; i < customers; i = next++) {
          auto r = c->Post("/api/v1/customers/", auth, new_customer(i).dump(), "application/json");
          if (!r || r->status != 201) ++failed;
        }
      });
    for (auto& t : makers) t.join();
    if (failed) throw std::runtime_error(std::to_string(failed.load()) + " créations refusées");
    std::printf("%d customers made through POST /customers/ in %.1f s\n", customers, ms_since(made_start) / 1000);

    // Bodies as they come off the wire, read with a large buffer (httplib's client reads 4 KiB at a
    // time and would be what is timed): the plain one asks for no encoding, the other one as Chromium
    // does and is answered in brotli, left undecoded. The floor reads the file through a connection
    // of this program. The three take turns, so that a loaded machine weighs on each alike.
    zelko::Settings settings;
    settings.data_dir = home.path() / "data";
    settings.config_dir = home.path() / "config" / "com.zelko.caisse";
    auto db = zelko::open_connection(settings);
    std::size_t plain_bytes = 0, brotli_bytes = 0, floor_bytes = 0;
    std::vector<double> plain_ms, brotli_ms, floor_ms;
    for (int i = 0; i < runs + 1; ++i) {
      auto start = std::chrono::steady_clock::now();
      floor_bytes = rows_as_json(*db).size();
      const double floor_took = ms_since(start);
      start = std::chrono::steady_clock::now();
      plain_bytes = zelko::bench::wire_get(server.port(), "/api/v1/customers/", token, "identity");
      const double plain_took = ms_since(start);
      start = std::chrono::steady_clock::now();
      brotli_bytes = zelko::bench::wire_get(server.port(), "/api/v1/customers/", token, "gzip, deflate, br, zstd");
      const double brotli_took = ms_since(start);
      if (i == 0) continue;  // the first round warms the page caches
      floor_ms.push_back(floor_took);
      plain_ms.push_back(plain_took);
      brotli_ms.push_back(brotli_took);
    }
    const auto floor = figures(floor_ms);
    const auto plain = figures(plain_ms);
    const auto brotli = figures(brotli_ms);

    std::printf("%-46s %8s %8s %10s %10s\n", "", "p50 ms", "p99 ms", "p99/floor", "bytes");
    std::printf("%-46s %8.1f %8.1f %10s %10zu\n", "floor: rows from the file written as JSON", floor.p50, floor.p99,
                "1", floor_bytes);
    std::printf("%-46s %8.1f %8.1f %10.2f %10zu\n", "GET /customers/ (plain)", plain.p50, plain.p99,
                plain.p99 / floor.p99, plain_bytes);
    std::printf("%-46s %8.1f %8.1f %10.2f %10zu\n", "GET /customers/ (as the browser: brotli)", brotli.p50, brotli.p99,
                brotli.p99 / floor.p99, brotli_bytes);

    // Movements written beside the running server, as earned and exchanged points would have left
    // them: one point earned, then taken back, in turns, the total the sum of them.
    const int moves = setting("MOVES", 10'000);
    const int account_runs = setting("ACCOUNT_RUNS", 200);
    const std::string loyal = "1";
    {
      db->exec("BEGIN");
      zelko::db::Statement add(
          *db,
          "INSERT INTO loyalty_entries (customer_id, points, entry_type, balance_after, created_at)"
          " VALUES (?, ?, ?, ?, '2026-01-01T00:00:00Z')");
      std::int64_t held = 0;
      for (int i = 0; i < moves; ++i) {
        const std::int64_t points = i % 2 == 0 ? 2 : -1;
        held += points;
        add.bind_all(std::int64_t{1}, points, std::string(points > 0 ? "earn" : "redeem"), held);
        add.run();
        add.reset();
      }
      zelko::db::Statement(*db, "UPDATE customers SET loyalty_points = ? WHERE id = ?")
          .bind_all(held, std::int64_t{1})
          .run();
      db->exec("COMMIT");
    }
    std::vector<double> one_ms, account_ms;
    std::size_t account_bytes = 0;
    for (int i = 0; i < account_runs + 1; ++i) {
      auto start = std::chrono::steady_clock::now();
      zelko::bench::wire_get(server.port(), "/api/v1/customers/" + loyal, token, "gzip, deflate, br, zstd");
      const double one_took = ms_since(start);
      start = std::chrono::steady_clock::now();
      account_bytes =
          zelko::bench::wire_get(server.port(), "/api/v1/loyalty/customers/" + loyal, token, "gzip, deflate, br, zstd");
      const double account_took = ms_since(start);
      if (i == 0) continue;
      one_ms.push_back(one_took);
      account_ms.push_back(account_took);
    }
    const auto one = figures(one_ms);
    const auto account = figures(account_ms);
    std::printf("\n%d loyalty movements of one customer, %d rounds\n", moves, account_runs);
    std::printf("%-46s %8s %8s %10s %10s\n", "", "p50 ms", "p99 ms", "p99/one", "bytes");
    std::printf("%-46s %8.2f %8.2f %10s\n", "GET /customers/{id}", one.p50, one.p99, "1");
    std::printf("%-46s %8.2f %8.2f %10.2f %10zu\n", "GET /loyalty/customers/{id}", account.p50, account.p99,
                account.p99 / one.p99, account_bytes);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
