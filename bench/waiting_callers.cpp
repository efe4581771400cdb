// Callers that hold connections without requests, and sign-ins that wait their turn, beside a
// probe on the trivial endpoint, all against the real zelko-server on loopback; a plain program,
// run by hand. Prints each phase's probe p50/p99 and its ratio to the idle probe of the same run,
// then the correct sign-in's time beside wrong ones, as a ratio to the sign-in alone.
// Run: build/bench/zelko_waiting_callers       (IDLE=1000 TRICKLING=300 LOOPERS=16 CROWD=300;
//      SIGN_INS_ONLY=1 for the correct sign-ins alone and at once, with each burst's answers)
#include "support/api.hpp"
#include "support/callers.hpp"

#include <sys/epoll.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <queue>
#include <thread>

namespace {

using namespace zelko::test;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

int setting(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

// The trivial endpoint, once every 5 ms, over one kept-alive connection, for `calls` calls.
std::vector<double> probe(const ServerProcess& server, int calls) {
  auto c = server.client();
  c->set_keep_alive(true);
  std::vector<double> ms;
  for (int i = 0; i < calls; ++i) {
    const auto start = Clock::now();
    auto res = c->Get("/api/v1/local/sync/state");
    ms.push_back(res && res->status == 200 ? ms_since(start) : 60'000.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return ms;
}

// `idle` kept-alive connections that send a GET every 4 s (under the 5 s the server keeps an idle
// one), and `trickling` ones that send a request head a byte every 200 ms and open again once cut
// off; all on one thread, over epoll and a queue of due times, so that driving 1,300 sockets
// costs the shared cores little beside the server it loads.
class Crowd {
 public:
  Crowd(int port, int idle, int trickling) : port_(port) {
    for (int i = 0; i < idle + trickling; ++i) conns_.push_back({-1, i >= idle, {}, 0});
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    thread_ = std::thread([this] { run(); });
  }
  ~Crowd() {
    stopping_ = true;
    thread_.join();
    for (auto& c : conns_)
      if (c.fd >= 0) ::close(c.fd);
    ::close(epoll_);
  }
  std::atomic<int> idle_answers{0}, cut_off{0};

 private:
  struct Conn {
    int fd;
    bool trickles;
    std::string in;
    std::size_t sent;
  };
  using Due = std::pair<Clock::time_point, std::size_t>;

  void drop(std::size_t i) {
    auto& c = conns_[i];
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, c.fd, nullptr);
    ::close(c.fd);
    c.fd = -1;
    if (c.trickles) ++cut_off;
    due_.push({Clock::now(), i});  // opens again at once
  }

  void run() {
    const std::string get = http_request(port_, "GET", "/api/v1/local/sync/state");
    const std::string head = "GET /api/v1/local/sync/state HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                             "\r\nX-Lent: " + std::string(200, 'a');
    // Spread the idle ones' requests over the 4 s.
    const auto start = Clock::now();
    for (std::size_t i = 0; i < conns_.size(); ++i)
      due_.push({start + std::chrono::milliseconds(conns_[i].trickles ? i % 200 : i * 4000 / conns_.size()), i});
    std::vector<epoll_event> events(256);
    while (!stopping_) {
      int timeout = 20;
      if (!due_.empty())
        timeout = static_cast<int>(std::clamp<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(due_.top().first - Clock::now()).count(), 0, 20));
      const int n = ::epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), timeout);
      for (int e = 0; e < n; ++e) {
        const auto i = static_cast<std::size_t>(events[e].data.u64);
        auto& c = conns_[i];
        if (c.fd < 0) continue;
        char buf[4096];
        const auto got = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (got <= 0) {
          drop(i);
          continue;
        }
        c.in.append(buf, static_cast<std::size_t>(got));
        while (take_reply(c.in)) ++idle_answers;
      }
      const auto now = Clock::now();
      while (!due_.empty() && due_.top().first <= now) {
        const auto i = due_.top().second;
        due_.pop();
        auto& c = conns_[i];
        if (c.fd < 0) {
          c.fd = connect_from(port_);
          c.sent = 0;
          c.in.clear();
          if (c.fd < 0) {
            due_.push({now + std::chrono::milliseconds(50), i});
            continue;
          }
          epoll_event ev{};
          ev.events = EPOLLIN | EPOLLRDHUP;
          ev.data.u64 = i;
          ::epoll_ctl(epoll_, EPOLL_CTL_ADD, c.fd, &ev);
        }
        if (c.trickles) {
          if (::send(c.fd, head.data() + (c.sent % head.size()), 1, MSG_NOSIGNAL) != 1) {
            drop(i);
            continue;
          }
          ++c.sent;
          due_.push({now + std::chrono::milliseconds(200), i});
        } else {
          if (!send_all(c.fd, get)) {
            drop(i);
            continue;
          }
          due_.push({now + std::chrono::seconds(4), i});
        }
      }
    }
  }

  int port_;
  int epoll_ = -1;
  std::vector<Conn> conns_;
  std::priority_queue<Due, std::vector<Due>, std::greater<>> due_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

std::string made_up_phone(std::uint64_t i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "+22465%07llu", static_cast<unsigned long long>(i % 10'000'000));
  return buf;
}

// The admin's correct sign-in `count` times, a quarter second apart; each one's time in ms.
std::vector<double> correct_sign_ins(Provisioned& p, int count) {
  std::vector<double> ms;
  for (int i = 0; i < count; ++i) {
    const auto start = Clock::now();
    const auto a = p.sign_in(p.admin().phone, p.admin().password);
    ms.push_back(a.status == 200 ? ms_since(start) : 60'000.0);
    if (a.status != 200) std::fprintf(stderr, "  sign-in %d: %d %s\n", i, a.status, a.body.dump().c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return ms;
}

void row(const char* what, const std::vector<double>& ms, double idle_p50, double idle_p99) {
  const double p50 = quantile(ms, 0.5), p99 = quantile(ms, 0.99);
  std::printf("| %s | %zu | %.2f ms | %.2f ms | %.2f | %.2f |\n", what, ms.size(), p50, p99, p50 / idle_p50,
              p99 / idle_p99);
  std::fflush(stdout);
}

}  // namespace

int main() {
  // A thousand connections need more descriptors than the usual soft limit; the server is our child.
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 65536);
  ::setrlimit(RLIMIT_NOFILE, &limit);
  const int idle = setting("IDLE", 1000), trickling = setting("TRICKLING", 300);
  const int loopers = setting("LOOPERS", 16), crowd = setting("CROWD", 300), calls = setting("CALLS", 400);

  const bool sign_ins_only = setting("SIGN_INS_ONLY", 0) != 0;

  Provisioned p;
  const int port = p.server().port();
  double idle_p50 = 0, idle_p99 = 0;
  if (!sign_ins_only) {
    std::printf("| phase | calls | p50 | p99 | p50 / idle | p99 / idle |\n|---|---|---|---|---|---|\n");
    const auto idle_ms = probe(p.server(), calls);
    idle_p50 = quantile(idle_ms, 0.5);
    idle_p99 = quantile(idle_ms, 0.99);
    row("trivial, nothing else", idle_ms, idle_p50, idle_p99);
    {
      Crowd c(port, idle, trickling);
      std::this_thread::sleep_for(std::chrono::seconds(5));  // every idle one has sent and is waiting again
      const auto ms = probe(p.server(), calls);
      char what[128];
      std::snprintf(what, sizeof what, "trivial beside %d idle kept-alive and %d trickling", idle, trickling);
      row(what, ms, idle_p50, idle_p99);
      std::printf("  (idle connections' answers %d, tricklers cut off %d)\n", c.idle_answers.load(), c.cut_off.load());
    }
    std::this_thread::sleep_for(std::chrono::seconds(6));  // the crowd's connections are gone
  }

  const auto alone = correct_sign_ins(p, 10);
  const double hash = quantile(alone, 0.5);
  std::printf("\n| sign-in | calls | p50 | max | p50 / alone | max / alone |\n|---|---|---|---|---|---|\n");
  std::printf("| correct, alone | %zu | %.0f ms | %.0f ms | 1 | %.2f |\n", alone.size(), hash,
              *std::max_element(alone.begin(), alone.end()), *std::max_element(alone.begin(), alone.end()) / hash);
  {
    // A burst: 8 correct sign-ins sent at once, 5 times; each waits its turn for a hashing slot.
    std::vector<double> ms;
    std::vector<std::string> bursts;
    int refused = 0;
    for (int round = 0; round < 5; ++round) {
      std::vector<std::thread> threads;
      std::mutex m;
      // When each answer came, from the burst's start: the two slots' turns show as pairs.
      std::vector<double> answered;
      const auto burst = Clock::now();
      const auto body = json{{"phone", p.admin().phone}, {"password", p.admin().password}}.dump();
      for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
          auto c = p.server().client();
          c->set_read_timeout(std::chrono::seconds(60));
          const auto start = Clock::now();
          auto r = c->Post("/api/v1/auth/login", body, "application/json");
          const double took = ms_since(start);
          std::lock_guard lock(m);
          ms.push_back(took);
          answered.push_back(ms_since(burst));
          if (!r || r->status != 200) ++refused;
        });
      for (auto& t : threads) t.join();
      std::sort(answered.begin(), answered.end());
      std::string line;
      for (const double at : answered) line += (line.empty() ? "" : " ") + std::to_string(std::lround(at));
      bursts.push_back(line);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    std::printf(
        "| 8 at once, 5 times | %zu | %.0f ms | %.0f ms (p99 %.0f ms) | %.2f | %.2f (p99 / alone %.2f; refused %d) |\n",
        ms.size(), quantile(ms, 0.5), *std::max_element(ms.begin(), ms.end()), quantile(ms, 0.99),
        quantile(ms, 0.5) / hash, *std::max_element(ms.begin(), ms.end()) / hash, quantile(ms, 0.99) / hash, refused);
    for (std::size_t i = 0; i < bursts.size(); ++i)
      std::printf("  (burst %zu answered at, ms: %s)\n", i + 1, bursts[i].c_str());
    std::fflush(stdout);
  }
  const auto beside = [&](int n, const char* from, const char* what) {
    Loopers wrong(
        port, n,
        [port](std::uint64_t i) {
          return http_request(port, "POST", "/api/v1/auth/login",
                              json{{"phone", made_up_phone(i)}, {"password", "devine-moi"}}.dump());
        },
        from);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const auto ms = correct_sign_ins(p, 10);
    const auto probe_ms = probe(p.server(), 200);
    std::printf("| correct, beside %d looping wrong ones %s | %zu | %.0f ms | %.0f ms | %.2f | %.2f |\n", n, what,
                ms.size(), quantile(ms, 0.5), *std::max_element(ms.begin(), ms.end()), quantile(ms, 0.5) / hash,
                *std::max_element(ms.begin(), ms.end()) / hash);
    std::printf("  (trivial meanwhile: p50 %.2f ms, p99 %.2f ms, p99 / idle %.2f; wrong ones answered %d, 429 %d)\n",
                quantile(probe_ms, 0.5), quantile(probe_ms, 0.99), quantile(probe_ms, 0.99) / idle_p99,
                wrong.answered.load(), wrong.busy_429.load());
    std::fflush(stdout);
  };
  if (sign_ins_only) return 0;
  beside(loopers, "127.0.0.2", "(another address)");
  beside(crowd, "127.0.0.2", "(another address)");
  return 0;
}
