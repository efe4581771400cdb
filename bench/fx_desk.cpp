// The currency desk with DEALS deals (10 000) over three currencies, made by fx::record_deal in the
// setup, and PARTY_ENTRIES charges (5 000) over 60 third parties, both sides, made by fx::charge.
// Then RUNS rounds (200), each in turn: the trivial endpoint, GET /fx/positions, /fx/exposure and
// /fx/parties, a deal's POST and a treasury movement's POST. Prints p50, p99 and the ratios.
// Run: build/bench/zelko_fx_desk        (DEALS=2000 PARTY_ENTRIES=1000 RUNS=50 for a shorter run)
#include "app.hpp"
#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "db/database.hpp"
#include "fx/service.hpp"
#include "support.hpp"
#include "support/server_process.hpp"
#include "treasury/service.hpp"
#include "treasury/third_parties/service.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace zelko::bench;
using nlohmann::json;
using zelko::Money;
using zelko::test::ServerProcess;
namespace fx = zelko::fx;
namespace treasury = zelko::treasury;

// Parallel to kRates and to the vaults vector filled in main: one index c picks the currency, its
// base rate and its vault, so a new currency needs an entry in both arrays and new moduli in the
// loops.
constexpr std::array<const char*, 3> kCurrencies{"USD", "EUR", "CNY"};
// 8'600'000'000 millionths is 8600 GNF for one dollar, the same rate the timed deal sends as
// "8600".
constexpr std::array<std::int64_t, 3> kRates{8'600'000'000, 9'400'000'000, 1'200'000'000};  // millionths
constexpr int kParties = 60;

}  // namespace

int main() {
  const int deals = setting("DEALS", 10'000);
  const int charges = setting("PARTY_ENTRIES", 5'000);
  const int runs = setting("RUNS", 200);
  try {
    zelko::crypto::init();
    zelko::test::TempDir home;
    const auto env = zelko::test::server_env(home.path());
    auto run = zelko::test::run_server_command({"provision", "--admin-phone", kPhone, "--tenant", "Banc d'essai",
                                                "--store", "Magasin Centre", "--password-stdin"},
                                               env, std::string(kPassword) + "\n");
    // Provisioning creates the admin that signs in later with the same phone and password; without
    // it the run stops here.
    if (run.exit_code != 0) throw std::runtime_error(run.output);

    // The deals and the party entries, before the server starts, as the desk writes them.
    std::int64_t cash = 0;
    // Filled in the order of kCurrencies, so vaults[0] is the dollar vault that the timed deal
    // uses.
    std::vector<std::int64_t> vaults;
    {
      const auto made_start = std::chrono::steady_clock::now();
      auto db = zelko::open_connection(settings_of(home.path()));
      // One transaction covers the accounts, deals, parties and charges, so they are committed
      // once instead of row by row, and a throw on the way leaves none of them behind.
      db->exec("BEGIN IMMEDIATE");
      // The cash account pays for every purchase. A purchase is at most 290 units at 9640 GNF,
      // about 2.8 million, so the 7,500 purchases of a default run stay near 21 billion, far below
      // the 900 billion given here.
      cash = treasury::open_account(*db, {"Caisse", treasury::AccountKind::Cash, "GNF",
                                          Money::from_units(900'000'000'000), std::nullopt, std::nullopt})
                 .value();
      for (const auto* currency : kCurrencies)
        vaults.push_back(treasury::open_account(*db, {std::string("Coffre ") + currency, treasury::AccountKind::FxVault,
                                                      currency, Money(), std::nullopt, std::nullopt})
                             .value());
      // The currency turns every 3 deals and the direction every 4, so the pattern repeats after
      // 12. Within those 12 each currency gets three purchases and one sale, and a purchase comes
      // before the sale: dollars are bought at i = 0 and sold at i = 3.
      for (int i = 0; i < deals; ++i) {
        const auto c = static_cast<std::size_t>(i % 3);
        fx::DealInput d;
        // Three purchases for one sale.
        d.direction = i % 4 == 3 ? fx::Direction::Sell : fx::Direction::Buy;
        d.currency_code = kCurrencies[c];
        // A sale takes half of the smallest purchase, so the vault never runs short.
        d.fx_amount = Money::from_units(i % 4 == 3 ? 50 : 100 + (i % 40) * 5);
        // Each step adds 10 GNF and the cycle has 25 steps, so dollar rates run from 8600 to 8840.
        d.rate = fx::Rate{kRates[c] + (i % 25) * 10'000'000};
        d.gnf_account_id = cash;
        d.fx_account_id = vaults[c];
        if (!fx::record_deal(*db, d, std::nullopt)) throw std::runtime_error("opération de change refusée");
      }
      std::vector<std::int64_t> parties;
      for (int i = 0; i < kParties; ++i) {
        treasury::PartyFields changer;
        changer.kind = treasury::PartyKind::MoneyChanger;
        changer.name = "Cambiste " + std::to_string(i + 1);
        parties.push_back(treasury::add_party(*db, changer).value().id);
      }
      // Party, side and currency all come from i. Since 60 is a multiple of 2 and of 3, the
      // party's number fixes the other two: party 0 is a receivable in USD, party 1 a payable in
      // EUR. The 5,000 charges thus pile up on 60 keys, 83 or 84 on each.
      for (int i = 0; i < charges; ++i) {
        const auto c = static_cast<std::size_t>(i % 3);
        fx::ChargeInput charge;
        charge.key = {fx::PartyType::ThirdParty, parties[static_cast<std::size_t>(i % kParties)],
                      i % 2 == 0 ? fx::Side::Receivable : fx::Side::Payable, kCurrencies[c]};
        charge.fx_amount = Money::from_units(50 + i % 30);
        charge.rate = fx::Rate{kRates[c]};
        if (!fx::charge(*db, charge, std::nullopt)) throw std::runtime_error("créance refusée");
      }
      // The server is another process and sees only committed rows, so this must come before it
      // starts.
      db->exec("COMMIT");
      std::printf("%d deals over 3 currencies and %d party entries written in %.1f s\n", deals, charges,
                  ms_since(made_start) / 1000);
    }

    ServerProcess::Options options;
    options.home = home.path();
    ServerProcess server(options);
    auto c = server.client();
    auto login =
        c->Post("/api/v1/auth/login", json{{"phone", kPhone}, {"password", kPassword}}.dump(), "application/json");
    // The result is false when no response came back, so it is tested before the status is read.
    if (!login || login->status != 200) throw std::runtime_error("connexion impossible");
    const httplib::Headers auth = {
        {"Authorization", "Bearer " + json::parse(login->body)["access_token"].get<std::string>()}};
    // A purchase adds dollars to the vault, so repeating it each round cannot empty it. Ids and
    // amounts travel as strings.
    const json deal = {{"direction", "buy"},
                       {"currency_code", "USD"},
                       {"fx_amount", "10"},
                       {"rate", "8600"},
                       {"gnf_account_id", std::to_string(cash)},
                       {"fx_account_id", std::to_string(vaults[0])},
                       {"third_party_id", nullptr},
                       {"note", nullptr}};
    const json movement = {{"account_id", std::to_string(cash)},
                           {"direction", "in"},
                           {"amount", "1500"},
                           {"note", "Banc"},
                           {"issue_receipt", false}};

    // Times the whole exchange, from sending the request to having the full body. Any status but
    // 200 ends the run, so a quick error answer is never counted as a fast reading.
    auto timed_get = [&](const std::string& path) {
      const auto start = std::chrono::steady_clock::now();
      auto r = c->Get(path.c_str(), auth);
      if (!r || r->status != 200) throw std::runtime_error("GET " + path + " refusé");
      return ms_since(start);
    };
    // Writing the JSON body falls inside the timed span too. Both endpoints must answer 201, the
    // status for a created record.
    auto timed_post = [&](const char* path, const json& body) {
      const auto start = std::chrono::steady_clock::now();
      auto r = c->Post(path, auth, body.dump(), "application/json");
      if (!r || r->status != 201) throw std::runtime_error(std::string("POST ") + path + " refusé");
      return ms_since(start);
    };
    std::vector<double> trivial_ms, positions_ms, exposure_ms, parties_ms, deal_ms, movement_ms;
    std::size_t parties_bytes = 0;
    // One round more than RUNS, because round 0 only warms things up. Its two POSTs are still
    // stored, so 200 runs add 201 deals and 201 movements to the data.
    for (int i = 0; i < runs + 1; ++i) {
      const double trivial = timed_get("/api/v1/local/sync/state");
      const double positions = timed_get("/api/v1/fx/positions");
      const double exposure = timed_get("/api/v1/fx/exposure");
      const double parties = timed_get("/api/v1/fx/parties");
      const double dealt = timed_post("/api/v1/fx/deals", deal);
      const double moved = timed_post("/api/v1/treasury/movements", movement);
      if (i == 0) {
        // A separate, untimed fetch, made once, to learn the size of the answer.
        parties_bytes = c->Get("/api/v1/fx/parties", auth)->body.size();
        continue;
      }
      trivial_ms.push_back(trivial);
      positions_ms.push_back(positions);
      exposure_ms.push_back(exposure);
      parties_ms.push_back(parties);
      deal_ms.push_back(dealt);
      movement_ms.push_back(moved);
    }
    const auto trivial = figures(trivial_ms), positions = figures(positions_ms), exposure = figures(exposure_ms),
               parties = figures(parties_ms), dealt = figures(deal_ms), moved = figures(movement_ms);
    std::printf("%-46s %8s %8s %8s\n", "", "p50 ms", "p99 ms", "ratio");
    std::printf("%-46s %8.2f %8.2f %8s\n", "trivial (/local/sync/state)", trivial.p50, trivial.p99, "1");
    // Each read is compared p99 to p99 with the trivial endpoint, which pays the same HTTP cost;
    // p50 is printed but takes no part in the ratio.
    for (const auto& [name, f] : {std::pair{"GET /fx/positions (p99 / trivial)", positions},
                                  std::pair{"GET /fx/exposure (p99 / trivial)", exposure},
                                  std::pair{"GET /fx/parties (p99 / trivial)", parties}})
      std::printf("%-46s %8.2f %8.2f %8.2f\n", name, f.p50, f.p99, f.p99 / trivial.p99);
    // The movement is the yardstick for the deal, since both are writes through the API, so its
    // own ratio is shown as 1.
    std::printf("%-46s %8.2f %8.2f %8s\n", "POST /treasury/movements", moved.p50, moved.p99, "1");
    std::printf("%-46s %8.2f %8.2f %8.2f\n", "POST /fx/deals (p99 / movement)", dealt.p50, dealt.p99,
                dealt.p99 / moved.p99);
    std::printf("/fx/parties: %zu bytes\n", parties_bytes);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
