// Production against the real server. Before it starts, in one transaction through production's and
// stock's own functions: a recipe of 40 components, a chain of 10 steps, ORDERS (2 000) completed
// orders of 20 products, and SALES (50 000) sale movements of them (one in five on a delivery note). Then ROUNDS (200)
// rounds, each in turn: the trivial endpoint, the plan of the 10-step chain, the completion of an
// order of the 40-component recipe, and the raw commit of the same 41 movements by this program on
// the same file; and LIST_ROUNDS (20) of the consolidated view beside its floor (the same rows read
// and summed by this program, written as JSON). Prints p50, p99 and the ratios.
// Run: build/bench/zelko_production        (ORDERS=500 SALES=10000 ROUNDS=50 for a shorter run)
#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/json.hpp"
#include "db/database.hpp"
#include "production/records.hpp"
#include "production/service.hpp"
#include "stock/records.hpp"
#include "support.hpp"

#include <cstdio>
#include <map>
#include <stdexcept>

namespace {

using nlohmann::json;
using zelko::Quantity;
namespace bench = zelko::bench;
namespace production = zelko::production;
namespace stock = zelko::stock;

const char* kPhone = "+224620000001";
const char* kPassword = "mot-de-passe-bench";
// A completion moves kComponents components out and one product in, hence 41 movements. The
// printed labels and the name of the last step spell these numbers out, so they must be changed
// along with the constants.
constexpr int kComponents = 40, kSteps = 10, kProducts = 20;

// Inserts a product and its one variant directly in SQL, inside the caller's transaction, and
// returns the id of the variant.
std::int64_t variant(zelko::db::Connection& db, const std::string& name) {
  zelko::db::Statement(db, "INSERT INTO products (name, category, created_at) VALUES (?, 'Banc', 'now')")
      .bind_all(name)
      .run();
  // Read before the second insertion, which replaces the connection's last inserted id with that
  // of the variant.
  const auto product = db.last_insert_id();
  zelko::db::Statement(db, "INSERT INTO variants (product_id, name, display_price) VALUES (?, 'Standard', 100000)")
      .bind_all(product)
      .run();
  return db.last_insert_id();
}

// Creates a recipe that yields 10 units from 1.5 units of each component, and returns its id. When
// next is given, the recipe points to the one that follows it in a chain, which must therefore
// exist already.
std::int64_t recipe(zelko::db::Connection& db, const std::string& name, std::int64_t output,
                    const std::vector<std::int64_t>& components, std::optional<std::int64_t> next = std::nullopt) {
  production::Recipe r;
  r.name = name;
  r.output_variant_id = output;
  r.output_quantity = Quantity::from_units(10);
  for (const auto c : components) r.components.push_back({c, "", Quantity::from_milli(1500), std::nullopt});
  r.labor_cost = zelko::Money::from_units(1000);
  r.shelf_life_days = 5;
  r.next_bom_id = next;
  const auto now = zelko::iso_utc(zelko::now_seconds());
  auto id = production::create_recipe(db, r, now);
  if (!id) throw std::runtime_error(id.error().message);
  return id.value();
}

// Quantities are in thousandths and signed: -1500 takes 1.5 units out, 10'000 brings 10 in. Cost
// and reference are left for the caller to set.
stock::Movement movement(std::int64_t store, std::int64_t variant, stock::MovementKind kind, std::int64_t milli) {
  stock::Movement m;
  m.store_id = store;
  m.variant_id = variant;
  m.kind = kind;
  m.quantity = Quantity::from_milli(milli);
  m.created_at = zelko::iso_utc(zelko::now_seconds());
  return m;
}

// The floor of the consolidated view: the same rows, read and summed here, written as JSON.
std::size_t consolidated_floor(zelko::db::Connection& db) {
  // Keyed by variant, so a variant with several batches gives one row; one without a batch gives
  // none.
  std::map<std::int64_t, zelko::QuantityTotal> produced;
  {
    zelko::db::Statement q(db, "SELECT variant_id, quantity FROM production_batches");
    while (q.step()) produced[q.get_int("variant_id")].add(q.get_quantity("quantity"));
  }
  json out = json::array();
  // Both statements are prepared once and bound again for each variant, which is why each is reset
  // at the end of its turn.
  zelko::db::Statement level(db, "SELECT quantity FROM stock_levels WHERE variant_id = ?");
  // A movement without a source compares as NULL, which COALESCE turns into 0, so it counts as
  // retail.
  zelko::db::Statement sold(db,
                            "SELECT COALESCE(source_type = 'delivery_note', 0) AS delivered, quantity"
                            " FROM stock_movements WHERE variant_id = ? AND kind IN ('sale', 'return')");
  for (const auto& [v, made] : produced) {
    zelko::QuantityTotal on_hand, wholesale, retail;
    level.bind(1, v);
    while (level.step()) on_hand.add(level.get_quantity("quantity"));
    level.reset();
    // Sales are stored as negative quantities and returns as positive ones, so subtracting gives
    // the amount sold: three sales of -1000 and one return of 1000 come to 2 units.
    sold.bind(1, v);
    while (sold.step()) (sold.get_int("delivered") ? wholesale : retail).subtract(sold.get_quantity("quantity"));
    sold.reset();
    // The text of each total is parsed so that it enters the array as a JSON value and not as a
    // quoted string.
    out.push_back({{"variant_id", std::to_string(v)},
                   {"produced", json::parse(made.to_string())},
                   {"on_hand", json::parse(on_hand.to_string())},
                   {"wholesale_sold", json::parse(wholesale.to_string())},
                   {"retail_sold", json::parse(retail.to_string())}});
  }
  // Writing the text out is part of the measured work; its length is returned for the printed
  // table.
  return out.dump().size();
}

}  // namespace

int main() {
  const int orders = bench::setting("ORDERS", 2'000);
  const int sales = bench::setting("SALES", 50'000);
  const int rounds = bench::setting("ROUNDS", 200);
  const int list_rounds = bench::setting("LIST_ROUNDS", 20);
  try {
    zelko::crypto::init();
    zelko::test::TempDir home;
    bench::provision(home.path(), kPhone, kPassword);

    std::int64_t store = 0, big = 0, chain = 0;
    std::vector<std::int64_t> components;
    {
      const auto made_start = std::chrono::steady_clock::now();
      auto db = bench::open_home(home.path());
      zelko::db::Transaction tx(*db);
      zelko::db::Statement s(*db, "SELECT id FROM stores ORDER BY id LIMIT 1");
      if (!s.step()) throw std::runtime_error("aucun magasin");
      store = s.get_int("id");
      for (int i = 0; i < kComponents; ++i) {
        components.push_back(variant(*db, "Matière " + std::to_string(i)));
        // Two restocks at different unit costs, each of 1,000,000 units, leave 2,000,000 of every
        // component. The 2,000 orders below use 3,000 units of the two components they share, so
        // stock does not run short.
        for (const auto cost : {1500, 2500}) {
          auto m = movement(store, components.back(), stock::MovementKind::Restock, 1'000'000'000);
          m.unit_cost = cost * 100;
          if (!stock::move(*db, m)) throw std::runtime_error("stock refusé");
        }
      }
      big = recipe(*db, "Recette de 40", variant(*db, "Produit de 40"), components);
      // The chain, from its last step back to its first; each step uses the one before.
      std::optional<std::int64_t> next;
      // Starts from the product of the last step. The loop goes backwards because a recipe needs
      // the id of its successor: step 10 is created first with no successor, then step 9 points to
      // it, and so on.
      std::int64_t made = variant(*db, "Étape 10");
      for (int i = kSteps; i >= 1; --i) {
        // Step 1 starts from a stocked raw component; every other step takes the product of the
        // step before, which becomes the output of the next recipe created.
        const auto input = i == 1 ? components[0] : variant(*db, "Étape " + std::to_string(i - 1));
        next = recipe(*db, "Étape " + std::to_string(i), made, {input, components[1]}, next);
        made = input;
      }
      // After the loop, next holds the recipe of step 1, the head of the chain.
      chain = *next;
      // Completed orders of 20 products, and the register's sales of them.
      std::vector<std::int64_t> small, outputs;
      // small[p] is the recipe whose output is outputs[p]; the orders and the sales below index
      // them with the same remainder.
      for (int p = 0; p < kProducts; ++p) {
        outputs.push_back(variant(*db, "Produit " + std::to_string(p)));
        small.push_back(recipe(*db, "Produit " + std::to_string(p), outputs.back(), {components[2], components[3]}));
      }
      const auto now = zelko::iso_utc(zelko::now_seconds());
      for (int i = 0; i < orders; ++i) {
        // Orders go round the 20 products, 100 each for 2,000 orders. Each asks for 10 units,
        // exactly what the recipe yields once.
        auto id = production::create_order(
            *db, {small[static_cast<std::size_t>(i % kProducts)], store, Quantity::from_units(10)}, std::nullopt, now);
        if (!id) throw std::runtime_error(id.error().message);
        if (!production::complete_order(*db, id.value(), {Quantity::from_units(10), {}, {}}, std::nullopt, now))
          throw std::runtime_error("fabrication refusée");
      }
      for (int i = 0; i < sales; ++i) {
        // The remainder by 20 picks the product and also settles the kind: products 0 and 10
        // receive the returns, the others the sales.
        auto m =
            movement(store, outputs[static_cast<std::size_t>(i % kProducts)],
                     i % 10 == 0 ? stock::MovementKind::Return : stock::MovementKind::Sale, i % 10 == 0 ? 1000 : -1000);
        m.reference = std::to_string(i);
        // One sale in five leaves on a delivery note: sold wholesale.
        stock::MovementDetails details;
        // A remainder of 1 by 5 cannot meet a remainder of 0 by 10, so no return is marked as a
        // delivery. With 50,000 movements, 10,000 carry this source, on products 1, 6, 11 and 16.
        if (i % 5 == 1) details.source_type = stock::kDeliveryNoteSource;
        if (!stock::move(*db, m, details)) throw std::runtime_error("vente refusée");
      }
      // The whole data set is committed at once, before the server starts; an exception above
      // comes before any of it is committed.
      tx.commit();
      std::printf("%d completed orders and %d sale movements written in %.1f s\n", orders, sales,
                  bench::ms_since(made_start) / 1000);
    }

    zelko::test::ServerProcess::Options options;
    options.home = home.path();
    zelko::test::ServerProcess server(options);
    bench::Caller api(server, kPhone, kPassword);
    // This connection stays open beside the server for the raw commits and for the floor of the
    // consolidated view.
    auto db = bench::open_home(home.path());
    const std::string plan = "/api/v1/production/boms/" + std::to_string(chain) + "/plan?quantity=10";
    // Checks that the plan follows the chain through all ten steps. A shorter plan would be timed
    // as if it were the full one.
    if (api.call("GET", plan).size() != static_cast<std::size_t>(kSteps)) throw std::runtime_error("plan incomplet");

    std::vector<double> trivial_ms, plan_ms, complete_ms, commit_ms;
    // One extra round: the first does all the work, but its times are dropped below, so that cold
    // caches do not weigh on p99.
    for (int i = 0; i < rounds + 1; ++i) {
      auto start = std::chrono::steady_clock::now();
      api.call("GET", "/api/v1/local/sync/state");
      const double trivial = bench::ms_since(start);
      start = std::chrono::steady_clock::now();
      api.call("GET", plan);
      const double planned = bench::ms_since(start);
      // Every completion needs an order of its own. It is created outside the measured time.
      const auto order =
          api.call("POST", "/api/v1/production/orders",
                   {{"bom_id", std::to_string(big)}, {"store_id", std::to_string(store)}, {"planned_quantity", 10}},
                   201)["id"]
              .get<std::string>();
      start = std::chrono::steady_clock::now();
      api.call("POST", "/api/v1/production/orders/" + order + "/complete", {{"produced_quantity", "10"}});
      const double completed = bench::ms_since(start);
      // The raw commit: the same 40 components out and the product in, by stock::move, committed.
      start = std::chrono::steady_clock::now();
      // In SQLite, IMMEDIATE takes the write lock at the start, so a wait for the server's writes
      // happens here, within the measured time, and not at the first movement.
      db->exec("BEGIN IMMEDIATE");
      // The quantity is what the recipe uses of each component to make 10 units.
      for (const auto c : components)
        if (!stock::move(*db, movement(store, c, stock::MovementKind::ProductionOut, -1500)))
          throw std::runtime_error("mouvement refusé");
      // The 41st movement brings the recipe's yield of 10 units into the first component, so the
      // floor leaves the stock of the recipe's own product alone.
      if (!stock::move(*db, movement(store, components[0], stock::MovementKind::ProductionIn, 10'000)))
        throw std::runtime_error("mouvement refusé");
      db->exec("COMMIT");
      const double committed = bench::ms_since(start);
      if (i == 0) continue;
      trivial_ms.push_back(trivial);
      plan_ms.push_back(planned);
      complete_ms.push_back(completed);
      commit_ms.push_back(committed);
    }
    std::vector<double> view_ms, floor_ms;
    std::size_t view_rows = 0, floor_bytes = 0;
    // The same extra first round as above. The floor and the view alternate, so a change in the
    // machine's load touches both.
    for (int i = 0; i < list_rounds + 1; ++i) {
      auto start = std::chrono::steady_clock::now();
      floor_bytes = consolidated_floor(*db);
      const double floor_took = bench::ms_since(start);
      start = std::chrono::steady_clock::now();
      // The number of rows is kept for the table, where it shows how much the view returned.
      view_rows = api.call("GET", "/api/v1/production/consolidated").size();
      const double view_took = bench::ms_since(start);
      if (i == 0) continue;
      floor_ms.push_back(floor_took);
      view_ms.push_back(view_took);
    }
    // Each list is reduced to its p50 and p99; every ratio below divides the p99 of a call by the
    // p99 of its own floor.
    const auto trivial = bench::figures(trivial_ms), planned = bench::figures(plan_ms),
               completed = bench::figures(complete_ms), committed = bench::figures(commit_ms),
               view = bench::figures(view_ms), floor = bench::figures(floor_ms);
    std::printf("%-58s %8s %8s %8s\n", "", "p50 ms", "p99 ms", "ratio");
    std::printf("%-58s %8.2f %8.2f %8s\n", "trivial (/local/sync/state)", trivial.p50, trivial.p99, "1");
    std::printf("%-58s %8.2f %8.2f %8.2f\n", "plan of a 10-step chain (p99 / trivial)", planned.p50, planned.p99,
                planned.p99 / trivial.p99);
    std::printf("%-58s %8.2f %8.2f %8s\n", "raw commit of the same 41 movements", committed.p50, committed.p99, "1");
    std::printf("%-58s %8.2f %8.2f %8.2f\n", "completion, 40 components (p99 / raw commit)", completed.p50,
                completed.p99, completed.p99 / committed.p99);
    std::printf("%-58s %8.2f %8.2f %8s  %zu bytes\n", "floor: the same rows summed here, as JSON", floor.p50, floor.p99,
                "1", floor_bytes);
    std::printf("%-58s %8.2f %8.2f %8.2f  %zu rows\n", "consolidated view (p99 / floor)", view.p50, view.p99,
                view.p99 / floor.p99, view_rows);
    return 0;
  } catch (const std::exception& e) {
    // Reached by any refused movement, order or request. The line on the data written may have
    // been printed by then, but the table has not been completed.
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
