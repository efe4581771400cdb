#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "local_server.hpp"

using namespace zelko::shell;
using namespace std::chrono_literals;

namespace {

class FakeClock final : public Clock {
 public:
  Instant t = Instant{} + 1000h;
  std::vector<std::chrono::nanoseconds> sleeps;
  Instant now() override { return t; }
  void sleep_for(std::chrono::nanoseconds d) override {
    sleeps.push_back(d);
    t += d;
  }
};

// A process whose life the test decides: it has ended once `ends_after_polls` polls have been made.
struct FakeLife {
  int polls = 0;
  int ends_after_polls = 0;  // 0: ended at the first poll; -1: never
  bool killed = false;
  bool waited = false;
};

class FakeChild final : public ChildProcess {
 public:
  explicit FakeChild(std::shared_ptr<FakeLife> life) : life_(std::move(life)) {}
  void kill() override { life_->killed = true; }
  void wait() override { life_->waited = true; }
  Poll poll() override {
    if (life_->killed) return Poll::ended;
    const bool ended = life_->ends_after_polls >= 0 && life_->polls >= life_->ends_after_polls;
    ++life_->polls;
    return ended ? Poll::ended : Poll::running;
  }

 private:
  std::shared_ptr<FakeLife> life_;
};

struct Rig {
  FakeClock clock;
  std::shared_ptr<LocalServerState> state = std::make_shared<LocalServerState>();
  std::vector<std::shared_ptr<FakeLife>> started;
  int ends_after_polls = 0;
  bool can_start = true;
  std::function<void()> during_start;

  Child start() {
    if (during_start) during_start();
    if (!can_start) return nullptr;
    auto life = std::make_shared<FakeLife>();
    life->ends_after_polls = ends_after_polls;
    started.push_back(life);
    return std::make_unique<FakeChild>(life);
  }

  LifeCycle life() {
    LifeCycle l;
    l.state = [this] { return state; };
    l.start_server = [this] { return start(); };
    l.clock = &clock;
    return l;
  }
};

}  // namespace

TEST(SplashDelay, ParsesAnUnsignedDecimalOrFallsBackTo3500) {
  const std::vector<std::pair<const char*, std::uint64_t>> cases = {
      {"0", 0},
      {"+5000", 5000},
      {"1200", 1200},
      {"007", 7},
      {"18446744073709551615", 18446744073709551615ull},  // the largest that fits 64 bits
      {nullptr, 3500},                                    // absent
      {"", 3500},
      {"+", 3500},
      {"-1", 3500},
      {"12a", 3500},
      {" 500", 3500},
      {"500 ", 3500},
      {"++5", 3500},
      {"5.0", 3500},
      {"18446744073709551616", 3500},  // overflow
      {"99999999999999999999999", 3500},
      {"\xc3\xa9", 3500},  // not a digit, whatever the encoding
  };
  for (const auto& [text, ms] : cases) EXPECT_EQ(splash_min_duration(text), ms) << (text ? text : "(absent)");
}

TEST(RestartHistory, DropsInstantsOfWholeSixHundredSecondsOrMore) {
  const Clock::Instant t0{};
  RestartHistory exactly;
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(exactly.admit(t0 + i * 1ms));
  // At t0 + 600 s the first instant is exactly 600 s old: dropped, so a restart is allowed again.
  EXPECT_TRUE(exactly.admit(t0 + 600s));
  EXPECT_EQ(exactly.size(), 10u);

  RestartHistory almost;
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(almost.admit(t0 + i * 1ms));
  // 599.9 s: still within the window, ten restarts remain: the watchdog gives up.
  EXPECT_FALSE(almost.admit(t0 + 599900ms));
  EXPECT_EQ(almost.size(), 10u);
}

TEST(Watchdog, RestartsTenTimesThenGivesUpAtTheEleventhEnding) {
  Rig rig;
  store_child(*rig.state, rig.start());  // what the start-up thread stored
  watch_local_server(rig.life());        // returns once it gives up
  EXPECT_EQ(rig.started.size(), 11u);    // the first start and ten restarts
  EXPECT_EQ(rig.clock.sleeps.front(), WATCHDOG_INTERVAL);
  // Given up, the restart command still starts a server on request.
  EXPECT_EQ(restart_local_server_blocking(rig.life()), std::nullopt);
  EXPECT_EQ(rig.started.size(), 12u);
  EXPECT_TRUE(rig.started[10]->killed);  // the ended one it took out was stopped and waited for
  EXPECT_TRUE(rig.started[10]->waited);
}

TEST(Watchdog, KeepsRestartingWhenEndingsAreSpreadOut) {
  Rig rig;
  rig.ends_after_polls = 59;  // about two minutes of life each
  store_child(*rig.state, rig.start());
  rig.during_start = [&] {
    if (rig.started.size() == 29) rig.state->exiting = true;  // the 30th start meets the exit
  };
  watch_local_server(rig.life());
  EXPECT_EQ(rig.started.size(), 30u);
  // The start that met the exit was killed and waited for, never stored.
  EXPECT_TRUE(rig.started.back()->killed);
  EXPECT_TRUE(rig.started.back()->waited);
  EXPECT_NE(rig.state->child, nullptr);  // still the previous (ended) one, not the new one
}

TEST(Watchdog, IdlesOnAnEmptySlotAndEndsWhenExiting) {
  Rig rig;
  rig.can_start = false;
  store_child(*rig.state, rig.start());  // nothing started
  int passes = 0;
  LifeCycle life = rig.life();
  life.state = [&]() -> std::shared_ptr<LocalServerState> {
    if (++passes == 5) rig.state->exiting = true;
    return passes == 2 ? nullptr : rig.state;  // a pass without managed state waits too
  };
  watch_local_server(life);
  EXPECT_EQ(passes, 5);
  EXPECT_TRUE(rig.started.empty());
}

TEST(RestartCommand, AnswersTheTextsOfItsFailures) {
  Rig rig;
  LifeCycle no_state = rig.life();
  no_state.state = [] { return std::shared_ptr<LocalServerState>(); };
  EXPECT_EQ(restart_local_server_blocking(no_state), "Cette version n'embarque pas de serveur local.");

  rig.can_start = false;
  EXPECT_EQ(restart_local_server_blocking(rig.life()), "Le serveur local est introuvable : réinstallez l'application.");
  EXPECT_EQ(rig.state->child, nullptr);
}

TEST(RestartCommand, StopsTheRunningServerBeforeStartingAnother) {
  Rig rig;
  rig.ends_after_polls = -1;
  store_child(*rig.state, rig.start());
  EXPECT_EQ(restart_local_server_blocking(rig.life()), std::nullopt);
  ASSERT_EQ(rig.started.size(), 2u);
  EXPECT_TRUE(rig.started[0]->killed && rig.started[0]->waited);
  EXPECT_FALSE(rig.started[1]->killed);
  ASSERT_NE(rig.state->child, nullptr);
  EXPECT_EQ(rig.state->child->poll(), ChildProcess::Poll::running);
}

TEST(RestartCommand, AStartMetByTheExitIsStoppedNotStored) {
  Rig rig;
  rig.during_start = [&] { rig.state->exiting = true; };
  EXPECT_EQ(restart_local_server_blocking(rig.life()), std::nullopt);
  ASSERT_EQ(rig.started.size(), 1u);
  EXPECT_TRUE(rig.started[0]->killed && rig.started[0]->waited);
  EXPECT_EQ(rig.state->child, nullptr);
}

TEST(StoreChild, KeepsALiveServerAndStopsTheNewerOne) {
  Rig rig;
  rig.ends_after_polls = -1;
  store_child(*rig.state, rig.start());
  store_child(*rig.state, rig.start());  // the watchdog and the restart command both started one
  EXPECT_FALSE(rig.started[0]->killed);
  EXPECT_TRUE(rig.started[1]->killed && rig.started[1]->waited);
  // An empty result does not wipe out a live server either.
  store_child(*rig.state, nullptr);
  ASSERT_NE(rig.state->child, nullptr);
  EXPECT_FALSE(rig.started[0]->killed);
}

TEST(StoreChild, ReplacesAnEndedServer) {
  Rig rig;
  store_child(*rig.state, rig.start());  // ends at its first poll
  rig.ends_after_polls = -1;
  store_child(*rig.state, rig.start());
  EXPECT_FALSE(rig.started[1]->killed);
  EXPECT_EQ(rig.state->child->poll(), ChildProcess::Poll::running);
}

TEST(StopAtExit, SetsExitingThenKillsAndWaitsForTheServer) {
  Rig rig;
  rig.ends_after_polls = -1;
  store_child(*rig.state, rig.start());
  stop_at_exit(rig.state.get());
  EXPECT_TRUE(rig.state->exiting.load());
  EXPECT_TRUE(rig.started[0]->killed && rig.started[0]->waited);
  EXPECT_EQ(rig.state->child, nullptr);
  stop_at_exit(nullptr);  // no managed state: nothing to do
}

TEST(StopAtExit, WaitsForARestartHoldingTheLock) {
  // The exit takes the lock only after `exiting` is set, so a restart in progress either stores its
  // server before the exit takes it, or sees `exiting` and stops it itself: none survives.
  for (int round = 0; round < 50; ++round) {
    Rig rig;
    rig.ends_after_polls = -1;
    std::thread restart([&] { restart_local_server_blocking(rig.life()); });
    stop_at_exit(rig.state.get());
    restart.join();
    for (const auto& life : rig.started) EXPECT_TRUE(life->killed) << "round " << round;
    EXPECT_EQ(rig.state->child, nullptr);
  }
}

TEST(ReadinessWait, PollsEvery200msForAtMost20s) {
  FakeClock clock;
  int attempts = 0;
  EXPECT_FALSE(wait_for_port(
      clock,
      [&] {
        ++attempts;
        return false;
      },
      LOCAL_SERVER_READY_TIMEOUT, LOCAL_SERVER_POLL_INTERVAL));
  EXPECT_EQ(attempts, 100);  // 20 s / 200 ms
  for (const auto s : clock.sleeps) EXPECT_EQ(s, 200ms);

  FakeClock quick;
  attempts = 0;
  EXPECT_TRUE(wait_for_port(
      quick, [&] { return ++attempts == 3; }, 20s, 15ms));
  EXPECT_EQ(quick.sleeps.size(), 2u);
}

TEST(StopAtExit, WaitsForAStartUnderWayToStopItsServer) {
  for (int round = 0; round < 20; ++round) {
    Rig rig;
    rig.ends_after_polls = -1;
    std::promise<void> begun;
    rig.during_start = [&] {
      begun.set_value();
      std::this_thread::sleep_for(20ms);  // the process is being created
    };
    std::thread restart([&] { restart_local_server_blocking(rig.life()); });
    begun.get_future().wait();
    stop_at_exit(rig.state.get());
    // Checked before joining: the exit itself waited until the new server was stopped.
    ASSERT_EQ(rig.started.size(), 1u);
    EXPECT_TRUE(rig.started[0]->killed && rig.started[0]->waited);
    restart.join();
    EXPECT_EQ(rig.state->child, nullptr);
  }
}

TEST(StopAtExit, NoStartBeginsOnceTheExitHasBegun) {
  Rig rig;
  stop_at_exit(rig.state.get());
  EXPECT_FALSE(start_and_store(rig.life(), *rig.state));
  EXPECT_TRUE(rig.started.empty());
}

TEST(ReadinessWait, GivesUpWhenAbandoned) {
  FakeClock clock;
  int attempts = 0;
  EXPECT_FALSE(wait_for_port(
      clock,
      [&] {
        ++attempts;
        return false;
      },
      20s, 200ms, [&] { return attempts == 4; }));
  EXPECT_EQ(attempts, 4);
}
