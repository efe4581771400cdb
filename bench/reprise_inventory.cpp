// An opening inventory of LINES (5 000) lines in one POST /reprise/inventory, on the bulk catalogue,
// beside its floor: the same levels and `opening` movements written by this program straight into the
// database with stock::move in one transaction (in the other store, so that both write alike). RUNS
// rounds (10), each setting other quantities, after one warming round. Prints p50, p99 and the p99 ratio.
// Run: build/bench/zelko_reprise_inventory        (RUNS=5 for a shorter run)
#include "app.hpp"
#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "db/database.hpp"
#include "stock/records.hpp"
#include "support.hpp"
#include "support/server_process.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using zelko::bench::figures;
using zelko::bench::ms_since;
using zelko::bench::setting;
using zelko::bench::settings_of;
using zelko::test::ServerProcess;
namespace stock = zelko::stock;

using zelko::bench::kPassword;
using zelko::bench::kPhone;

// Gives both sides of the bench the same target for a variant, from 0 to 199 units. Each round
// shifts it by 13 modulo 200, so consecutive rounds never ask for the same level: variant 1 goes
// from 1 to 14, variant 190 from 190 to 3 (203 % 200).
zelko::Quantity level_in(int round, int v) { return zelko::Quantity::from_units((round * 13 + v) % 200); }

}  // namespace

int main() {
  const int lines = setting("LINES", 5'000);
  const int runs = setting("RUNS", 10);
  try {
    zelko::crypto::init();
    // Declared before the server and the connection, so it is destroyed after both, on an
    // exception too.
    zelko::test::TempDir home;
    const auto env = zelko::test::server_env(home.path());
    // Two stores are needed: the HTTP call fills store 1 and the direct writes fill store 2, so
    // neither changes the levels the other starts from.
    auto run =
        zelko::test::run_server_command({"provision", "--admin-phone", kPhone, "--tenant", "Banc d'essai", "--store",
                                         "Magasin Centre", "--store", "Dépôt Matoto", "--password-stdin"},
                                        env, std::string(kPassword) + "\n");
    if (run.exit_code != 0) throw std::runtime_error(run.output);
    zelko::bench::seed_catalogue(home.path());

    ServerProcess::Options options;
    options.home = home.path();
    ServerProcess server(options);
    auto c = server.client();
    c->set_read_timeout(600);
    auto login =
        c->Post("/api/v1/auth/login", json{{"phone", kPhone}, {"password", kPassword}}.dump(), "application/json");
    if (!login || login->status != 200) throw std::runtime_error("connexion impossible");
    const std::string token = json::parse(login->body)["access_token"];
    const httplib::Headers auth = {{"Authorization", "Bearer " + token}};
    // A second connection to the database that the running server uses, for the floor's direct
    // writes.
    auto db = zelko::open_connection(settings_of(home.path()));

    std::vector<double> call_ms, floor_ms;
    // One round more than RUNS, because round 0 is run in full but not counted.
    for (int round = 0; round < runs + 1; ++round) {
      json body = {{"store_id", "1"}, {"lines", json::array()}};
      for (int v = 1; v <= lines; ++v)
        body["lines"].push_back({{"variant_id", std::to_string(v)}, {"quantity", level_in(round, v).to_string()}});
      // Serialised before the clock starts, so building the JSON is not charged to the call.
      const auto text = body.dump();
      auto start = std::chrono::steady_clock::now();
      auto r = c->Post("/api/v1/reprise/inventory", auth, text, "application/json");
      if (!r || r->status != 200) throw std::runtime_error("inventaire refusé : " + (r ? r->body : std::string()));
      const double call = ms_since(start);

      start = std::chrono::steady_clock::now();
      // IMMEDIATE takes the write lock at once, so no other writer can change a level between its
      // reading and its movement.
      db->exec("BEGIN IMMEDIATE");
      const auto now = zelko::iso_utc(zelko::now_seconds());
      for (int v = 1; v <= lines; ++v) {
        // A movement carries the change, not the level: with 1 unit in stock and a target of 14 it
        // is 13, and from 190 to 3 it is -187.
        const auto difference = level_in(round, v).minus(stock::level_of(*db, 2, v));
        stock::Movement m;
        m.store_id = 2;
        m.variant_id = v;
        m.kind = stock::MovementKind::Opening;
        m.quantity = difference.value();
        m.unit_cost = stock::cost_price_of(*db, v).cents();
        m.created_at = now;
        // Throwing here skips the COMMIT, so no partial round is kept.
        if (!stock::move(*db, m)) throw std::runtime_error("mouvement refusé");
      }
      // Inside the timing, as the floor must include the cost of making the writes durable.
      db->exec("COMMIT");
      const double floor = ms_since(start);
      if (round == 0) continue;
      call_ms.push_back(call);
      floor_ms.push_back(floor);
    }
    const auto a = figures(call_ms), f = figures(floor_ms);
    std::printf("\n%-40s %10s %10s %12s %12s %10s\n", "", "p50 ms", "p99 ms", "floor p50", "floor p99", "p99 ratio");
    // The last column divides one p99 by the other; it is not the p99 of per-round ratios. 2.00
    // means the call's p99 is twice the floor's.
    std::printf("%-40s %10.2f %10.2f %12.2f %12.2f %10.2f\n",
                ("POST /reprise/inventory (" + std::to_string(lines) + " lines)").c_str(), a.p50, a.p99, f.p50, f.p99,
                a.p99 / f.p99);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "banc interrompu : %s\n", e.what());
    return 1;
  }
}
