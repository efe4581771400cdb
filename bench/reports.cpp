// The dashboard, the 30 days' trends and the year's sales file on a year of sales
// (`bench::year_of_sales`: DAYS × SALES_PER_DAY, 365 × 300 by default), each beside a floor measured in
// the same run on the same file:
// - GET /dashboard/summary and GET /reports/trends for the 30 days ending today, RUNS calls each (200),
//   in turns with the floor of their window: its sales rows read straight from the database file with
//   one query, on a connection of the bench's own; and the summary again right after a write to the
//   file (a revision bumped by the bench's connection), which the server must read afresh;
// - GET /reports/sales.csv over the whole year, CSV_RUNS times (5), in turns with its floor: the same
//   rows (sales, their store and customer) read with one query and written as CSV in memory with the
//   server's own writer; and the server's resident memory while it sends the file, sampled every 2 ms.
// The year's sales leave a level only where a variant was sold: the bench's copy gets a threshold of 5
// to 20 on a level of every variant of the catalogue (50,000), one in 25 at or below it (0 to 4 left),
// so that the dashboard's stock card has a shop's worth of levels to look through.
// Run: build/bench/zelko_reports     (YEAR_HOME=dir keeps the year for the next runs)
#include "app.hpp"
#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "customers/rules.hpp"
#include "db/database.hpp"
#include "pos/kinds.hpp"
#include "reports/rules.hpp"
#include "support.hpp"
#include "support/server_process.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using zelko::bench::process_mb;
using zelko::test::ServerProcess;
using Clock = std::chrono::steady_clock;

int setting(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Spread {
  double p50 = 0, p99 = 0, mean = 0;
};

Spread spread(std::vector<double> v) {
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  double sum = 0;
  for (double x : v) sum += x;
  const auto at = [&](double q) { return v[std::min(v.size() - 1, static_cast<std::size_t>(q * v.size()))]; };
  return {at(0.5), at(0.99), sum / static_cast<double>(v.size())};
}

// The window's sales rows as a report reads them, one query, every column read.
std::int64_t read_window(zelko::db::Connection& db, const std::string& lower, const std::string& upper) {
  zelko::db::Statement q(
      db,
      "SELECT id, store_id, channel, status, customer_id, total_amount, vat_amount, paid_at FROM sales"
      " WHERE paid_at >= ? AND paid_at < ?");
  q.bind_all(lower, upper);
  std::int64_t seen = 0;
  while (q.step()) {
    seen += q.get_int("id") + q.get_int("store_id") + q.get_int("total_amount") + q.get_int("vat_amount");
    seen += static_cast<std::int64_t>(q.get_text("channel").size() + q.get_text("status").size() +
                                      q.get_text("paid_at").size());
    if (!q.is_null("customer_id")) seen += q.get_int("customer_id");
  }
  return seen;
}

// The year's sales written as CSV in memory: what the file holds, without what the server works out
// of each customer's account.
std::size_t csv_in_memory(zelko::db::Connection& db) {
  std::string out;
  zelko::reports::CsvWriter csv(
      [&](std::string_view piece) {
        out.append(piece);
        return true;
      },
      "date;numero;client;magasin;canal;total;remise;tva;paye;reste_du;statut");
  zelko::db::Statement q(db,
                         "SELECT s.paid_at, COALESCE(s.invoice_number, s.receipt_number) AS number,"
                         " c.full_name AS customer, st.name AS store, s.channel, s.status, s.total_amount,"
                         " s.discount_amount, s.vat_amount FROM sales s JOIN stores st ON st.id = s.store_id"
                         " LEFT JOIN customers c ON c.id = s.customer_id"
                         " WHERE s.paid_at >= '' AND +s.status IN (?, ?) ORDER BY s.paid_at, s.id");
  q.bind_all(zelko::pos::code(zelko::pos::SaleStatus::Paid), zelko::pos::code(zelko::pos::SaleStatus::Refunded));
  while (q.step()) {
    const auto total = q.get_money("total_amount");
    csv.row({q.get_text("paid_at").substr(0, 10), q.get_optional_text("number").value_or(""),
             q.get_optional_text("customer").value_or(""), q.get_text("store"), q.get_text("channel"), total,
             q.get_money("discount_amount"), q.get_money("vat_amount"), total, zelko::Money(), q.get_text("status")});
  }
  csv.finish();
  return out.size();
}

}  // namespace

int main() {
  const auto year = zelko::bench::YearOptions::from_env();
  const int runs = setting("RUNS", 200);
  const int csv_runs = setting("CSV_RUNS", 5);
  try {
    zelko::crypto::init();
    const auto homes = zelko::bench::year_of_sales(year);
    zelko::test::TempDir work;
    const auto home = zelko::bench::copy_home(homes.year, work);
    zelko::Settings settings;
    settings.data_dir = home / "data";
    settings.config_dir = home / "config" / "com.zelko.caisse";
    auto floor_db = zelko::open_connection(settings);
    floor_db->exec(
        "INSERT INTO stock_levels (store_id, variant_id, quantity, threshold)"
        " SELECT (SELECT MIN(id) FROM stores), v.id, CASE WHEN v.id % 25 = 0 THEN v.id / 25 % 5 * 1000 ELSE 40000 END,"
        " (v.id % 4 + 1) * 5000 FROM variants v WHERE true"
        " ON CONFLICT (store_id, variant_id) DO UPDATE SET threshold = excluded.threshold");

    ServerProcess::Options options;
    options.home = home;
    ServerProcess server(options);
    const auto token = zelko::bench::sign_in(server);
    auto c = server.client();
    c->set_keep_alive(true);
    c->set_tcp_nodelay(true);
    c->set_read_timeout(600, 0);
    const httplib::Headers h{{"Authorization", "Bearer " + token}};
    const auto get = [&](const std::string& path) {
      auto r = c->Get(path.c_str(), h);
      if (!r || r->status != 200)
        throw std::runtime_error(path + " : " + (r ? r->body : std::string("pas de réponse")));
      return r->body.size();
    };

    const std::string today = zelko::iso_utc(std::time(nullptr)).substr(0, 10);
    const std::string from = zelko::customers::add_days(today, -29);
    const std::string tomorrow = zelko::customers::add_days(today, 1);
    const std::string trends = "/api/v1/reports/trends?from=" + from + "&to=" + today;
    const auto day_rows = read_window(*floor_db, today, tomorrow);
    get("/api/v1/dashboard/summary");
    get(trends);

    std::vector<double> floor_day, summary, summary_written, floor_window, window;
    for (int i = 0; i < runs; ++i) {
      auto t = Clock::now();
      if (read_window(*floor_db, today, tomorrow) != day_rows) throw std::runtime_error("lecture instable");
      floor_day.push_back(ms_since(t));
      t = Clock::now();
      get("/api/v1/dashboard/summary");
      summary.push_back(ms_since(t));
      floor_db->exec("UPDATE customers_revision SET revision = revision + 1");
      t = Clock::now();
      get("/api/v1/dashboard/summary");
      summary_written.push_back(ms_since(t));
      t = Clock::now();
      read_window(*floor_db, from, tomorrow);
      floor_window.push_back(ms_since(t));
      t = Clock::now();
      get(trends);
      window.push_back(ms_since(t));
    }

    // The year's file, in turns with its floor; the server's memory sampled while it sends it.
    std::vector<double> floor_csv, server_csv, grown;
    std::size_t floor_bytes = 0, server_bytes = 0;
    for (int i = 0; i < csv_runs; ++i) {
      auto t = Clock::now();
      floor_bytes = csv_in_memory(*floor_db);
      floor_csv.push_back(ms_since(t));

      std::this_thread::sleep_for(std::chrono::seconds(1));  // the server hands its free memory back when quiet
      const double before = process_mb(server.pid());
      std::atomic<bool> sending{true};
      double peak = before;
      std::thread sampler([&] {
        while (sending) {
          peak = std::max(peak, process_mb(server.pid()));
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
      });
      server_bytes = 0;
      t = Clock::now();
      auto r = c->Get("/api/v1/reports/sales.csv", h, [&](const char*, std::size_t n) {
        server_bytes += n;
        return true;
      });
      server_csv.push_back(ms_since(t));
      sending = false;
      sampler.join();
      if (!r || r->status != 200) throw std::runtime_error("sales.csv : pas de fichier");
      grown.push_back(peak - before);
    }

    double load[3] = {0, 0, 0};
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
      if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) load[0] = load[1] = load[2] = 0;
      std::fclose(f);
    }
    std::printf("%d days × %d sales (%s); load average at the end %.1f %.1f %.1f (%u cores)\n\n", year.days,
                year.per_day, homes.made ? "made by this run" : "the year of YEAR_HOME", load[0], load[1], load[2],
                std::thread::hardware_concurrency());
    const auto fd = spread(floor_day), sm = spread(summary), sw = spread(summary_written), fw = spread(floor_window),
               tr = spread(window);
    std::printf("| call | runs | p50 | p99 | p99 / floor |\n|---|---|---|---|---|\n");
    std::printf("| floor: today's sales rows, one query | %d | %.2f ms | %.2f ms | 1 |\n", runs, fd.p50, fd.p99);
    std::printf("| GET /dashboard/summary | %d | %.2f ms | %.2f ms | %.2f× |\n", runs, sm.p50, sm.p99, sm.p99 / fd.p99);
    std::printf("| GET /dashboard/summary after a write | %d | %.2f ms | %.2f ms | %.2f× |\n", runs, sw.p50, sw.p99,
                sw.p99 / fd.p99);
    std::printf("| floor: the 30 days' sales rows, one query | %d | %.2f ms | %.2f ms | 1 |\n", runs, fw.p50, fw.p99);
    std::printf("| GET /reports/trends, 30 days | %d | %.2f ms | %.2f ms | %.2f× |\n", runs, tr.p50, tr.p99,
                tr.p99 / fw.p99);
    const auto fc = spread(floor_csv), sc = spread(server_csv);
    const auto most = *std::max_element(grown.begin(), grown.end());
    std::printf("\n| the year's sales file | runs | mean | max | bytes | mean / floor |\n|---|---|---|---|---|---|\n");
    std::printf("| floor: the rows read and written as CSV in memory | %d | %.0f ms | %.0f ms | %zu | 1 |\n", csv_runs,
                fc.mean, *std::max_element(floor_csv.begin(), floor_csv.end()), floor_bytes);
    std::printf("| GET /reports/sales.csv | %d | %.0f ms | %.0f ms | %zu | %.2f× |\n", csv_runs, sc.mean,
                *std::max_element(server_csv.begin(), server_csv.end()), server_bytes, sc.mean / fc.mean);
    std::printf(
        "\nserver's resident memory while sending the file: grew by %.1f MB at most (VmRSS sampled every 2 ms)\n",
        most);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zelko_reports : %s\n", e.what());
    return 1;
  }
  return 0;
}
