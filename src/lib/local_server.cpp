#include "local_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <thread>

#include "zelko/framework/process.hpp"

namespace zelko::shell {

namespace fs = std::filesystem;

namespace {

class SteadyClock final : public Clock {
 public:
  Instant now() override { return std::chrono::steady_clock::now(); }
  void sleep_for(std::chrono::nanoseconds d) override { std::this_thread::sleep_for(d); }
};

class ServerProcess final : public ChildProcess {
 public:
  explicit ServerProcess(std::unique_ptr<framework::Process> p) : process_(std::move(p)) {}
  void kill() override { process_->kill(); }
  void wait() override { process_->wait(); }
  Poll poll() override {
    switch (process_->poll()) {
      case framework::Process::State::running:
        return Poll::running;
      case framework::Process::State::ended:
        return Poll::ended;
      case framework::Process::State::unknown:
        break;
    }
    return Poll::failed;
  }

 private:
  std::unique_ptr<framework::Process> process_;
};

}  // namespace

Clock& steady_clock() {
  static SteadyClock clock;
  return clock;
}

std::uint64_t splash_min_duration(const char* value) {
  if (!value) return SPLASH_MIN_DURATION;
  std::string_view text(value);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return SPLASH_MIN_DURATION;
  std::uint64_t result = 0;
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  for (char c : text) {
    if (c < '0' || c > '9') return SPLASH_MIN_DURATION;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (result > (kMax - digit) / 10) return SPLASH_MIN_DURATION;
    result = result * 10 + digit;
  }
  return result;
}

bool RestartHistory::admit(Clock::Instant now) {
  std::erase_if(instants_, [&](Clock::Instant t) {
    return std::chrono::duration_cast<std::chrono::seconds>(now - t) >= RESTART_WINDOW;
  });
  if (instants_.size() >= MAX_RESTARTS_PER_WINDOW) return false;
  instants_.push_back(now);
  return true;
}

void stop_child(ChildProcess& child) {
  child.kill();
  child.wait();
}

void store_child(LocalServerState& state, Child child) {
  Child released;
  {
    std::lock_guard lock(state.mutex);
    // `exiting` is read under the lock: the exit sets it before taking the lock, so a server stored
    // after the exit emptied the slot would outlive the application.
    if (state.exiting.load() || (state.child && state.child->poll() != ChildProcess::Poll::ended)) {
      released = std::move(child);  // keep the one already running
    } else {
      released = std::move(state.child);
      state.child = std::move(child);
    }
  }
  if (released && released->poll() != ChildProcess::Poll::ended) stop_child(*released);
}

void watch_local_server(const LifeCycle& life) {
  RestartHistory history;
  for (;;) {
    life.clock->sleep_for(WATCHDOG_INTERVAL);
    const auto state = life.state();
    if (!state) continue;
    if (state->exiting.load()) return;
    {
      std::lock_guard lock(state->mutex);
      if (!state->child) continue;
      if (state->child->poll() != ChildProcess::Poll::ended) continue;
    }
    if (!history.admit(life.clock->now())) return;  // given up for good
    start_and_store(life, *state);
    if (state->exiting.load()) return;
  }
}

bool start_and_store(const LifeCycle& life, LocalServerState& state) {
  {
    // Checked under this mutex, which the exit takes only after setting `exiting`: either the exit
    // waits for this start, or this start sees the exit and does not begin.
    std::lock_guard lock(state.starts_mutex);
    if (state.exiting.load()) return false;
    ++state.starts;
  }
  Child fresh = life.start_server();
  const bool started = fresh != nullptr;
  if (state.exiting.load()) {
    if (fresh) stop_child(*fresh);
  } else {
    store_child(state, std::move(fresh));
  }
  {
    std::lock_guard lock(state.starts_mutex);
    --state.starts;
  }
  state.starts_done.notify_all();
  return started;
}

std::optional<std::string> restart_local_server_blocking(const LifeCycle& life) {
  const auto state = life.state();
  if (!state) return std::string(kNoLocalServerState);
  {
    std::lock_guard lock(state->mutex);
    Child old = std::move(state->child);
    if (old) stop_child(*old);
  }
  if (!start_and_store(life, *state)) return std::string(kLocalServerMissing);
  return std::nullopt;
}

void stop_at_exit(LocalServerState* state) {
  if (!state) return;
  state->exiting.exchange(true, std::memory_order_seq_cst);
  {
    std::lock_guard lock(state->mutex);
    Child child = std::move(state->child);
    if (child) stop_child(*child);
  }
  // A start under way sees `exiting` when it returns and stops its server itself; its readiness wait
  // gives up at once, so this is short.
  std::unique_lock lock(state->starts_mutex);
  state->starts_done.wait_for(lock, 30s, [&] { return state->starts == 0; });
}

bool wait_for_port(Clock& clock, const std::function<bool()>& connect, std::chrono::nanoseconds timeout,
                   std::chrono::nanoseconds interval, const std::function<bool()>& abandon) {
  const auto deadline = clock.now() + timeout;
  for (;;) {
    if (clock.now() >= deadline || abandon()) return false;
    if (connect()) return true;
    clock.sleep_for(interval);
  }
}

bool connect_loopback(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

OrphanCheck replace_orphan_server(const fs::path& data_dir, std::uint16_t port, std::chrono::milliseconds grace) {
  const auto pid = framework::loopback_listener(port);
  if (!pid) return OrphanCheck::none;
  const auto process = framework::RunningProcess::inspect(*pid);
  // Ours: our server program, with our database open. Its path may differ (an older install, a build
  // started by hand); the database may not, and a program of any other name is never touched.
  if (!process || process->executable().filename() != "zelko-server" || !process->holds_open(data_dir / "zelko.db"))
    return OrphanCheck::foreign;
  if (!process->stop(grace)) return OrphanCheck::stuck;
  std::fprintf(stderr, "zelko-caisse : serveur local d'une session précédente arrêté (pid %d)\n",
               static_cast<int>(process->pid()));
  return OrphanCheck::replaced;
}

Child start_local_server(const framework::AppHandle& app, const std::function<bool()>& abandon, StartKind kind) {
  const auto resources = app.resource_dir();
  if (!resources) return nullptr;
  const fs::path exe = *resources / "zelko-server" / "zelko-server";
  std::error_code ec;
  if (const auto st = fs::status(exe, ec); ec || !fs::exists(st)) return nullptr;
  const auto local = app.local_data_dir();
  if (!local) return nullptr;
  const fs::path data = fs::absolute(*local / "local-server", ec);
  if (ec) return nullptr;
  fs::create_directories(data, ec);
  if (ec) return nullptr;

  if (kind == StartKind::first) replace_orphan_server(data, LOCAL_SERVER_PORT);

  framework::SpawnOptions options;
  options.program = exe;
  options.end_with_us = true;
  options.extra_env = {{"ZELKO_DATA_DIR", data.string()}, {"ZELKO_LOCAL_PORT", std::to_string(LOCAL_SERVER_PORT)}};
  options.working_dir = exe.parent_path();
  int err = 0;
  auto process = framework::Process::spawn(options, err);
  if (!process) return nullptr;

  // A time-out is no failure: the web client does its own waiting.
  wait_for_port(
      steady_clock(), [] { return connect_loopback(LOCAL_SERVER_PORT); }, LOCAL_SERVER_READY_TIMEOUT,
      LOCAL_SERVER_POLL_INTERVAL, abandon);
  return std::make_unique<ServerProcess>(std::move(process));
}

LifeCycle app_life_cycle(const framework::AppHandle& app) {
  LifeCycle life;
  life.state = [app] { return app.state<LocalServerState>(); };
  life.start_server = [app] {
    const auto state = app.state<LocalServerState>();
    return start_local_server(app, [state] { return state && state->exiting.load(); });
  };
  life.clock = &steady_clock();
  return life;
}

void run_startup_sequence(framework::AppHandle app) {
  Clock& clock = steady_clock();
  const LifeCycle life = app_life_cycle(app);

  // The server starts while the framework creates the windows: its start-up overlaps theirs.
  if (const auto state = life.state()) {
    LifeCycle first = life;
    first.start_server = [app, state] {
      return start_local_server(
          app, [state] { return state->exiting.load(); }, StartKind::first);
    };
    start_and_store(first, *state);
  }

  try {
    std::thread([life] { watch_local_server(life); }).detach();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zelko-caisse : surveillance du serveur local impossible : %s\n", e.what());
  }

  // The minimum is the splash window's own time on screen, counted from its creation; the readiness
  // wait above counts towards it when the windows came first.
  const auto shown = app.wait_for_start_windows();
  const std::uint64_t minimum_ms = splash_min_duration(std::getenv("ZELKO_SPLASH_MS"));
  const auto cap = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::hours(24 * 365 * 100));
  const auto minimum =
      minimum_ms > static_cast<std::uint64_t>(cap.count()) ? cap : std::chrono::milliseconds(minimum_ms);
  const auto elapsed = clock.now() - shown;
  if (elapsed < minimum) clock.sleep_for(minimum - elapsed);

  if (const auto splash = app.window("splash")) splash->close();
  if (const auto main = app.window("main")) {
    main->show();
    main->focus();
  }
}

}  // namespace zelko::shell
