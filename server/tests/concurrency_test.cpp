// Reads beside writes: a long write transaction, a sign-in in its password hash, and many writers
// and readers at once. The server runs with its test controls (ZELKO_TEST_CONTROLS=1), which hold
// the writer or a hash until released, so nothing here depends on timing.
#include "support/api.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <thread>

using nlohmann::json;
using zelko::test::Provisioned;

namespace {

// The first three tests start their server with this setting. The hold, state and release routes
// under /api/v1/test/ answer 404 without it, as the last test checks.
const std::map<std::string, std::string> kControls = {{"ZELKO_TEST_CONTROLS", "1"}};

// Each thread takes a client of its own, because requests made through one shared client would
// queue behind each other. The read timeout of 60 seconds is longer than the 30 that wait_for may
// take, so a held request is not given up while the test is still waiting for its flag.
std::unique_ptr<httplib::Client> client(Provisioned& p) {
  auto c = p.server().client();
  c->set_read_timeout(60, 0);
  c->set_keep_alive(true);
  return c;
}

// A request that got no reply gives -1, so it fails the caller's comparison with 200 instead of
// reading an empty result.
int get(httplib::Client& c, const std::string& path, const std::string& token) {
  auto res = c.Get(path.c_str(), {{"Authorization", "Bearer " + token}});
  return res ? res->status : -1;
}

json state(Provisioned& p) { return p.api().get("/api/v1/test/state").body; }

// Waits for the server to report a hold; generous, since the machine may be busy.
bool wait_for(Provisioned& p, const char* flag) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    // A flag missing from the reply counts as not held yet, and the loop asks again.
    if (state(p).value(flag, false)) return true;
    std::this_thread::yield();
  }
  return false;
}

}  // namespace

TEST(Concurrency, ReadsAnswerDuringALongWriteTransaction) {
  Provisioned p({"Magasin Centre"}, kControls);
  const auto token = p.admin().access;
  // The future has to stay in a variable: the destructor of one made by std::async waits for its
  // task, so dropping it here would block on a POST that nobody has released yet.
  auto holder = std::async(std::launch::async, [&] {
    auto c = client(p);
    auto res = c->Post("/api/v1/test/hold-write", "{}", "application/json");
    return res ? res->status : -1;
  });
  // Without this wait the reads could run before the transaction opens, and would prove nothing.
  ASSERT_TRUE(wait_for(p, "holding_write"));

  auto c = client(p);
  for (const char* path : {"/api/v1/stores/", "/api/v1/auth/me", "/api/v1/search/products?q=ciment",
                           "/api/v1/local/sync/state", "/api/v1/customers/"})
    EXPECT_EQ(get(*c, path, token), 200) << path;
  // Still held: those answers did not wait for the transaction to end.
  EXPECT_TRUE(state(p).value("holding_write", false));

  // The release has to come before holder.get(), which waits for the held POST to answer.
  p.api().post("/api/v1/test/release", json::object());
  EXPECT_EQ(holder.get(), 200);
}

TEST(Concurrency, ASignInInItsPasswordHashBlocksNeitherReadsNorWrites) {
  Provisioned p({"Magasin Centre"}, kControls);
  const auto token = p.admin().access;
  // The hold is set and acknowledged before the sign-in is sent, so the hash cannot slip through
  // ahead of it.
  ASSERT_EQ(p.api().post("/api/v1/test/hold-hash", json::object()).status, 200);
  auto sign_in = std::async(std::launch::async, [&] {
    auto c = client(p);
    auto res = c->Post("/api/v1/auth/login", json{{"phone", p.admin().phone}, {"password", p.admin().password}}.dump(),
                       "application/json");
    return res ? res->status : -1;
  });
  ASSERT_TRUE(wait_for(p, "hash_waiting"));

  auto c = client(p);
  EXPECT_EQ(get(*c, "/api/v1/search/products?q=ciment", token), 200);
  EXPECT_EQ(get(*c, "/api/v1/auth/me", token), 200);
  // Were the sign-in to keep the writer while it hashes, this POST would get no reply until the
  // release below, which comes after it.
  auto made = c->Post("/api/v1/stores/", {{"Authorization", "Bearer " + token}}, json{{"name", "Dépôt pendant"}}.dump(),
                      "application/json");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->status, 201);
  EXPECT_TRUE(state(p).value("hash_waiting", false));

  p.api().post("/api/v1/test/release", json::object());
  EXPECT_EQ(sign_in.get(), 200);
}

TEST(Concurrency, SixteenWritersAndReadersKeepEveryAcknowledgedWrite) {
  Provisioned p({"Magasin Centre"}, kControls);
  const auto token = p.admin().access;
  const httplib::Headers auth = {{"Authorization", "Bearer " + token}};
  // Guards the set and the list of faults, which all the threads fill.
  std::mutex mutex;
  std::set<std::string> acknowledged;
  std::vector<std::string> faults;
  std::atomic<int> reads{0};
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);

  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t) {
    // The thread's number is copied because the loop goes on changing it; the rest is shared by
    // reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      auto c = client(p);
      for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
        // Thread and turn make each name unique, as in "Dépôt 4-7", so a stored name stands for
        // one write.
        const std::string name = "Dépôt " + std::to_string(t) + "-" + std::to_string(i);
        // Even threads write, eight of them; odd ones read, searching on even turns and listing
        // the stores on odd ones.
        auto res = t % 2 == 0 ? c->Post("/api/v1/stores/", auth, json{{"name", name}}.dump(), "application/json")
                              : c->Get(i % 2 ? "/api/v1/stores/" : "/api/v1/search/products?q=dep", auth);
        // Taken only once the reply is in: locked any earlier, the requests would run one at a
        // time.
        std::lock_guard lock(mutex);
        if (!res) {
          faults.push_back("pas de réponse");
        } else if (res->status >= 500 || res->body.find("locked") != std::string::npos) {
          // This branch comes before the successes, so a reply that mentions "locked" is a fault
          // whatever its status.
          faults.push_back(std::to_string(res->status) + " " + res->body);
        } else if (t % 2 == 0 && res->status == 201) {
          acknowledged.insert(name);
        } else if (t % 2 == 1 && res->status == 200) {
          ++reads;
        } else {
          faults.push_back(std::to_string(res->status) + " " + res->body);
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  // The message is built only on failure, so front() is not called on an empty list.
  EXPECT_TRUE(faults.empty()) << faults.front();
  EXPECT_GT(acknowledged.size(), 0u);
  EXPECT_GT(reads.load(), 0);

  // Every acknowledged write is there, also after a restart.
  p.server().stop();
  // The callback changes nothing; the call is there for the restart, as the sign-in below needs a
  // server that answers again.
  p.seed([](zelko::db::Connection&) {});
  auto login = p.sign_in(p.admin().phone, p.admin().password);
  ASSERT_EQ(login.status, 200);
  std::set<std::string> stored;
  for (const auto& s : p.api().get("/api/v1/stores/", login.body["access_token"]).body) stored.insert(s["name"]);
  // Checked in one direction only: the list also holds stores this test did not write, such as the
  // one it was provisioned with.
  for (const auto& name : acknowledged) EXPECT_TRUE(stored.count(name)) << name;
}

TEST(Concurrency, TestControlsAnswerOnlyWhenTheServerWasStartedForTests) {
  Provisioned p;
  EXPECT_EQ(p.api().get("/api/v1/test/state").status, 404);
  EXPECT_EQ(p.api().post("/api/v1/test/hold-write", json::object()).status, 404);
  EXPECT_EQ(p.api().post("/api/v1/test/clock/advance", {{"seconds", 3600}}).status, 404);
}
