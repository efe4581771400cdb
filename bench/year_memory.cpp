// The server's memory over a year of sales. A provisioned shop gets the bulk catalogue of 50 000
// variants, then DAYS days (365) of SALES_PER_DAY sales (300), each made through the server's own
// calls by TILLS tills at once (16): create, LINES lines (3), a cash payment, checkout; one cash
// session a day, opened and closed through the API (`bench::year_of_sales`). A fresh server is started
// on a copy of that database, and another on the catalogue alone. Prints the server's resident memory
// (VmRSS) at rest and after the calls a till and the back office make on such a year, with the peak
// (VmHWM).
// Run: build/bench/zelko_year_memory        (DAYS=30 for a shorter run; YEAR_HOME=dir keeps the year)
#include "app.hpp"
#include "core/crypto.hpp"
#include "db/database.hpp"
#include "support.hpp"
#include "support/server_process.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;
using zelko::bench::process_mb;
using zelko::bench::Till;
using zelko::test::ServerProcess;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string day_text(int days_ago) {
  const std::time_t t = std::time(nullptr) - static_cast<std::time_t>(days_ago) * 86400;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

struct Figure {
  std::string what;
  double rss_mb;
  double seconds;
};

double median_ms(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// A browser's call: brotli taken, the bytes counted as they came over the wire.
struct Wire {
  std::unique_ptr<httplib::Client> c;
  httplib::Headers h;
  std::size_t bytes = 0;
  Wire(const ServerProcess& server, const std::string& token)
      : c(server.client()), h{{"Authorization", "Bearer " + token}, {"Accept-Encoding", "br"}} {
    c->set_keep_alive(true);
    c->set_tcp_nodelay(true);
    c->set_decompress(false);
  }
  httplib::Result call(const std::string& method, const std::string& path, const json& body = nullptr) {
    auto r = method == "GET" ? c->Get(path.c_str(), h) : c->Post(path.c_str(), h, body.dump(), "application/json");
    if (!r || r->status >= 300) throw std::runtime_error(path + " : " + (r ? r->body : std::string("pas de réponse")));
    bytes += r->body.size();
    for (const auto& [k, v] : r->headers) bytes += k.size() + v.size() + 4;
    return r;
  }
};

// What the register asks for when it opens, timed from the first call to the last reply.
double register_open_ms(const ServerProcess& server, const std::string& token, const std::string& store) {
  Wire w(server, token);
  const auto start = std::chrono::steady_clock::now();
  w.call("GET", "/api/v1/catalogue/products?product_type=finished_good");
  w.call("GET", "/api/v1/stock/?store_id=" + store);
  w.call("GET", "/api/v1/catalogue/products/popularity?store_id=" + store);
  return seconds_since(start) * 1000;
}

double popularity_ms(const ServerProcess& server, const std::string& token, const std::string& store) {
  Wire w(server, token);
  std::vector<double> ms;
  for (int i = 0; i < 21; ++i) {
    const auto start = std::chrono::steady_clock::now();
    w.call("GET", "/api/v1/catalogue/products/popularity?store_id=" + store);
    ms.push_back(seconds_since(start) * 1000);
  }
  return median_ms(ms);
}

// Starts the kernel's count of the process's peak (VmHWM) again from its present size.
void reset_peak(int pid) { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5\n"; }

struct SessionFigures {
  std::string cash_session;
  double sign_in_peak_mb = 0;                              // VmHWM once signed in, before the count starts again
  std::vector<std::pair<std::string, double>> peak_after;  // VmHWM after each step, in order
  double peak_mb = 0;
  double rest_mb = 0;  // VmRSS right after the session
  double bytes_per_line = 0;
  double open_ms = 0;  // products, stock, popularity
  zelko::bench::Figures line_ms, since_ms;
};

// A register session: a cash session opened, the register's opening, 20 lines each followed by the
// stock that moved (as the register asks), a cash payment, the checkout and its stock. The peak is
// counted from the end of the sign-in (the argon2id hash takes 64 MiB for its own moment), and read
// after each step to tell which one raised it.
SessionFigures register_session(const ServerProcess& server, const std::string& token, const std::string& store) {
  SessionFigures f;
  Till office(server, token, store);
  f.cash_session = office.post("/api/v1/pos/cash-sessions", {{"store_id", store}, {"opening_float", "500000"}})["id"];
  f.sign_in_peak_mb = process_mb(server.pid(), "VmHWM");
  reset_peak(server.pid());
  const auto step = [&](const std::string& what) { f.peak_after.push_back({what, process_mb(server.pid(), "VmHWM")}); };
  Wire w(server, token);
  const auto opened = std::chrono::steady_clock::now();
  w.call("GET", "/api/v1/catalogue/products?product_type=finished_good");
  step("product list");
  auto stock = w.call("GET", "/api/v1/stock/?store_id=" + store);
  step("whole stock");
  std::string version = stock->get_header_value("X-Stock-Version");
  w.call("GET", "/api/v1/catalogue/products/popularity?store_id=" + store);
  f.open_ms = seconds_since(opened) * 1000;
  step("popularity");
  Till till(server, token, store);
  const auto sale = till.sale();
  const std::size_t before_lines = w.bytes;
  std::vector<double> line_ms, since_ms;
  for (int l = 0; l < 20; ++l) {
    auto start = std::chrono::steady_clock::now();
    w.call("POST", "/api/v1/pos/sales/" + sale + "/items",
           {{"variant_id", Till::variant(1000 + l)}, {"quantity", 1}, {"packaging_id", nullptr}});
    line_ms.push_back(seconds_since(start) * 1000);
    start = std::chrono::steady_clock::now();
    auto moved = w.call("GET", "/api/v1/stock/?store_id=" + store + "&since=" + version);
    since_ms.push_back(seconds_since(start) * 1000);
    version = moved->get_header_value("X-Stock-Version");
  }
  f.bytes_per_line = static_cast<double>(w.bytes - before_lines) / 20;
  f.line_ms = zelko::bench::figures(line_ms);
  f.since_ms = zelko::bench::figures(since_ms);
  step("20 lines and their stock");
  const auto last = till.get("/api/v1/pos/sales/" + sale);
  till.post("/api/v1/pos/sales/" + sale + "/payments",
            {{"method", "cash"}, {"amount", last["total_amount"]}, {"idempotency_key", "session-bench"}});
  w.call("POST", "/api/v1/pos/sales/" + sale + "/checkout", {{"delivery", "now"}});
  w.call("GET", "/api/v1/stock/?store_id=" + store + "&since=" + version);
  step("payment, checkout and its stock");
  f.peak_mb = process_mb(server.pid(), "VmHWM");
  f.rest_mb = process_mb(server.pid());
  return f;
}

// Reader page-cache sizes to weigh, in KiB (CACHES=1024,16384).
std::vector<int> cache_sizes() {
  std::vector<int> sizes;
  const char* v = std::getenv("CACHES");
  std::string text = v && *v ? v : "1024,4096,16384";
  for (std::size_t at = 0; at < text.size();) {
    const auto comma = text.find(',', at);
    sizes.push_back(std::stoi(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at)));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return sizes;
}

}  // namespace

int main() {
  const auto year = zelko::bench::YearOptions::from_env();
  const int days = year.days;
  const int per_day = year.per_day;
  try {
    zelko::crypto::init();
    // Popularity as the year grows: before the first sale, each month and once past 10,000 sales.
    std::vector<std::pair<int, double>> popularity_at;
    const auto homes = zelko::bench::year_of_sales(year, [&](ServerProcess& s, const std::string& token,
                                                             const std::string& store, int done) {
      if (done == 0 || done % 30 == 0 || done == days || (done * per_day >= 10'000 && (done - 1) * per_day < 10'000))
        popularity_at.push_back({done * per_day, popularity_ms(s, token, store)});
    });
    zelko::test::TempDir work;
    std::vector<Figure> figures;
    std::unique_ptr<ServerProcess> server;
    const auto note = [&](const std::string& what, double secs = 0) {
      figures.push_back({what, process_mb(server->pid()), secs});
      std::fprintf(stderr, "%s : %.1f MB\n", what.c_str(), figures.back().rss_mb);
    };

    // The register's opening on the same catalogue with no sales, on a fresh server.
    ServerProcess::Options options;
    options.home = zelko::bench::copy_home(homes.catalogue, work);
    server = std::make_unique<ServerProcess>(options);
    std::string token = zelko::bench::sign_in(*server);
    Till office(*server, token, "");
    office.store = office.get("/api/v1/stores")[0]["id"].get<std::string>();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    note("fresh server on the catalogue alone, at rest");
    std::vector<double> open_empty;
    for (int i = 0; i < 5; ++i) open_empty.push_back(register_open_ms(*server, token, office.store));
    if (popularity_at.empty()) popularity_at.push_back({0, popularity_ms(*server, token, office.store)});
    server->stop();
    // One session a day, in order: today's is the last.
    const std::string last_session = std::to_string(days);

    const auto db_mb = static_cast<double>(std::filesystem::file_size(homes.year / "data" / "zelko.db")) / 1e6;
    options.home = zelko::bench::copy_home(homes.year, work);

    // ---- a fresh server on the year ---------------------------------------------------------------
    server = std::make_unique<ServerProcess>(options);
    token = zelko::bench::sign_in(*server);
    office = Till(*server, token, office.store);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    note("fresh server on the year, at rest");

    // A register session on the year; then the opening alone again.
    const auto session = register_session(*server, token, office.store);
    note("after a register session (open, 20 lines, checkout)");
    std::vector<double> open_year;
    for (int i = 0; i < 5; ++i) open_year.push_back(register_open_ms(*server, token, office.store));
    popularity_at.push_back({days * per_day + 1, popularity_ms(*server, token, office.store)});
    {
      const auto z = office.get("/api/v1/pos/cash-sessions/" + session.cash_session + "/zreport");
      office.post("/api/v1/pos/cash-sessions/" + session.cash_session + "/close",
                  {{"counted_cash", z["expected_cash"]}});
    }
    const double session_peak = session.peak_mb;
    const double bytes_per_line = session.bytes_per_line;

    auto timed = [&](const std::string& what, auto call) {
      const auto start = std::chrono::steady_clock::now();
      call();
      note(what, seconds_since(start));
    };
    timed("Z report of today's session (" + std::to_string(per_day) + " sales), 20 times", [&] {
      for (int i = 0; i < 20; ++i) office.get("/api/v1/pos/cash-sessions/" + last_session + "/zreport");
    });
    timed("history: the last 200 sales, and paid ones", [&] {
      office.get("/api/v1/pos/sales?limit=200");
      office.get("/api/v1/pos/sales?limit=200&status=paid");
    });
    timed("history: one day six months ago, and the whole year (200 each)", [&] {
      const auto mid = day_text(days / 2);
      office.get("/api/v1/pos/sales?limit=200&date_from=" + mid + "&date_to=" + mid);
      office.get("/api/v1/pos/sales?limit=200&date_from=" + day_text(days) + "&date_to=" + day_text(0));
    });
    timed("history: every day of the year, 200 each", [&] {
      for (int d = 0; d < days; ++d) {
        const auto day = day_text(d);
        office.get("/api/v1/pos/sales?limit=200&date_from=" + day + "&date_to=" + day);
      }
    });
    timed("register opens: products, stock, popularity", [&] {
      office.get("/api/v1/catalogue/products?product_type=finished_good");
      office.get("/api/v1/stock/?store_id=" + office.store);
      office.get("/api/v1/catalogue/products/popularity?store_id=" + office.store);
    });
    timed("16 connections, 3 s of history and Z reports", [&] {
      std::vector<std::thread> threads;
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
      for (int t = 0; t < 16; ++t)
        threads.emplace_back([&, t] {
          Till reader(*server, token, office.store);
          for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
            const auto day = day_text((t * 23 + i * 7) % days);
            reader.get("/api/v1/pos/sales?limit=200&date_from=" + day + "&date_to=" + day);
            reader.get("/api/v1/pos/cash-sessions/" + last_session + "/zreport");
          }
        });
      for (auto& th : threads) th.join();
    });
    // The server hands freed memory back once it has been quiet for half a second.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    note("at rest again, 1 s later");
    std::this_thread::sleep_for(std::chrono::seconds(4));
    note("at rest again, 5 s later");
    const double reading_peak = process_mb(server->pid(), "VmHWM");
    server->stop();

    // The same session on fresh servers whose readers keep page caches of each size, on copies of
    // the same year, one after the other.
    std::vector<std::pair<int, SessionFigures>> by_cache;
    for (int kib : cache_sizes()) {
      zelko::test::TempDir scratch;
      ServerProcess::Options o;
      o.home = zelko::bench::copy_home(homes.year, scratch);
      o.env = {{"ZELKO_READER_CACHE_KIB", std::to_string(kib)}};
      ServerProcess s(o);
      const auto t = zelko::bench::sign_in(s);
      std::this_thread::sleep_for(std::chrono::seconds(1));
      by_cache.push_back({kib, register_session(s, t, office.store)});
      s.stop();
    }

    double load[3] = {0, 0, 0};
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
      if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) load[0] = load[1] = load[2] = 0;
      std::fclose(f);
    }
    if (homes.made)
      std::printf("%d days × %d sales (%d lines each) by %d tills: %.0f s, %.0f sales/s; database %.0f MB\n", days,
                  per_day, year.lines, year.tills, homes.seconds, days * per_day / homes.seconds, db_mb);
    else
      std::printf("%d days × %d sales (%d lines each), the year of YEAR_HOME; database %.0f MB\n", days, per_day,
                  year.lines, db_mb);
    std::printf("load average at the end: %.1f %.1f %.1f (%u cores)\n\n", load[0], load[1], load[2],
                std::thread::hardware_concurrency());
    std::printf("| server | resident (VmRSS) | time |\n|---|---|---|\n");
    for (const auto& f : figures)
      std::printf("| %s | %.1f MB | %s |\n", f.what.c_str(), f.rss_mb,
                  f.seconds > 0 ? (std::to_string(static_cast<int>(f.seconds * 1000)) + " ms").c_str() : "");
    if (homes.made) std::printf("| peak while writing the year (VmHWM) | %.1f MB | |\n", homes.writing_peak_mb);
    std::printf("| peak of the fresh server (VmHWM) | %.1f MB | |\n", reading_peak);
    std::printf(
        "\nregister session on the year: peak (VmHWM, from the end of the sign-in) %.1f MB; %.0f bytes over the wire per added line"
        " (the line and the stock that moved)\n",
        session_peak, bytes_per_line);
    std::printf("peak (VmHWM) of the sign-in before it: %.1f MB; the session's peak, step by step:",
                session.sign_in_peak_mb);
    for (const auto& [what, mb] : session.peak_after) std::printf(" %s %.1f MB;", what.c_str(), mb);
    std::printf(
        "\n\n| readers' page cache | session peak (VmHWM) | resident after | opening | add a line p50 / p99 | stock since p50 / p99 |\n"
        "|---|---|---|---|---|---|\n");
    for (const auto& [kib, f] : by_cache)
      std::printf("| %d KiB | %.1f MB | %.1f MB | %.0f ms | %.2f / %.2f ms | %.2f / %.2f ms |\n", kib, f.peak_mb,
                  f.rest_mb, f.open_ms, f.line_ms.p50, f.line_ms.p99, f.since_ms.p50, f.since_ms.p99);
    for (const auto& [kib, f] : by_cache) {
      std::printf("%d KiB, peak after:", kib);
      for (const auto& [what, mb] : f.peak_after) std::printf(" %s %.1f MB;", what.c_str(), mb);
      std::printf("\n");
    }
    const double empty = median_ms(open_empty), after = median_ms(open_year);
    std::printf(
        "register opening (products, stock, popularity), median of 5: no sales %.0f ms, after the year %.0f ms"
        " (%.2f×)\n",
        empty, after, empty > 0 ? after / empty : 0);
    std::printf("\n| sales made | popularity, median of 21 | × the first |\n|---|---|---|\n");
    for (const auto& [n, ms] : popularity_at)
      std::printf("| %d | %.2f ms | %.2f |\n", n, ms,
                  popularity_at.front().second > 0 ? ms / popularity_at.front().second : 0);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zelko_year_memory : %s\n", e.what());
    return 1;
  }
  return 0;
}
