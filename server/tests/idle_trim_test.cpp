#include "http/idle_trim.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using zelko::http::IdleTrim;

// Polls `done` until it holds or a generous deadline passes.
bool eventually(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// Waits for the trimmer to look `n` more times than it has so far.
void let_it_look(const IdleTrim& trim, int n) {
  const auto from = trim.checks();
  ASSERT_TRUE(eventually([&] { return trim.checks() >= from + n; }));
}

TEST(IdleTrim, TrimsOnceAfterRequestsEndThenWaitsForNewOnes) {
  std::atomic<int> trims{0};
  IdleTrim trim(20ms, [&] { ++trims; });

  // A server that has served nothing has nothing to give back.
  let_it_look(trim, 5);
  EXPECT_EQ(trims, 0);

  { IdleTrim::Busy request(trim); }
  ASSERT_TRUE(eventually([&] { return trims == 1; }));
  let_it_look(trim, 5);
  EXPECT_EQ(trims, 1) << "no new request: nothing new to give back";

  { IdleTrim::Busy request(trim); }
  { IdleTrim::Busy request(trim); }
  ASSERT_TRUE(eventually([&] { return trims == 2; }));
  let_it_look(trim, 5);
  EXPECT_EQ(trims, 2);
}

TEST(IdleTrim, NeverTrimsWhileARequestRuns) {
  std::atomic<int> trims{0};
  IdleTrim trim(20ms, [&] { ++trims; });
  std::optional<IdleTrim::Busy> slow;
  slow.emplace(trim);
  { IdleTrim::Busy quick(trim); }  // ends while the slow one still runs
  let_it_look(trim, 10);
  EXPECT_EQ(trims, 0);
  slow.reset();
  EXPECT_TRUE(eventually([&] { return trims == 1; }));
}

}  // namespace
