#include "http/connection.hpp"

#include "http/body.hpp"
#include "http/workers.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <queue>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace zelko::http {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Requests run whole on one worker, so the loop reads this after each one.
thread_local bool t_close_after_reply = false;

// A request is given to a worker at its head when its body is larger than a JSON body may be: the
// router refuses it unread, and an upload reads the rest within its budget, as it arrives.
constexpr std::size_t kMostBufferedBody = kMaxJsonBody;
// A head that has not ended within this many bytes goes to httplib as it is, to be refused.
constexpr std::size_t kMostBufferedHead = 64u << 10;
// Connections whose time ran out closed in one turn of the loop.
constexpr std::size_t kMostClosedAtOnce = 32;
// Reply bytes held to leave in one send.
constexpr std::size_t kHeldReply = 16u << 10;
// How long a worker waits on a connection for its next request before handing it back to the loop.
constexpr auto kNextRequestWait = std::chrono::microseconds(1500);

milliseconds left_until(Clock::time_point until) {
  return std::max(milliseconds(0), std::chrono::duration_cast<milliseconds>(until - Clock::now()));
}

// Waits until the socket is ready, at most until `until`; false when the time ran out.
bool wait_ready(socket_t sock, short events, Clock::time_point until) {
  for (;;) {
    const auto left = left_until(until);
    if (left.count() <= 0) return false;
    pollfd p{sock, events, 0};
    const int rc = ::poll(&p, 1, static_cast<int>(left.count()));
    if (rc > 0) return true;
    if (rc < 0 && errno != EINTR) return false;
  }
}

void address_of(socket_t sock, bool peer, std::string& ip, int& port) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  const int rc = peer ? ::getpeername(sock, reinterpret_cast<sockaddr*>(&addr), &len)
                      : ::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
  if (rc != 0) return;
  char text[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(&addr);
    ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
    port = ntohs(a->sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(&addr);
    ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
    port = ntohs(a->sin6_port);
  }
  ip = text;
}

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Whether a chunked body starting at `at` has ended (its last chunk and trailers are in).
bool chunked_body_ended(std::string_view bytes, std::size_t at) {
  for (;;) {
    const auto eol = bytes.find("\r\n", at);
    if (eol == std::string_view::npos) return false;
    std::size_t size = 0;
    std::size_t digits = 0;
    for (std::size_t i = at; i < eol; ++i, ++digits) {
      const char c = bytes[i];
      int v;
      if (c >= '0' && c <= '9')
        v = c - '0';
      else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
      else
        break;                                         // a chunk extension
      if (size > (std::size_t{1} << 40)) return true;  // absurd: httplib refuses it
      size = size * 16 + static_cast<std::size_t>(v);
    }
    if (digits == 0) return true;  // malformed: httplib refuses it
    if (size == 0) {
      // Trailers, then an empty line.
      std::size_t line = eol + 2;
      for (;;) {
        const auto end = bytes.find("\r\n", line);
        if (end == std::string_view::npos) return false;
        if (end == line) return true;
        line = end + 2;
      }
    }
    at = eol + 2 + size + 2;
    if (at > bytes.size()) return false;
  }
}

// Whether `bytes` hold a whole request (head and body) to hand to a worker, or one that should
// go now anyway (too large to keep, or malformed: httplib answers it).
bool request_arrived(std::string_view bytes) {
  const auto head_end = bytes.find("\r\n\r\n");
  if (head_end == std::string_view::npos) return bytes.size() > kMostBufferedHead;
  const std::size_t body_at = head_end + 4;
  std::string_view head = bytes.substr(0, head_end + 2);
  head.remove_prefix(std::min(head.size(), head.find("\r\n") + 2));  // the request line
  std::optional<std::string_view> length;
  bool chunked = false;
  while (!head.empty()) {
    const auto eol = head.find("\r\n");
    const auto line = head.substr(0, eol);
    head.remove_prefix(std::min(head.size(), eol + 2));
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const auto name = trim(line.substr(0, colon));
    const auto value = trim(line.substr(colon + 1));
    if (same_name(name, "Content-Length"))
      length = value;
    else if (same_name(name, "Transfer-Encoding"))
      chunked = true;
    // The caller waits for a "100 Continue" before its body: the worker sends it.
    else if (same_name(name, "Expect"))
      return true;
  }
  if (chunked) return bytes.size() - body_at > kMostBufferedBody || chunked_body_ended(bytes, body_at);
  if (!length) return true;
  if (length->empty() || length->size() > 18 ||
      !std::all_of(length->begin(), length->end(), [](char c) { return c >= '0' && c <= '9'; }))
    return true;
  const auto size = static_cast<std::size_t>(std::stoull(std::string(*length)));
  return size > kMostBufferedBody || bytes.size() - body_at >= size;
}

}  // namespace

struct Connection;

// The wait of one request between two of its runs.
struct Deferral {
  std::mutex mutex;
  bool woken = false;
  bool run_ended = false;
  std::shared_ptr<void> held;
  std::shared_ptr<ConnectionLoop> loop;
  std::shared_ptr<Connection> connection;
  Clock::time_point until;
};

namespace {

// What the request running on this thread may ask of the loop.
struct Run {
  bool again = false;                  // a second or later run
  std::shared_ptr<void> held;          // given by the waker, let go at the end of the run
  std::shared_ptr<Deferral> deferral;  // set when the run asked to run again
  std::shared_ptr<ConnectionLoop> loop;
  std::shared_ptr<Connection> connection;
};
thread_local Run* t_run = nullptr;

}  // namespace

// A socket stream over the bytes the loop has gathered, reading more from the socket when a
// request goes beyond them. A request's bytes stay until it is answered, so it can run again.
class RequestStream : public httplib::Stream {
 public:
  explicit RequestStream(socket_t sock) : sock_(sock) {}

  void start_request(Clock::time_point read_until) {
    read_until_ = read_until;
    write_until_.reset();
    pos_ = 0;
  }
  // Back to the request's first byte, to run it again.
  void rewind() { pos_ = 0; }
  // Drops the bytes of the request just answered.
  void consume() {
    bytes_.erase(0, pos_);
    pos_ = 0;
  }
  bool ran_out() const { return ran_out_; }
  std::string& bytes() { return bytes_; }

  bool is_readable() const override {
    if (pos_ < bytes_.size()) return true;
    pollfd p{sock_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }
  bool is_writable() const override {
    pollfd p{sock_, POLLOUT, 0};
    return ::poll(&p, 1, 0) > 0 && !(p.revents & (POLLERR | POLLHUP));
  }

  ssize_t read(char* ptr, std::size_t size) override {
    if (pos_ == bytes_.size()) {
      // What is held goes first: the caller may wait for it (a "100 Continue") before sending more.
      if (!flush()) return -1;
      if (!wait_ready(sock_, POLLIN, read_until_)) {
        ran_out_ = true;
        return -1;
      }
      char buffer[16384];
      ssize_t n;
      do n = ::recv(sock_, buffer, sizeof buffer, 0);
      while (n < 0 && errno == EINTR);
      if (n <= 0) return n;
      bytes_.append(buffer, static_cast<std::size_t>(n));
    }
    const auto count = std::min(size, bytes_.size() - pos_);
    std::memcpy(ptr, bytes_.data() + pos_, count);
    pos_ += count;
    return static_cast<ssize_t>(count);
  }

  // httplib writes a reply's head and its body apart: small pieces are held and leave together,
  // in one send and one segment, so the caller wakes once for the whole reply. The loop sends what
  // is held once the request has run (`flush`).
  ssize_t write(const char* ptr, std::size_t size) override {
    // A run that will run again sends nothing: its reply is the next run's.
    if (reply_dropped()) return static_cast<ssize_t>(size);
    // The reply's budget starts with its first byte: the time its handler took is not counted.
    if (!write_until_) write_until_ = Clock::now() + kReplyWriteBudget;
    if (held_.size() + size <= kHeldReply) {
      held_.append(ptr, size);
      return static_cast<ssize_t>(size);
    }
    if (!flush()) return -1;
    if (size <= kHeldReply) {
      held_.append(ptr, size);
      return static_cast<ssize_t>(size);
    }
    return send_all(ptr, size) ? static_cast<ssize_t>(size) : -1;
  }

  // Sends what is held; false when the caller stopped taking it.
  bool flush() {
    if (held_.empty()) return true;
    const bool sent = send_all(held_.data(), held_.size());
    held_.clear();
    return sent;
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override { address_of(sock_, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address_of(sock_, false, ip, port); }
  socket_t socket() const override { return sock_; }

 private:
  socket_t sock_;
  Clock::time_point read_until_{};
  std::optional<Clock::time_point> write_until_;
  // Tries the send first and waits only when the socket's buffer is full.
  bool send_all(const char* ptr, std::size_t size) {
    if (!write_until_) write_until_ = Clock::now() + kReplyWriteBudget;
    while (size > 0) {
      ssize_t n;
      do n = ::send(sock_, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
      while (n < 0 && errno == EINTR);
      if (n > 0) {
        ptr += n;
        size -= static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!wait_ready(sock_, POLLOUT, *write_until_)) return false;
        continue;
      }
      return false;
    }
    return true;
  }

  std::string bytes_;
  std::size_t pos_ = 0;
  bool ran_out_ = false;
  std::string held_;
};

struct Connection {
  enum class State { Waiting, Working, Parked, Closed };

  explicit Connection(socket_t s, std::size_t requests) : sock(s), stream(s), requests_left(requests) {}

  socket_t sock;
  RequestStream stream;
  std::size_t requests_left;
  State state = State::Waiting;  // guarded by the loop's mutex
  // While waiting: when the connection is let go (idle too long, or its request too slow).
  Clock::time_point until{};
  // When the request being gathered must have arrived; it keeps that deadline on its worker.
  Clock::time_point read_until{};
  bool idle = true;  // no byte of a next request yet
  // How far the gathered bytes were searched for the head's end: a head trickled a byte at a
  // time is searched once, not again from its start on each byte.
  std::size_t head_searched = 0;
  // For the next run, set when a wait ends.
  bool again = false;
  std::shared_ptr<void> held;
};

// One thread waits on every open connection (epoll) and on the requests that wait to run again;
// the workers only run requests that have arrived.
class ConnectionLoop : public std::enable_shared_from_this<ConnectionLoop> {
 public:
  explicit ConnectionLoop(HttpServer& server) : server_(server), workers_(kKept(), kMostWorkers) {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.ptr = nullptr;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_fd_, &e);
  }
  ~ConnectionLoop() {
    ::close(wake_fd_);
    ::close(epoll_);
  }

  void start() {
    thread_ = std::thread([self = shared_from_this()] { self->run(); });
  }

  void adopt(socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    auto conn = std::make_shared<Connection>(sock, std::max<std::size_t>(1, server_.keep_alive_max_count_));
    const auto now = Clock::now();
    // The first request's wait for its first byte is part of its budget: a connection that sends
    // nothing is let go as soon as one that trickles.
    conn->read_until = now + kRequestReadBudget;
    conn->idle = false;
    bool crowded = false;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) {
        close_socket(*conn);
        return;
      }
      crowded = connections_.size() >= kMostConnections;
      evict_ = evict_ || crowded;
      connections_.emplace(conn.get(), conn);
      push_deadline_locked(conn, conn->read_until);
      arm_locked(*conn, EPOLL_CTL_ADD);
    }
    if (crowded) poke();
  }

  // Ends: no new request is taken, the running ones finish, every connection is closed.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      stopping_ = true;
    }
    poke();
    if (thread_.joinable()) thread_.join();
    workers_.shutdown();
    // Let go outside the lock: a connection may hold a hashing slot, whose release wakes others.
    std::unordered_map<Connection*, std::shared_ptr<Connection>> connections;
    std::multimap<Clock::time_point, std::shared_ptr<Deferral>> timers;
    {
      std::lock_guard lock(mutex_);
      for (auto& [key, conn] : connections_) close_socket(*conn);
      connections.swap(connections_);
      timers.swap(timers_);
    }
  }

  // A request asks to run again: called on its worker, during its run.
  std::shared_ptr<Deferral> defer(const std::shared_ptr<Connection>& conn, milliseconds longest) {
    auto d = std::make_shared<Deferral>();
    d->loop = shared_from_this();
    d->connection = conn;
    d->until = Clock::now() + longest;
    {
      std::lock_guard lock(mutex_);
      timers_.emplace(d->until, d);
    }
    poke();
    return d;
  }

  // The waker or the time ends a wait; the request runs again once its run has also ended.
  static bool wake(const std::shared_ptr<Deferral>& d, std::shared_ptr<void> held) {
    {
      std::lock_guard lock(d->mutex);
      if (d->woken) return false;
      d->woken = true;
      d->held = std::move(held);
      if (!d->run_ended) return true;
    }
    return d->loop->resume(d);
  }

  void serve(std::shared_ptr<Connection> conn) {
    for (;;) {
      Run run;
      run.again = conn->again;
      run.held = std::move(conn->held);
      run.loop = shared_from_this();
      run.connection = conn;
      conn->again = false;
      auto& stream = conn->stream;
      stream.start_request(run.again ? Clock::now() + kRequestReadBudget : conn->read_until);
      t_close_after_reply = false;
      t_run = &run;
      bool closed = false;
      const bool ok = server_.run_request(stream, conn->requests_left == 1, closed);
      t_run = nullptr;
      run.held.reset();

      if (run.deferral) {
        stream.rewind();
        auto d = std::move(run.deferral);
        {
          std::lock_guard lock(mutex_);
          conn->state = Connection::State::Parked;
        }
        {
          std::lock_guard lock(d->mutex);
          d->run_ended = true;
          if (!d->woken) return;
        }
        if (!take_back(d)) return;
        continue;
      }

      --conn->requests_left;
      // The reply leaves before the connection is let go or closed.
      const bool sent = stream.flush();
      // A caller that ran out of time gets no second request on this connection.
      if (!ok || !sent || closed || t_close_after_reply || stream.ran_out() || conn->requests_left == 0) {
        close(conn);
        return;
      }
      stream.consume();
      conn->head_searched = 0;
      conn->idle = stream.bytes().empty();
      conn->read_until = Clock::now() + kRequestReadBudget;
      if (!conn->idle && request_arrived(stream.bytes())) continue;  // pipelined
      const auto next = next_request_soon(*conn);
      if (next == Next::Arrived) continue;
      if (next == Next::Closed) {
        close(conn);
        return;
      }
      watch(conn);
      return;
    }
  }

 private:
  static std::size_t kKept() { return kKeptWorkers; }

  void poke() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(wake_fd_, &one, sizeof one);
  }

  static void close_socket(Connection& conn) {
    if (conn.state == Connection::State::Closed) return;
    conn.state = Connection::State::Closed;
    ::shutdown(conn.sock, SHUT_RDWR);
    ::close(conn.sock);
  }

  void arm_locked(Connection& conn, int op) {
    conn.state = Connection::State::Waiting;
    epoll_event e{};
    e.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
    e.data.ptr = &conn;
    ::epoll_ctl(epoll_, op, conn.sock, &e);
  }

  // When a waiting connection is let go. Its earlier deadlines stay in the queue and are passed
  // over when they come up.
  void push_deadline_locked(const std::shared_ptr<Connection>& conn, Clock::time_point until) {
    conn->until = until;
    deadlines_.push({until, conn});
  }

  // Takes out up to `most` waiting connections whose time ran out; their sockets are closed by
  // the caller, outside the lock. True when more are due.
  bool take_expired_locked(Clock::time_point now, std::size_t most, std::vector<std::shared_ptr<Connection>>& out) {
    while (!deadlines_.empty() && deadlines_.top().at <= now) {
      if (out.size() >= most) return true;
      auto conn = deadlines_.top().conn.lock();
      const auto at = deadlines_.top().at;
      deadlines_.pop();
      if (!conn || conn->state != Connection::State::Waiting || conn->until != at) continue;
      ::epoll_ctl(epoll_, EPOLL_CTL_DEL, conn->sock, nullptr);
      conn->state = Connection::State::Closed;
      connections_.erase(conn.get());
      out.push_back(std::move(conn));
    }
    return false;
  }

  // On the loop's thread, the only one that touches waiting connections.
  bool close_oldest_idle_locked() {
    Connection* oldest = nullptr;
    for (auto& [key, conn] : connections_)
      if (conn->state == Connection::State::Waiting && conn->idle && (!oldest || conn->until < oldest->until))
        oldest = conn.get();
    if (!oldest) return false;
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, oldest->sock, nullptr);
    close_socket(*oldest);
    connections_.erase(oldest);
    return true;
  }

  // Back to waiting for the connection's next request.
  void watch(const std::shared_ptr<Connection>& conn) {
    std::lock_guard lock(mutex_);
    if (stopping_) {
      close_socket(*conn);
      connections_.erase(conn.get());
      return;
    }
    push_deadline_locked(
        conn, conn->idle ? Clock::now() + std::chrono::seconds(server_.keep_alive_timeout_sec_) : conn->read_until);
    arm_locked(*conn, EPOLL_CTL_MOD);
  }

  void close(const std::shared_ptr<Connection>& conn) {
    std::lock_guard lock(mutex_);
    close_socket(*conn);
    connections_.erase(conn.get());
  }

  enum class Next { Arrived, Closed, NotYet };

  // A till's next call follows its reply within a fraction of a millisecond: the worker waits that
  // long for it on the socket itself. Handed back to the loop, the request would wake the loop's
  // thread and then a worker again, one more thread to wake per call. What came meanwhile without
  // making a whole request stays gathered for the loop.
  Next next_request_soon(Connection& conn) {
    auto& bytes = conn.stream.bytes();
    const auto until = Clock::now() + kNextRequestWait;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(until - Clock::now());
      if (left.count() <= 0) return Next::NotYet;
      // Other callers are waiting for a worker: this one goes back to serve them.
      if (workers_.has_backlog()) return Next::NotYet;
      pollfd p{conn.sock, POLLIN, 0};
      const timespec wait{0, static_cast<long>(left.count())};
      const int rc = ::ppoll(&p, 1, &wait, nullptr);
      if (rc < 0 && errno == EINTR) continue;
      if (rc <= 0) return Next::NotYet;
      char buffer[16384];
      const auto n = ::recv(conn.sock, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      // The caller closed: what it sent is answered as far as it goes, as the loop does.
      if (n <= 0) return bytes.empty() ? Next::Closed : Next::Arrived;
      if (conn.idle) {
        conn.idle = false;
        conn.read_until = Clock::now() + kRequestReadBudget;
      }
      bytes.append(buffer, static_cast<std::size_t>(n));
      if (bytes.size() > kMostBufferedHead + kMostBufferedBody || request_arrived(bytes)) return Next::Arrived;
    }
  }

  void hand_to_worker(const std::shared_ptr<Connection>& conn) {
    conn->state = Connection::State::Working;
    workers_.enqueue([self = shared_from_this(), conn] { self->serve(conn); });
  }

  // A woken request whose run has ended: true when the caller (its worker) runs it again now.
  bool take_back(const std::shared_ptr<Deferral>& d) {
    std::lock_guard lock(mutex_);
    auto& conn = d->connection;
    if (stopping_ || conn->state == Connection::State::Closed) {
      close_socket(*conn);
      connections_.erase(conn.get());
      return false;
    }
    conn->state = Connection::State::Working;
    conn->again = true;
    conn->held = std::move(d->held);
    return true;
  }

  // A request woken after its run ended: it goes to a worker.
  bool resume(const std::shared_ptr<Deferral>& d) {
    {
      std::lock_guard lock(mutex_);
      auto& conn = d->connection;
      if (stopping_ || conn->state != Connection::State::Parked) {
        close_socket(*conn);
        connections_.erase(conn.get());
        return false;
      }
      conn->again = true;
      conn->held = std::move(d->held);
      hand_to_worker(conn);
    }
    return true;
  }

  // False while the head has certainly not ended (nor grown past what is kept); searches only the
  // bytes that came since the last search.
  static bool head_may_have_ended(Connection& conn) {
    const auto& bytes = conn.stream.bytes();
    if (bytes.size() > kMostBufferedHead) return true;
    const std::size_t from = conn.head_searched > 3 ? conn.head_searched - 3 : 0;
    if (bytes.find("\r\n\r\n", from) != std::string::npos) return true;
    conn.head_searched = bytes.size();
    return false;
  }

  // Bytes came on a waiting connection (the loop's thread only).
  void readable(Connection& conn) {
    auto& bytes = conn.stream.bytes();
    bool ended = false;
    for (;;) {
      char buffer[16384];
      const auto n = ::recv(conn.sock, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) {
        if (conn.idle) {
          conn.idle = false;
          conn.read_until = Clock::now() + kRequestReadBudget;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > kMostBufferedHead + kMostBufferedBody) break;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
      break;
    }
    std::lock_guard lock(mutex_);
    auto it = connections_.find(&conn);
    if (it == connections_.end()) return;
    auto keep = it->second;
    if (ended && bytes.empty()) {
      ::epoll_ctl(epoll_, EPOLL_CTL_DEL, conn.sock, nullptr);
      close_socket(conn);
      connections_.erase(it);
      return;
    }
    // A caller that stopped sending has its request answered as far as it goes.
    if (ended || (head_may_have_ended(conn) && request_arrived(bytes))) {
      hand_to_worker(keep);
      return;
    }
    if (conn.until != conn.read_until) push_deadline_locked(keep, conn.read_until);
    arm_locked(conn, EPOLL_CTL_MOD);
  }

  void run() {
    std::vector<epoll_event> events(256);
    std::vector<std::shared_ptr<Connection>> expired;
    bool more_expired = false;
    for (;;) {
      int timeout = 100;
      {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        if (!timers_.empty())
          timeout = static_cast<int>(std::min<long>(timeout, left_until(timers_.begin()->first).count()));
        // Each connection is let go at its own time rather than on a sweep's tick: callers that
        // opened over some 200 ms are then closed over as long, not all in one turn.
        if (more_expired)
          timeout = 0;
        else if (!deadlines_.empty())
          timeout = static_cast<int>(std::min<long>(timeout, 1 + left_until(deadlines_.top().at).count()));
      }
      const int n = ::epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), timeout);
      for (int i = 0; i < n; ++i) {
        if (!events[i].data.ptr) {
          std::uint64_t count;
          [[maybe_unused]] const auto r = ::read(wake_fd_, &count, sizeof count);
          continue;
        }
        readable(*static_cast<Connection*>(events[i].data.ptr));
      }
      const auto now = Clock::now();
      std::vector<std::shared_ptr<Deferral>> due;
      {
        std::lock_guard lock(mutex_);
        while (!timers_.empty() && timers_.begin()->first <= now) {
          due.push_back(std::move(timers_.begin()->second));
          timers_.erase(timers_.begin());
        }
        if (evict_) {
          evict_ = false;
          while (connections_.size() > kMostConnections && close_oldest_idle_locked()) {
          }
        }
        // A few at a time: hundreds of callers cut off at once (they came together) would keep
        // the requests that arrived meanwhile waiting for every close.
        more_expired = take_expired_locked(now, kMostClosedAtOnce, expired);
      }
      for (auto& conn : expired) {
        ::shutdown(conn->sock, SHUT_RDWR);
        ::close(conn->sock);
      }
      expired.clear();
      for (auto& d : due) wake(d, nullptr);
    }
  }

  HttpServer& server_;
  WorkerPool workers_;
  int epoll_ = -1;
  int wake_fd_ = -1;
  std::thread thread_;
  std::mutex mutex_;
  bool stopping_ = false;
  bool evict_ = false;
  std::unordered_map<Connection*, std::shared_ptr<Connection>> connections_;
  std::multimap<Clock::time_point, std::shared_ptr<Deferral>> timers_;
  struct Deadline {
    Clock::time_point at;
    std::weak_ptr<Connection> conn;
    bool operator>(const Deadline& other) const { return at > other.at; }
  };
  std::priority_queue<Deadline, std::vector<Deadline>, std::greater<>> deadlines_;
};

namespace {

// What httplib sees as its task queue: each accepted socket goes to the loop at once, on the
// accepting thread.
class LoopQueue : public httplib::TaskQueue {
 public:
  explicit LoopQueue(std::shared_ptr<ConnectionLoop> loop) : loop_(std::move(loop)) { loop_->start(); }
  ~LoopQueue() override { loop_->stop(); }
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override { loop_->stop(); }

 private:
  std::shared_ptr<ConnectionLoop> loop_;
};

// The descriptors a thousand callers need: the soft limit is often 1,024.
void raise_descriptor_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 65536);
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

bool Wake::operator()(std::shared_ptr<void> held) const {
  return deferral_ && ConnectionLoop::wake(deferral_, std::move(held));
}

bool run_again_later(milliseconds longest, const std::function<void(Wake)>& arm) {
  if (!t_run || t_run->deferral) return false;
  t_run->deferral = t_run->loop->defer(t_run->connection, longest);
  if (arm) {
    Wake wake;
    wake.deferral_ = t_run->deferral;
    arm(wake);
  }
  return true;
}

bool running_again() { return t_run && t_run->again; }

std::shared_ptr<void> held_by_this_run() { return t_run ? t_run->held : nullptr; }

bool reply_dropped() { return t_run && t_run->deferral; }

void close_connection_after_reply() { t_close_after_reply = true; }

HttpServer::HttpServer() {
  raise_descriptor_limit();
  new_task_queue = [this] {
    loop_ = std::make_shared<ConnectionLoop>(*this);
    return new LoopQueue(loop_);
  };
}

bool HttpServer::bind(const std::string& host, int port) {
  return bind_to_port(host, port) && ::listen(svr_sock_, kListenQueue) == 0;
}

bool HttpServer::process_and_close_socket(socket_t sock) {
  if (!loop_) {
    ::close(sock);
    return false;
  }
  loop_->adopt(sock);
  return true;
}

}  // namespace zelko::http
