// The stock of the bulk catalogue (50 000 variants) in two stores, every level made by stock::move,
// then a year of sales movements (YEAR_SALES, 150 000) also written by stock::move, dated day by day
// over the last 365 days. With the server started on that database, RUNS rounds (30) each time, in
// turn:
//   - GET /stock/ and GET /stock/?store_id beside their floor: the same rows read straight from the
//     file by a connection of this program and written as JSON records;
//   - the journal (the 500 latest) and one variant's history beside the same kind of floor;
//   - the forecast beside one GROUP BY over the same 30 days of sales movements;
//   - a restock's POST beside a store's creation (a one-row write) on the same server, WRITES (20)
//     pairs a round, so that their p99 is not one round's slowest call, the store first in every
//     other round.
// Prints p50, p99 and the p99 ratios, then the server's resident memory 2 s and 15 s after a last
// read (the reader kept warm for a client's next request, then none).
// Run: build/bench/zelko_stock_ledger        (YEAR_SALES=30000 RUNS=10 for a shorter run)
#include "app.hpp"
#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "db/database.hpp"
#include "stock/records.hpp"
#include "support.hpp"
#include "support/server_process.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;
using zelko::bench::figures;
using zelko::bench::ms_since;
using zelko::bench::setting;
using zelko::bench::settings_of;
using zelko::test::ServerProcess;
namespace stock = zelko::stock;

const char* kPhone = "+224620000001";
const char* kPassword = "mot-de-passe-bench";
constexpr std::int64_t kVariants = zelko::bench::kProducts * zelko::bench::kVariantsPerProduct;

std::string day_at(std::int64_t now, int days_back, int second) {
  return zelko::iso_utc(now - static_cast<std::int64_t>(days_back) * 86'400 + second % 80'000);
}

// The floor of the levels: the rows as stored, with their product and variant, as JSON records.
std::string levels_floor(zelko::db::Connection& db, std::optional<std::int64_t> store) {
  zelko::db::Statement q(db,
                         "SELECT l.id, l.store_id, l.variant_id, p.name AS product, v.name AS variant, v.sku,"
                         " l.quantity, p.base_unit, l.threshold, v.cost_price FROM stock_levels l"
                         " JOIN variants v ON v.id = l.variant_id JOIN products p ON p.id = v.product_id"
                         " WHERE (?1 IS NULL OR l.store_id = ?1) ORDER BY l.store_id, p.name COLLATE NOCASE, v.id");
  q.bind(1, store);
  json out = json::array();
  while (q.step()) {
    const auto quantity = q.get_quantity("quantity");
    out.push_back({{"id", std::to_string(q.get_int("id"))},
                   {"store_id", std::to_string(q.get_int("store_id"))},
                   {"variant_id", std::to_string(q.get_int("variant_id"))},
                   {"product", q.get_text("product")},
                   {"variant", q.get_text("variant")},
                   {"sku", q.get_optional_text("sku").value_or("")},
                   {"quantity", quantity.to_string()},
                   {"unit", q.get_text("base_unit")},
                   {"reserved", "0"},
                   {"threshold", q.get_quantity("threshold").to_string()},
                   {"stock_value", q.get_money("cost_price").to_string()},
                   {"needs_reorder", quantity <= q.get_quantity("threshold")}});
  }
  return out.dump();
}

// The floor of the journal: the latest movements with their product and variant, as JSON records.
std::string movements_floor(zelko::db::Connection& db, std::optional<std::int64_t> variant) {
  zelko::db::Statement q(db,
                         "SELECT m.id, m.created_at, p.name AS product, v.name AS variant, v.sku, m.store_id,"
                         " m.variant_id, m.kind, m.quantity, m.quantity_after, m.note, m.reason, m.transfer_ref"
                         " FROM stock_movements m JOIN variants v ON v.id = m.variant_id"
                         " JOIN products p ON p.id = v.product_id WHERE (?1 IS NULL OR m.variant_id = ?1)"
                         " ORDER BY m.id DESC LIMIT 500");
  q.bind(1, variant);
  json out = json::array();
  auto text = [&](const char* c) { return q.is_null(c) ? json(nullptr) : json(q.get_text(c)); };
  while (q.step())
    out.push_back({{"id", std::to_string(q.get_int("id"))},
                   {"created_at", q.get_text("created_at")},
                   {"product", q.get_text("product")},
                   {"variant", q.get_text("variant")},
                   {"sku", text("sku")},
                   {"store_id", std::to_string(q.get_int("store_id"))},
                   {"variant_id", std::to_string(q.get_int("variant_id"))},
                   {"movement_type", q.get_text("kind")},
                   {"quantity", q.get_quantity("quantity").to_string()},
                   {"quantity_after", q.get_quantity("quantity_after").to_string()},
                   {"note", text("note")},
                   {"reason", text("reason")},
                   {"transfer_ref", text("transfer_ref")}});
  return out.dump();
}

// The forecast's floor: one GROUP BY over the same 30 days of sales movements.
std::size_t sales_floor(zelko::db::Connection& db, const std::string& since) {
  zelko::db::Statement q(db,
                         "SELECT store_id, variant_id, -SUM(quantity) AS sold FROM stock_movements"
                         " WHERE kind IN ('sale', 'return') AND created_at >= ? GROUP BY store_id, variant_id");
  q.bind(1, since);
  std::size_t rows = 0;
  while (q.step()) ++rows;
  return rows;
}

}  // namespace

int main() {
  const int year_sales = setting("YEAR_SALES", 150'000);
  const int runs = setting("RUNS", 30);
  const int writes = setting("WRITES", 20);
  try {
    zelko::crypto::init();
    zelko::test::TempDir home;
    const auto env = zelko::test::server_env(home.path());
    auto run =
        zelko::test::run_server_command({"provision", "--admin-phone", kPhone, "--tenant", "Banc d'essai", "--store",
                                         "Magasin Centre", "--store", "Dépôt Matoto", "--password-stdin"},
                                        env, std::string(kPassword) + "\n");
    if (run.exit_code != 0) throw std::runtime_error(run.output);
    zelko::bench::seed_catalogue(home.path());

    // The levels and a year of sales, before the server starts, all through the one ledger function.
    const auto now = zelko::now_seconds();
    {
      const auto made = std::chrono::steady_clock::now();
      auto db = zelko::open_connection(settings_of(home.path()));
      db->exec("BEGIN IMMEDIATE");
      for (std::int64_t store = 1; store <= 2; ++store)
        for (std::int64_t v = 1; v <= kVariants; ++v) {
          stock::Movement m;
          m.store_id = store;
          m.variant_id = v;
          m.kind = stock::MovementKind::Opening;
          m.quantity = zelko::Quantity::from_units(40 + v % 97);
          m.created_at = day_at(now, 366, static_cast<int>(v));
          if (!stock::move(*db, m)) throw std::runtime_error("mouvement refusé");
        }
      // Older first, as they happen: each movement's level after it is the running sum.
      for (int i = 0; i < year_sales; ++i) {
        stock::Movement m;
        m.store_id = 1 + i % 2;
        m.variant_id = 1 + (static_cast<std::int64_t>(i) * 7919) % kVariants;
        m.kind = stock::MovementKind::Sale;
        m.quantity = zelko::Quantity::from_units(-(1 + i % 3));
        m.reference = std::to_string(i);
        m.created_at = day_at(now, 365 - static_cast<int>(static_cast<std::int64_t>(i) * 365 / year_sales), i);
        if (!stock::move(*db, m)) throw std::runtime_error("mouvement refusé");
      }
      db->exec("COMMIT");
      std::printf("%lld levels and %d sales movements written in %.1f s\n", static_cast<long long>(2 * kVariants),
                  year_sales, ms_since(made) / 1000);
    }

    ServerProcess::Options options;
    options.home = home.path();
    ServerProcess server(options);
    auto c = server.client();
    auto login =
        c->Post("/api/v1/auth/login", json{{"phone", kPhone}, {"password", kPassword}}.dump(), "application/json");
    if (!login || login->status != 200) throw std::runtime_error("connexion impossible");
    const std::string token = json::parse(login->body)["access_token"];
    const httplib::Headers auth = {{"Authorization", "Bearer " + token}};
    auto db = zelko::open_connection(settings_of(home.path()));
    const std::string since = zelko::iso_utc(now - 30 * 86'400);
    const std::int64_t busy_variant = 1 + (7919LL * 12) % kVariants;

    auto get = [&](const std::string& path) {
      const auto bytes = zelko::bench::wire_get(server.port(), path, token);
      if (bytes == 0) throw std::runtime_error("GET " + path + " vide");
      return bytes;
    };
    struct Pair {
      const char* name;
      std::function<void()> call, floor;
      int reps;
      std::vector<double> call_ms, floor_ms;
    };
    std::vector<Pair> pairs;
    const auto add = [&](const char* name, std::function<void()> call, std::function<void()> floor, int reps = 1) {
      pairs.push_back({name, std::move(call), std::move(floor), reps, {}, {}});
    };
    add(
        "GET /stock/ (100 000 rows)", [&] { get("/api/v1/stock/"); }, [&] { levels_floor(*db, std::nullopt); });
    add(
        "GET /stock/?store_id (50 000 rows)", [&] { get("/api/v1/stock/?store_id=1"); }, [&] { levels_floor(*db, 1); });
    add(
        "GET /stock/movements (500 latest)", [&] { get("/api/v1/stock/movements"); },
        [&] { movements_floor(*db, std::nullopt); });
    add(
        "a variant's history", [&] { get("/api/v1/stock/movements?variant_id=" + std::to_string(busy_variant)); },
        [&] { movements_floor(*db, busy_variant); });
    add(
        "GET /suppliers/forecast", [&] { get("/api/v1/suppliers/forecast"); }, [&] { sales_floor(*db, since); });
    int store_n = 0;
    add(
        "POST /stock/restock vs POST /stores",
        [&] {
          auto r = c->Post("/api/v1/stock/restock", auth,
                           json{{"store_id", "1"}, {"variant_id", "7"}, {"quantity", 1}, {"unit_cost", "1200"}}.dump(),
                           "application/json");
          if (!r || r->status != 201) throw std::runtime_error("réappro refusé");
        },
        [&] {
          auto r = c->Post("/api/v1/stores", auth, json{{"name", "Banc " + std::to_string(++store_n)}}.dump(),
                           "application/json");
          if (!r || r->status != 201) throw std::runtime_error("magasin refusé");
        },
        writes);

    // One warming round, then the rounds, each pair in turn so that the load weighs on both alike.
    for (int i = 0; i < runs + 1; ++i)
      for (auto& p : pairs)
        for (int r = 0; r < p.reps; ++r) {
          const auto timed = [](const std::function<void()>& f) {
            const auto start = std::chrono::steady_clock::now();
            f();
            return ms_since(start);
          };
          // The first write after the round's reads is its round's slowest, whichever it is: the
          // writes' order alternates from round to round so that it falls on each side alike.
          const bool floor_first = p.reps > 1 && i % 2 == 1;
          double call = 0, floor = 0;
          if (floor_first) {
            floor = timed(p.floor);
            call = timed(p.call);
          } else {
            call = timed(p.call);
            floor = timed(p.floor);
          }
          if (i == 0) continue;
          p.call_ms.push_back(call);
          p.floor_ms.push_back(floor);
        }

    std::printf("\n%-40s %10s %10s %12s %12s %10s\n", "", "p50 ms", "p99 ms", "floor p50", "floor p99", "p99 ratio");
    for (const auto& p : pairs) {
      const auto a = figures(p.call_ms), f = figures(p.floor_ms);
      std::printf("%-40s %10.2f %10.2f %12.2f %12.2f %10.2f\n", p.name, a.p50, a.p99, f.p50, f.p99, a.p99 / f.p99);
    }

    // What the page cache kept for a client's next request costs at rest: the server's resident
    // memory after a read of the journal, once quiet (the kept reader's cache), then once at rest.
    get("/api/v1/stock/");
    get("/api/v1/stock/movements");
    for (const int seconds : {2, 15}) {
      std::this_thread::sleep_for(std::chrono::seconds(seconds == 2 ? 2 : 13));
      std::printf("server resident %2d s after its last request: %.1f MB\n", seconds,
                  zelko::bench::process_mb(server.pid()));
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "banc interrompu : %s\n", e.what());
    return 1;
  }
}
