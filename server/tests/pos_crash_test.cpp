// A server killed with SIGKILL in the middle of a stream of sales keeps every payment it acknowledged,
// once, and its money adds up to the franc after the restart.
#include "support/pos_shop.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

using nlohmann::json;
using zelko::test::PosShop;

TEST(PosCrash, AcknowledgedPaymentsSurviveAKill) {
  PosShop s;
  s.ensure_session();  // the till's money goes into its open session
  const int port = s.p.server().port();
  std::mutex m;
  std::vector<std::pair<std::string, std::string>> acknowledged;  // sale id, key
  std::atomic<int> count{0};
  std::atomic<bool> stop{false};

  std::thread till([&] {
    httplib::Client c("127.0.0.1", port);
    c.set_connection_timeout(5);
    c.set_read_timeout(20);
    const httplib::Headers auth = {{"Authorization", "Bearer " + s.token}};
    auto post = [&](const std::string& path, const json& body) -> std::optional<json> {
      auto r = c.Post(path.c_str(), auth, body.dump(), "application/json");
      if (!r || r->status >= 300) return std::nullopt;
      return json::parse(r->body);
    };
    for (int i = 0; !stop; ++i) {
      auto sale = post("/api/v1/pos/sales", {{"store_id", s.store}, {"channel", "pos_cashier"}});
      if (!sale) return;
      const std::string id = (*sale)["id"];
      if (!post("/api/v1/pos/sales/" + id + "/items", {{"variant_id", s.water}, {"quantity", 1}})) return;
      const std::string key = "crash-" + std::to_string(i);
      // Cash above the total: 500 of change every time.
      if (!post("/api/v1/pos/sales/" + id + "/payments",
                {{"method", "cash"}, {"amount", "1500"}, {"idempotency_key", key}}))
        return;
      {
        std::lock_guard lock(m);
        acknowledged.emplace_back(id, key);
      }
      ++count;
      if (!post("/api/v1/pos/sales/" + id + "/checkout", {{"delivery", "now"}})) return;
    }
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (count < 25 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  s.p.server().kill_now();
  stop = true;
  till.join();
  ASSERT_GE(count, 25) << "the till could not make 25 payments in 90 s";

  s.p.crash_and_restart();
  for (const auto& [id, key] : acknowledged) {
    auto sale = s.get("/api/v1/pos/sales/" + id);
    ASSERT_EQ(sale.status, 200) << id;
    ASSERT_EQ(sale.body["payments"].size(), 1u) << id;
    EXPECT_EQ(sale.body["paid_amount"], "1500.00") << id;
    // The till replays what it could not confirm: still one payment.
    auto again = s.pay(id, "cash", "1500", key);
    EXPECT_EQ(again.status, 200) << id;
    EXPECT_EQ(again.body["payments"].size(), 1u) << id;
  }

  // Whatever was cut short, the figures agree: the cash account holds 1 000 per payment kept, each paid
  // sale took one bottle out of stock.
  auto all = s.get("/api/v1/pos/sales?limit=1000");
  ASSERT_EQ(all.status, 200);
  std::int64_t payments = 0, paid_sales = 0;
  for (const auto& sale : all.body) {
    payments += static_cast<std::int64_t>(sale["payments"].size());
    if (sale["status"] == "paid") {
      ++paid_sales;
      EXPECT_EQ(sale["total_amount"], "1000.00");
      EXPECT_FALSE(sale["receipt_number"].is_null());
    }
  }
  EXPECT_GE(payments, static_cast<std::int64_t>(acknowledged.size()));
  EXPECT_EQ(s.balance_of("cash"), std::to_string(payments * 1000) + ".00");
  EXPECT_EQ(s.stock_of(s.water), std::to_string(100 - paid_sales));
  // Receipt numbers stayed one sequence without a gap.
  std::set<std::string> numbers;
  for (const auto& sale : all.body)
    if (!sale["receipt_number"].is_null()) numbers.insert(sale["receipt_number"]);
  for (std::int64_t n = 1; n <= paid_sales; ++n) {
    char expected[32];
    std::snprintf(expected, sizeof expected, "1-%06lld", static_cast<long long>(n));
    EXPECT_TRUE(numbers.count(expected)) << expected;
  }
}
