// Round trips to the real zelko-server over one kept-alive connection: a trivial endpoint (the
// baseline), sign-in, /auth/me, the product search and the register's product list over 50 000
// variants, and the price of one sale line. Each benchmark reports
// its p50 and p99 latency in microseconds. Run: build/bench/zelko_server_bench
#include "core/crypto.hpp"
#include "db/database.hpp"
#include "support.hpp"
#include "support/server_process.hpp"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>

namespace {

using zelko::bench::Till;
using zelko::test::ServerProcess;

const char* kPhone = "+224620000001";
const char* kPassword = "mot-de-passe-bench";

struct World {
  zelko::test::TempDir home;
  std::unique_ptr<ServerProcess> server;
  std::string token;
  nlohmann::json seed;  // ids of the shop made by tests/seed/catalogue.mjs
};

std::unique_ptr<World> g_world;

// ZELKO_BENCH_SERVER_CPUS ("13-14", "2,3") puts every thread of the server on those cores, so that
// the bench's own clients, started on other cores, do not take the server's turns on a core.
void pin_server(pid_t pid) {
  const char* list = std::getenv("ZELKO_BENCH_SERVER_CPUS");
  if (!list || !*list) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  for (std::string rest = list; !rest.empty();) {
    const auto comma = rest.find(',');
    const std::string part = rest.substr(0, comma);
    rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
    const auto dash = part.find('-');
    const int first = std::stoi(part.substr(0, dash));
    const int last = dash == std::string::npos ? first : std::stoi(part.substr(dash + 1));
    for (int cpu = first; cpu <= last; ++cpu) CPU_SET(cpu, &set);
  }
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task"))
    if (sched_setaffinity(std::stoi(task.path().filename().string()), sizeof set, &set) != 0)
      throw std::runtime_error("ZELKO_BENCH_SERVER_CPUS : cœurs refusés");
}

World& world() {
  static World* w = [] {
    g_world = std::make_unique<World>();
    auto* w = g_world.get();
    zelko::crypto::init();
    const auto env = zelko::test::server_env(w->home.path());
    auto run = zelko::test::run_server_command(
        {"provision", "--admin-phone", kPhone, "--tenant", "Banc d'essai", "--password-stdin"}, env,
        std::string(kPassword) + "\n");
    if (run.exit_code != 0) throw std::runtime_error(run.output);
    zelko::bench::seed_catalogue(w->home.path());
    ServerProcess::Options options;
    options.home = w->home.path();
    options.env = {{"ZELKO_TEST_CONTROLS", "1"}};
    w->server = std::make_unique<ServerProcess>(options);
    pin_server(w->server->pid());
    auto c = w->server->client();
    auto login = c->Post("/api/v1/auth/login", nlohmann::json{{"phone", kPhone}, {"password", kPassword}}.dump(),
                         "application/json");
    if (!login || login->status != 200) throw std::runtime_error("connexion impossible");
    w->token = nlohmann::json::parse(login->body)["access_token"];
    // The test shop on top of the bulk catalogue, made through the API by the seed script.
    const std::string command =
        "node " ZELKO_SOURCE_DIR "/tests/seed/catalogue.mjs http://127.0.0.1:" + std::to_string(w->server->port()) +
        " " + w->token;
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[4096];
      while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
      if (pclose(pipe) != 0) throw std::runtime_error("graine du catalogue : " + out);
    }
    w->seed = nlohmann::json::parse(out);
    return w;
  }();
  return *w;
}

// Times each call and reports the percentiles; the benchmark's own time is the mean.
template <class Call>
void run_timed(benchmark::State& state, Call call, const std::function<void()>& before_each = {}) {
  std::vector<double> micros;
  micros.reserve(100000);
  for (auto _ : state) {
    if (before_each) before_each();
    const auto start = std::chrono::steady_clock::now();
    const int status = call();
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    if (status != 200) {
      state.SkipWithError("réponse inattendue");
      return;
    }
  }
  std::sort(micros.begin(), micros.end());
  auto at = [&](double q) { return micros[static_cast<std::size_t>(q * static_cast<double>(micros.size() - 1))]; };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
}

void BM_Trivial(benchmark::State& state) {
  auto c = world().server->client();
  c->set_keep_alive(true);
  run_timed(state, [&] { return c->Get("/api/v1/local/sync/state")->status; });
}

void BM_AuthMe(benchmark::State& state) {
  auto c = world().server->client();
  c->set_keep_alive(true);
  const httplib::Headers h = {{"Authorization", "Bearer " + world().token}};
  run_timed(state, [&] { return c->Get("/api/v1/auth/me", h)->status; });
}

void BM_SignIn(benchmark::State& state) {
  auto c = world().server->client();
  c->set_keep_alive(true);
  const auto body = nlohmann::json{{"phone", kPhone}, {"password", kPassword}}.dump();
  run_timed(state, [&] { return c->Post("/api/v1/auth/login", body, "application/json")->status; });
}

void BM_SearchProducts(benchmark::State& state) {
  auto c = world().server->client();
  c->set_keep_alive(true);
  const httplib::Headers h = {{"Authorization", "Bearer " + world().token}};
  // Common and rare prefixes, several words, an exact barcode, and a text nothing matches.
  const std::vector<std::string> queries = {
      "ci",        "cim", "ciment",    "peinture sika", "vis 8",      "câble kaloum 5", "6191000024999",
      "SKU-31337", "ri",  "huile dan", "zzzz",          "pneu n2499",
  };
  std::size_t i = 0;
  run_timed(state, [&] {
    const auto path =
        "/api/v1/search/products?limit=6&q=" + httplib::detail::encode_query_param(queries[i++ % queries.size()]);
    return c->Get(path.c_str(), h)->status;
  });
}

// Resident memory of the server process, in MB.
double server_rss_mb() { return zelko::bench::process_mb(world().server->pid()); }

struct Load {
  std::vector<double> micros;
  double seconds = 0;
  int errors = 0;
};

// `connections` kept-alive clients call `call(client, i)` for `duration`; latencies of every call.
template <class Call>
Load run_load(int connections, std::chrono::milliseconds duration, Call call) {
  world();  // made before the clock starts: seeding takes seconds
  std::vector<Load> per(static_cast<std::size_t>(connections));
  const auto start = std::chrono::steady_clock::now();
  const auto until = start + duration;
  std::vector<std::thread> threads;
  for (int t = 0; t < connections; ++t) {
    threads.emplace_back([&, t] {
      auto c = world().server->client();
      c->set_keep_alive(true);
      auto& mine = per[static_cast<std::size_t>(t)];
      for (std::size_t i = 0; std::chrono::steady_clock::now() < until; ++i) {
        const auto s = std::chrono::steady_clock::now();
        const int status = call(*c, static_cast<std::size_t>(t) * 1000003 + i);
        mine.micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - s).count());
        if (status < 200 || status >= 300) ++mine.errors;
      }
    });
  }
  for (auto& th : threads) th.join();
  Load all;
  all.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (auto& l : per) {
    all.micros.insert(all.micros.end(), l.micros.begin(), l.micros.end());
    all.errors += l.errors;
  }
  std::sort(all.micros.begin(), all.micros.end());
  return all;
}

double percentile(const Load& l, double q) {
  if (l.micros.empty()) return 0;
  return l.micros[static_cast<std::size_t>(q * static_cast<double>(l.micros.size() - 1))];
}

void report(benchmark::State& state, const Load& l, const char* prefix = "") {
  const std::string p = prefix;
  state.counters[p + "p50_us"] = percentile(l, 0.50);
  state.counters[p + "p99_us"] = percentile(l, 0.99);
  state.counters[p + "req_per_s"] = static_cast<double>(l.micros.size()) / l.seconds;
  state.counters[p + "errors"] = l.errors;
}

const std::vector<std::string>& search_paths() {
  static const std::vector<std::string> paths = [] {
    const std::vector<std::string> queries = {
        "ci",        "cim", "ciment",    "peinture sika", "vis 8",      "câble kaloum 5", "6191000024999",
        "SKU-31337", "ri",  "huile dan", "zzzz",          "pneu n2499",
    };
    std::vector<std::string> out;
    for (const auto& q : queries)
      out.push_back("/api/v1/search/products?limit=6&q=" + httplib::detail::encode_query_param(q));
    return out;
  }();
  return paths;
}

int search_call(httplib::Client& c, std::size_t i) {
  const httplib::Headers h = {{"Authorization", "Bearer " + world().token}};
  auto res = c.Get(search_paths()[i % search_paths().size()].c_str(), h);
  return res ? res->status : -1;
}

int trivial_call(httplib::Client& c, std::size_t) {
  auto res = c.Get("/api/v1/local/sync/state");
  return res ? res->status : -1;
}

constexpr auto kLoadTime = std::chrono::milliseconds(3000);

// Trivial endpoint and search at 1 and 16 connections, in the same run.
void BM_Parallel(benchmark::State& state) {
  const int connections = static_cast<int>(state.range(0));
  for (auto _ : state) {
    report(state, run_load(connections, kLoadTime, trivial_call), "trivial_");
    report(state, run_load(connections, kLoadTime, search_call), "search_");
  }
  state.counters["rss_mb"] = server_rss_mb();
}

// One connection searches while another signs in over and over.
void BM_SearchBesideSignIn(benchmark::State& state) {
  for (auto _ : state) {
    report(state, run_load(1, kLoadTime, search_call), "alone_");
    std::atomic<bool> stop{false};
    std::atomic<int> sign_ins{0};
    std::thread signer([&] {
      auto c = world().server->client();
      const auto body = nlohmann::json{{"phone", kPhone}, {"password", kPassword}}.dump();
      while (!stop) {
        if (auto r = c->Post("/api/v1/auth/login", body, "application/json"); r && r->status == 200) ++sign_ins;
      }
    });
    report(state, run_load(1, kLoadTime, search_call), "beside_");
    stop = true;
    signer.join();
    state.counters["sign_ins"] = sign_ins.load();
  }
}

// Sixteen connections writing (store creations and edits) beside one searching.
void BM_SearchBesideWrites(benchmark::State& state) {
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    std::atomic<long> writes{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < 16; ++t) {
      writers.emplace_back([&, t] {
        auto c = world().server->client();
        c->set_keep_alive(true);
        const httplib::Headers h = {{"Authorization", "Bearer " + world().token}};
        for (int i = 0; !stop; ++i) {
          const auto body = nlohmann::json{{"name", "Dépôt " + std::to_string(t) + "-" + std::to_string(i)}}.dump();
          if (auto r = c->Post("/api/v1/stores", h, body, "application/json"); r && r->status == 201) ++writes;
        }
      });
    }
    report(state, run_load(1, kLoadTime, search_call), "search_");
    stop = true;
    for (auto& w : writers) w.join();
    state.counters["writes_per_s"] =
        static_cast<double>(writes.load()) / (static_cast<double>(kLoadTime.count()) / 1000.0);
    state.counters["trivial_p99_us"] = percentile(run_load(1, std::chrono::milliseconds(1000), trivial_call), 0.99);
  }
  state.counters["rss_mb"] = server_rss_mb();
}

// What the register loads when it opens: every finished good with its variants and packagings.
// Arg 0: the register's case, brotli, kept since the last write; 1: brotli, the first call after a
// write to the catalogue (built and compressed again); 2: a client without brotli (built every time).
void BM_ProductList(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  auto c = world().server->client();
  c->set_keep_alive(true);
  c->set_decompress(false);  // the bytes as sent: the client's decoding is not the server's time
  httplib::Headers h = {{"Authorization", "Bearer " + world().token}};
  if (mode != 2) h.emplace("Accept-Encoding", "br");
  const httplib::Headers write_headers = {{"Authorization", "Bearer " + world().token}};
  const std::string variant = "/api/v1/catalogue/variants/" + Till::variant(7);
  int price = 10000000;  // above any floor price of the bulk catalogue
  std::size_t bytes = 0;
  auto write = [&] {
    const auto body = nlohmann::json{{"display_price", std::to_string(price++)}}.dump();
    auto r = c->Patch(variant, write_headers, body, "application/json");
    if (!r || r->status != 200) throw std::runtime_error("écriture du catalogue refusée");
  };
  run_timed(
      state,
      [&] {
        auto r = c->Get("/api/v1/catalogue/products?product_type=finished_good", h);
        bytes = r->body.size();
        return r->status;
      },
      mode == 1 ? std::function<void()>(write) : std::function<void()>());
  state.counters["bytes"] = static_cast<double>(bytes);
}

// What the back office's product list asks when it opens and when its status filter changes: the
// active and the inactive products, every type. Arg 0: both kept since the last write; 1: the first
// pair after a write to the catalogue. The time is that of the pair.
void BM_ProductListPage(benchmark::State& state) {
  const bool after_write = state.range(0) == 1;
  auto c = world().server->client();
  c->set_keep_alive(true);
  c->set_decompress(false);
  const httplib::Headers h = {{"Authorization", "Bearer " + world().token}, {"Accept-Encoding", "br"}};
  const httplib::Headers write_headers = {{"Authorization", "Bearer " + world().token}};
  const std::string variant = "/api/v1/catalogue/variants/" + Till::variant(11);
  int price = 10000000;
  std::size_t bytes = 0;
  auto write = [&] {
    const auto body = nlohmann::json{{"display_price", std::to_string(price++)}}.dump();
    auto r = c->Patch(variant, write_headers, body, "application/json");
    if (!r || r->status != 200) throw std::runtime_error("écriture du catalogue refusée");
  };
  run_timed(
      state,
      [&] {
        auto active = c->Get("/api/v1/catalogue/products?is_active=true", h);
        auto inactive = c->Get("/api/v1/catalogue/products?is_active=false", h);
        if (!active || !inactive) return 0;
        bytes = active->body.size() + inactive->body.size();
        return active->status == 200 ? inactive->status : active->status;
      },
      after_write ? std::function<void()>(write) : std::function<void()>());
  state.counters["bytes"] = static_cast<double>(bytes);
}

// The price of one line: retail, a carton with its own price, wholesale tiers, a weighed product.
void BM_PriceLine(benchmark::State& state) {
  auto c = world().server->client();
  c->set_keep_alive(true);
  // Without it the client sends the body behind the headers and waits for a delayed ACK (~40 ms).
  c->set_tcp_nodelay(true);
  const httplib::Headers h = {{"Authorization", "Bearer " + world().token}};
  const auto& s = world().seed;
  const std::vector<std::string> lines = {
      nlohmann::json{{"variant_id", s["variants"]["water"]}, {"quantity", 3}}.dump(),
      nlohmann::json{
          {"variant_id", s["variants"]["water"]}, {"quantity", 2}, {"packaging_id", s["packagings"]["waterCarton"]}}
          .dump(),
      nlohmann::json{{"variant_id", s["variants"]["oil"]}, {"quantity", 12}, {"wholesale", true}}.dump(),
      nlohmann::json{{"variant_id", s["variants"]["rice"]}, {"quantity", "2.5"}}.dump(),
  };
  std::size_t i = 0;
  run_timed(state, [&] {
    return c->Post("/api/v1/test/price-line", h, lines[i++ % lines.size()], "application/json")->status;
  });
}

// The variant grid: a fresh product each time (made outside the timing), then arg 0 creates one
// variant alone, arg 1 a grid of 10 sizes × 10 colours with a SKU prefix, on the bulk catalogue.
void BM_VariantGrid(benchmark::State& state) {
  const bool grid = state.range(0) == 1;
  auto c = world().server->client();
  c->set_keep_alive(true);
  c->set_tcp_nodelay(true);
  const httplib::Headers h = {{"Authorization", "Bearer " + world().token}};
  static int made = 0;
  std::string product;
  auto fresh = [&] {
    const auto body =
        nlohmann::json{{"name", "Grille de banc " + std::to_string(++made)},
                       {"variants", {{{"name", "Standard"}, {"display_price", "5000"}, {"floor_price", "4000"}}}}};
    auto r = c->Post("/api/v1/catalogue/products", h, body.dump(), "application/json");
    if (!r || r->status != 201) throw std::runtime_error("produit de la grille refusé");
    product = "/api/v1/catalogue/products/" + nlohmann::json::parse(r->body)["id"].get<std::string>();
  };
  nlohmann::json sizes = nlohmann::json::array(), colors = nlohmann::json::array();
  for (int i = 0; i < 10; ++i) {
    sizes.push_back("T" + std::to_string(36 + i));
    colors.push_back("Teinte " + std::to_string(i));
  }
  run_timed(
      state,
      [&] {
        if (!grid) {
          const auto body = nlohmann::json{{"name", "Seule"}, {"display_price", "5000"}, {"floor_price", "4000"}};
          auto r = c->Post(product + "/variants", h, body.dump(), "application/json");
          return r && r->status == 201 ? 200 : (r ? r->status : 0);
        }
        const auto body = nlohmann::json{
            {"sizes", sizes},          {"colors", colors},      {"sku_prefix", "GB" + std::to_string(made)},
            {"display_price", "5000"}, {"floor_price", "4000"}, {"cost_price", "0"},
            {"negotiable", true}};
        auto r = c->Post(product + "/variant-grid", h, body.dump(), "application/json");
        return r ? r->status : 0;
      },
      fresh);
}

// The import of a sheet of 5 000 compatibilities (the largest accepted), as a ";" CSV: each run ties
// 5 000 other variants of the bulk catalogue to 100 vehicles. Compare with BM_RawCommit.
void BM_ImportFitments(benchmark::State& state) {
  auto c = world().server->client();
  c->set_keep_alive(true);
  c->set_read_timeout(120, 0);
  const httplib::Headers h = {{"Authorization", "Bearer " + world().token}};
  static int run = 0;
  std::string csv;
  auto sheet = [&] {
    csv = "SKU ou Code-barres*;Marque*;Modèle*;Année début;Année fin;Finition/Note\n";
    const int first = 5000 * run++;
    for (int i = 0; i < 5000; ++i)
      csv += "SKU-" + std::to_string(first + i) + ";Marque " + std::to_string(i % 10) + ";Modèle " +
             std::to_string(i % 100) + ";2010;2018;Diesel\n";
  };
  run_timed(
      state,
      [&] {
        const httplib::MultipartFormDataItems items = {{"file", csv, "compatibilites.csv", "text/csv"}};
        auto r = c->Post("/api/v1/import/fitments", h, items);
        const bool whole = r && r->status == 200 && nlohmann::json::parse(r->body)["created"] == 5000;
        if (!whole)
          std::fprintf(stderr, "import : %s %s\n",
                       r ? std::to_string(r->status).c_str() : httplib::to_string(r.error()).c_str(),
                       r ? r->body.substr(0, 400).c_str() : "");
        return whole ? 200 : 0;
      },
      sheet);
}

// ---- sales ---------------------------------------------------------------------------------------

using nlohmann::json;

template <class F>
double time_us(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

void report(benchmark::State& state, std::vector<double>& micros) {
  std::sort(micros.begin(), micros.end());
  auto at = [&](double q) { return micros[static_cast<std::size_t>(q * static_cast<double>(micros.size() - 1))]; };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
  double sum = 0;
  for (double m : micros) sum += m;
  state.counters["mean_us"] = micros.empty() ? 0 : sum / static_cast<double>(micros.size());
}

// A till on the bench's server, selling in the test shop's first store.
Till till() { return Till(*world().server, world().token, world().seed["stores"][0].get<std::string>()); }

// The store's cash session for a bench that takes payments, closed at its end so that the next one
// opens its own.
struct CashSession {
  Till t = till();
  std::string id = t.post("/api/v1/pos/cash-sessions", {{"store_id", t.store}, {"opening_float", "100000"}})["id"]
                       .get<std::string>();
  ~CashSession() {
    try {
      const auto z = t.get("/api/v1/pos/cash-sessions/" + id + "/zreport");
      t.post("/api/v1/pos/cash-sessions/" + id + "/close", {{"counted_cash", z["expected_cash"]}});
    } catch (const std::exception& e) {
      std::fprintf(stderr, "fermeture de la session de caisse : %s\n", e.what());
    }
  }
};

void raw_commit(zelko::db::Connection& db) {
  zelko::db::Transaction tx(db);
  zelko::db::Statement(db, "INSERT INTO t (v) VALUES ('x')").run();
  tx.commit();
}

// One SQLite commit of one small row, synchronous=FULL, on a file of its own: the floor under any write.
void BM_RawCommit(benchmark::State& state) {
  zelko::test::TempDir dir;
  zelko::db::Connection db(dir.path() / "raw.db");
  db.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)");
  std::vector<double> micros;
  for (auto _ : state) micros.push_back(time_us([&] { raw_commit(db); }));
  report(state, micros);
}

// The same commit with the server's page encryption, keyed as the server keys its file: the floor with
// every setting of the server's database.
void BM_RawCommitKeyed(benchmark::State& state) {
  zelko::crypto::init();
  zelko::test::TempDir dir;
  zelko::db::Connection db(dir.path() / "raw.db", zelko::crypto::random_hex(32));
  db.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)");
  std::vector<double> micros;
  for (auto _ : state) micros.push_back(time_us([&] { raw_commit(db); }));
  report(state, micros);
}

// One commit that changes a row in each of N tables, keyed: the floor for a call whose commit writes
// N pages. The WAL is copied back every 1 000 frames outside the timing, so that it is written over
// from its start as the server's is once its checkpointer has caught up (a WAL that grows costs
// more per commit).
void BM_RawCommitPages(benchmark::State& state) {
  zelko::crypto::init();
  const int pages = static_cast<int>(state.range(0));
  zelko::test::TempDir dir;
  zelko::db::Connection db(dir.path() / "raw.db", zelko::crypto::random_hex(32));
  db.exec("PRAGMA wal_autocheckpoint = 0");
  std::vector<std::string> inserts;
  for (int i = 0; i < pages; ++i) {
    db.exec("CREATE TABLE t" + std::to_string(i) + " (id INTEGER PRIMARY KEY, v TEXT)");
    inserts.push_back("INSERT INTO t" + std::to_string(i) + " (v) VALUES ('x')");
  }
  std::vector<double> micros;
  int frames = 0;
  for (auto _ : state) {
    micros.push_back(time_us([&] {
      zelko::db::Transaction tx(db);
      for (const auto& insert : inserts) zelko::db::Statement(db, insert).run();
      tx.commit();
    }));
    if ((frames += pages) >= 1000) {
      sqlite3_wal_checkpoint_v2(db.handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      frames = 0;
    }
  }
  report(state, micros);
}

// N writers that each need a commit of their own at the same moment, 4 000 commits in all: the floor
// beside N tills. They take one connection in turn, as the server's calls take its writer, and each
// commit's time counts its wait for the others.
void BM_RawCommitTills(benchmark::State& state) {
  const int tills = static_cast<int>(state.range(0));
  constexpr int kCommits = 4000;
  zelko::test::TempDir dir;
  zelko::db::Connection db(dir.path() / "raw.db");
  db.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)");
  std::mutex writer, m;
  std::atomic<int> next{0};
  std::vector<double> micros;
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (int k = 0; k < tills; ++k)
      threads.emplace_back([&] {
        std::vector<double> mine;
        while (next.fetch_add(1) < kCommits)
          mine.push_back(time_us([&] {
            std::lock_guard turn(writer);
            raw_commit(db);
          }));
        std::lock_guard lock(m);
        micros.insert(micros.end(), mine.begin(), mine.end());
      });
    for (auto& th : threads) th.join();
  }
  report(state, micros);
}

// One line added to an open sale (a new sale every 10 lines, outside the timing), at 50 000 variants.
void BM_AddLine(benchmark::State& state) {
  Till t = till();
  std::vector<double> micros;
  std::string sale;
  std::int64_t i = 0;
  for (auto _ : state) {
    if (i % 10 == 0) sale = t.sale();
    const auto body = json{{"variant_id", t.variant(i++)}, {"quantity", 1}, {"packaging_id", nullptr}};
    micros.push_back(time_us([&] { t.post("/api/v1/pos/sales/" + sale + "/items", body); }));
  }
  report(state, micros);
}

// The same from N tills at once, each on its own connection and its own sales: 4 000 lines in all.
void BM_AddLineTills(benchmark::State& state) {
  const int tills = static_cast<int>(state.range(0));
  constexpr int kLines = 4000;
  std::atomic<int> next{0};
  std::mutex m;
  std::vector<double> micros;
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (int k = 0; k < tills; ++k)
      threads.emplace_back([&] {
        Till t = till();
        std::vector<double> mine;
        std::string sale;
        for (int i = 0, n; (n = next.fetch_add(1)) < kLines; ++i) {
          if (i % 10 == 0) sale = t.sale();
          const auto body = json{{"variant_id", t.variant(n)}, {"quantity", 1}, {"packaging_id", nullptr}};
          mine.push_back(time_us([&] { t.post("/api/v1/pos/sales/" + sale + "/items", body); }));
        }
        std::lock_guard lock(m);
        micros.insert(micros.end(), mine.begin(), mine.end());
      });
    for (auto& th : threads) th.join();
  }
  report(state, micros);
}

// A whole sale: create, N lines (3: six write calls; 5: eight), pay, checkout; sales/s sustained over the run.
void BM_WholeSale(benchmark::State& state) {
  const CashSession session;
  Till t = till();
  const int lines = static_cast<int>(state.range(0));
  std::vector<double> micros;
  // Where a sale's time goes, call by call (mean of each).
  double create = 0, line = 0, pay = 0, checkout = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
    micros.push_back(time_us([&] {
      std::string id;
      create += time_us([&] { id = t.sale(); });
      json last;
      for (int l = 0; l < lines; ++l)
        line += time_us([&] {
          last = t.post("/api/v1/pos/sales/" + id + "/items",
                        {{"variant_id", t.variant(t.key * lines + l)}, {"quantity", 1}});
        });
      pay += time_us([&] {
        t.post("/api/v1/pos/sales/" + id + "/payments", {{"method", "cash"},
                                                         {"amount", last["total_amount"]},
                                                         {"idempotency_key", t.prefix + std::to_string(++t.key)}});
      });
      checkout += time_us([&] { t.post("/api/v1/pos/sales/" + id + "/checkout", {{"delivery", "now"}}); });
    }));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const auto n = static_cast<double>(micros.size());
  state.counters["sales_per_s"] = n / seconds;
  state.counters["create_us"] = create / n;
  state.counters["line_us"] = line / (n * lines);
  state.counters["payment_us"] = pay / n;
  state.counters["checkout_us"] = checkout / n;
  report(state, micros);
}

// 2 000 whole sales from N tills at once, each on its own kept-alive connection: the writer commits
// the calls that arrive together in one batch, so the rate grows with the tills.
void BM_WholeSaleTills(benchmark::State& state) {
  const int tills = static_cast<int>(state.range(0));
  constexpr int kSales = 2000;
  std::atomic<int> next{0};
  std::mutex m;
  std::vector<double> micros;
  std::atomic<int> errors{0};
  double seconds = 0;
  const CashSession session;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int i = 0; i < tills; ++i)
      threads.emplace_back([&] {
        Till t = till();
        std::vector<double> mine;
        while (next.fetch_add(1) < kSales) {
          try {
            mine.push_back(time_us([&] { t.whole_sale(); }));
          } catch (const std::exception&) {
            ++errors;
          }
        }
        std::lock_guard lock(m);
        micros.insert(micros.end(), mine.begin(), mine.end());
      });
    for (auto& th : threads) th.join();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["sales_per_s"] = static_cast<double>(micros.size()) / seconds;
  state.counters["errors"] = errors.load();
  report(state, micros);
}

// The Z report of a session holding 2 000 sales.
void BM_ZReport(benchmark::State& state) {
  Till t = till();
  const CashSession session;
  for (int i = 0; i < 2000; ++i) t.whole_sale();
  const auto path = "/api/v1/pos/cash-sessions/" + session.id + "/zreport";
  std::vector<double> micros;
  std::string sales;
  for (auto _ : state) {
    micros.push_back(time_us([&] {
      auto r = t.c->Get(path.c_str(), t.h);
      if (!r || r->status != 200) throw std::runtime_error("rapport Z");
      sales = r->body;
    }));
  }
  state.counters["sales_count"] = json::parse(sales)["sales_count"].get<double>();
  report(state, micros);
}

}  // namespace

BENCHMARK(BM_Parallel)->Arg(1)->Arg(16)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SearchBesideSignIn)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SearchBesideWrites)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Trivial)->Iterations(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AuthMe)->Iterations(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchProducts)->Iterations(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProductList)->Arg(0)->Arg(1)->Arg(2)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProductListPage)->Arg(0)->Arg(1)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PriceLine)->Iterations(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VariantGrid)->Arg(0)->Arg(1)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawCommit)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawCommitPages)->Arg(2)->Arg(5)->Arg(15)->Arg(45)->Iterations(4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawCommitKeyed)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawCommitTills)->Arg(8)->Iterations(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ImportFitments)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddLine)->Iterations(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddLineTills)->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_WholeSale)->Arg(3)->Arg(5)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholeSaleTills)->Arg(16)->Iterations(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ZReport)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SignIn)->Iterations(100)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  int code = 0;
  try {
    benchmark::RunSpecifiedBenchmarks();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zelko_server_bench : %s\n", e.what());
    code = 1;
  }
  benchmark::Shutdown();
  // Stops the server and removes its temporary home.
  g_world.reset();
  return code;
}
