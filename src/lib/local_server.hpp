// The local server's life cycle: start and readiness wait, the watchdog with its restart history, the
// restart command's body and the stop at exit. The operating-system side (processes, clock) is
// injected, so the rules run in tests without processes.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "zelko/framework/app.hpp"

namespace zelko::shell {

using namespace std::chrono_literals;

inline constexpr std::uint16_t LOCAL_SERVER_PORT = 8765;
inline constexpr std::chrono::milliseconds LOCAL_SERVER_READY_TIMEOUT = 20s;
inline constexpr std::chrono::milliseconds LOCAL_SERVER_POLL_INTERVAL = 200ms;
inline constexpr std::uint64_t SPLASH_MIN_DURATION = 3500;  // ms
inline constexpr std::chrono::milliseconds WATCHDOG_INTERVAL = 2s;
inline constexpr std::chrono::seconds RESTART_WINDOW = 600s;
inline constexpr std::size_t MAX_RESTARTS_PER_WINDOW = 10;

inline constexpr const char* kNoLocalServerState = "Cette version n'embarque pas de serveur local.";
inline constexpr const char* kLocalServerMissing = "Le serveur local est introuvable : réinstallez l'application.";

class ChildProcess {
 public:
  enum class Poll { running, ended, failed };
  virtual ~ChildProcess() = default;
  virtual void kill() = 0;  // errors ignored
  virtual void wait() = 0;  // until it has ended; errors ignored
  virtual Poll poll() = 0;  // without waiting
};
using Child = std::unique_ptr<ChildProcess>;

struct LocalServerState {
  std::mutex mutex;
  Child child;  // guarded by mutex
  std::atomic<bool> exiting{false};

  // Starts under way (start-up thread, watchdog, restart command). The exit waits for them to end,
  // since a server started but not yet stored would otherwise outlive the application.
  std::mutex starts_mutex;
  std::condition_variable starts_done;
  int starts = 0;
};

class Clock {
 public:
  using Instant = std::chrono::steady_clock::time_point;
  virtual ~Clock() = default;
  virtual Instant now() = 0;
  virtual void sleep_for(std::chrono::nanoseconds d) = 0;
};
Clock& steady_clock();

// ZELKO_SPLASH_MS: an unsigned decimal that fits 64 bits, one leading "+" allowed; anything else
// (absent, empty, a sign "-", a space, another character, overflow) gives SPLASH_MIN_DURATION.
std::uint64_t splash_min_duration(const char* value);

// The watchdog's restarts of the last RESTART_WINDOW.
class RestartHistory {
 public:
  // Drops the instants RESTART_WINDOW or more in the past (whole seconds); then false when
  // MAX_RESTARTS_PER_WINDOW remain (the watchdog gives up), else records `now` and answers true.
  bool admit(Clock::Instant now);
  std::size_t size() const { return instants_.size(); }

 private:
  std::vector<Clock::Instant> instants_;
};

struct LifeCycle {
  std::function<std::shared_ptr<LocalServerState>()> state;  // the managed state, or null
  std::function<Child()> start_server;                       // start_local_server
  Clock* clock = nullptr;
};

void stop_child(ChildProcess& child);  // kill, then wait

// Stores a freshly started process. When the slot already holds a live process (the watchdog and the
// restart command started one each), the newer one is stopped rather than orphaned.
void store_child(LocalServerState& state, Child child);

// Body of the watchdog thread; returns when exiting, or when the restart limit is reached.
void watch_local_server(const LifeCycle& life);

// Body of the restart command; nullopt on success, else the French text.
std::optional<std::string> restart_local_server_blocking(const LifeCycle& life);

// The Exit event: set `exiting`, then take, kill and wait for the stored process.
void stop_at_exit(LocalServerState* state);

// Tries `connect` until it succeeds, pausing `interval` after each failure, for at most `timeout`,
// and no longer once `abandon` is true.
bool wait_for_port(
    Clock& clock, const std::function<bool()>& connect, std::chrono::nanoseconds timeout,
    std::chrono::nanoseconds interval, const std::function<bool()>& abandon = [] { return false; });
bool connect_loopback(std::uint16_t port);

// Starts a server and either stores it or, when the application is exiting, stops it; counted in
// `starts` all along. nullopt when nothing was started.
bool start_and_store(const LifeCycle& life, LocalServerState& state);

// A zelko-server left on `port` by an earlier run (an orphan of a shell that died, or one started by
// hand) that holds the database of `data_dir` is ours: it is stopped (SIGTERM, SIGKILL after `grace`).
// Anything else on the port is left alone; our own start then meets the port taken.
enum class OrphanCheck { none, foreign, replaced, stuck };
inline constexpr std::chrono::milliseconds ORPHAN_STOP_GRACE = 5s;
OrphanCheck replace_orphan_server(const std::filesystem::path& data_dir, std::uint16_t port,
                                  std::chrono::milliseconds grace = ORPHAN_STOP_GRACE);

// The real thing, through the framework. The readiness wait is given up as soon as `abandon` is true.
// The first start of a run first replaces an orphan of our data folder.
enum class StartKind { first, again };
Child start_local_server(
    const framework::AppHandle& app, const std::function<bool()>& abandon = [] { return false; },
    StartKind kind = StartKind::again);
LifeCycle app_life_cycle(const framework::AppHandle& app);
void run_startup_sequence(framework::AppHandle app);

}  // namespace zelko::shell
