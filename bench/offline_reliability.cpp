// 1,000 queued offline sales uploaded by 4 uploaders at once, with replays, while the server is killed
// with SIGKILL twice: every sale must land exactly once and the money add up to the franc.
#include "support/pos_shop.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>

using nlohmann::json;
using zelko::test::PosShop;

namespace {

constexpr int kSales = 1000;
constexpr int kUploaders = 4;
const std::string kUpload = "/api/v1/pos/sales/offline";

struct Queued {
  std::string draft;
  int bottles = 0;
  json body;
};

// Posts until the server answers; a missing reply or a 5xx is what a killed server gives, and the
// register's queue tries again. The status of the answer that came.
int upload(httplib::Client& c, const std::string& token, const json& body) {
  const httplib::Headers auth = {{"Authorization", "Bearer " + token}};
  for (;;) {
    auto r = c.Post(kUpload, auth, body.dump(), "application/json");
    if (r && r->status < 500) return r->status;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // back-off between tries, not a wait for a state
  }
}

}  // namespace

TEST(OfflineReliability, EverySaleLandsOnceThroughTwoCrashes) {
  PosShop s({{"ZELKO_LOCAL_PORT", std::to_string(zelko::test::free_port())}});
  PosShop::must(
      s.post("/api/v1/stock/restock", {{"store_id", s.store}, {"variant_id", s.water}, {"quantity", 5000}}).status ==
          201,
      "stock", {});
  const std::string stock_before = s.stock_of(s.water);

  std::mt19937 rng(20261215);
  std::vector<Queued> queue;
  std::int64_t expected_total = 0, bottles = 0;
  for (int i = 0; i < kSales; ++i) {
    Queued q;
    q.draft = s.new_sale();
    q.bottles = 1 + static_cast<int>(rng() % 3);
    s.add(q.draft, s.water, q.bottles);
    const auto amount = std::to_string(q.bottles * 1000);
    const auto ref = "rel-" + std::to_string(i);
    const json pay = json::array({json{{"method", "cash"}, {"amount", amount}, {"idempotency_key", ref + "-cash"}}});
    q.body = {{"client_reference", ref}, {"draft_sale_id", q.draft},  {"delivery", "now"},
              {"terminal_id", nullptr},  {"invoice_number", nullptr}, {"pending_payments", pay},
              {"payments", pay},         {"items", json::array()},    {"sold_at", "2026-01-01T00:00:00Z"}};
    expected_total += q.bottles * 1000;
    bottles += q.bottles;
    queue.push_back(std::move(q));
  }

  std::atomic<int> next{0}, landed{0}, replays{0}, refused{0};
  const int port = s.p.server().port();
  const auto token = s.token;
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::thread> uploaders;
  for (int u = 0; u < kUploaders; ++u)
    uploaders.emplace_back([&, u] {
      httplib::Client c("127.0.0.1", port);
      c.set_connection_timeout(2);
      c.set_read_timeout(30);
      std::mt19937 local(static_cast<unsigned>(u) + 1);
      for (int i; (i = next.fetch_add(1)) < kSales;) {
        if (upload(c, token, queue[i].body) != 200) refused++;
        landed++;
        // A reply the register never heard: it sends again, this sale or an earlier one.
        if (local() % 4 == 0) {
          const int again = local() % 2 ? i : static_cast<int>(local() % static_cast<unsigned>(i + 1));
          if (upload(c, token, queue[again].body) != 200) refused++;
          replays++;
        }
      }
    });
  for (int target : {kSales / 3, 2 * kSales / 3}) {
    while (landed.load() < target) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    s.p.crash_and_restart();
  }
  for (auto& t : uploaders) t.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("offline_reliability: %d sales, %d replays, 2 SIGKILL, uploaded in %.2f s\n", kSales, replays.load(),
              seconds);
  EXPECT_EQ(refused.load(), 0);

  s.token = s.p.admin().access;
  std::int64_t paid_total = 0;
  for (const auto& q : queue) {
    const auto sale = s.get("/api/v1/pos/sales/" + q.draft).body;
    EXPECT_EQ(sale["status"], "paid") << q.draft;
    EXPECT_EQ(sale["payments"].size(), 1u) << q.draft;
    EXPECT_EQ(sale["total_amount"], std::to_string(q.bottles * 1000) + ".00") << q.draft;
    if (sale["payments"].size() == 1) paid_total += std::stoll(sale["payments"][0]["amount"].get<std::string>());
  }
  EXPECT_EQ(paid_total * 100, expected_total * 100);
  EXPECT_EQ(s.balance_of("cash"), std::to_string(expected_total) + ".00");
  EXPECT_EQ(std::stoll(s.stock_of(s.water)), std::stoll(stock_before) - bottles);
}
