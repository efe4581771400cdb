#include "http/connection.hpp"

#include "http/workers.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zelko::http {

namespace {

using Clock = std::chrono::steady_clock;

// Requests of a connection run on the thread of its loop, so the loop reads this after each one.
thread_local bool t_close_after_reply = false;
using std::chrono::milliseconds;

// Waits until the socket is ready, spending at most what is left of `budget`; false when it ran out.
bool wait_ready(socket_t sock, short events, milliseconds& budget) {
  while (budget.count() > 0) {
    pollfd p{sock, events, 0};
    const auto start = Clock::now();
    const int rc = ::poll(&p, 1, static_cast<int>(budget.count()));
    budget -= std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    if (rc > 0) return true;
    if (rc < 0 && errno != EINTR) return false;
  }
  return false;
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

// A socket stream whose reads and writes draw on the request's budgets.
class BudgetStream : public httplib::Stream {
 public:
  explicit BudgetStream(socket_t sock) : sock_(sock) {}

  void start_request(milliseconds read_budget) {
    read_budget_ = read_budget;
    write_budget_ = std::chrono::duration_cast<milliseconds>(kReplyWriteBudget);
  }
  bool budget_spent() const { return read_budget_.count() <= 0; }
  // Waits for the first byte of a request, spending the read budget.
  bool wait_request() { return begin_ < end_ || wait_ready(sock_, POLLIN, read_budget_); }

  bool is_readable() const override {
    if (begin_ < end_) return true;
    pollfd p{sock_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }
  bool is_writable() const override {
    pollfd p{sock_, POLLOUT, 0};
    return ::poll(&p, 1, 0) > 0 && !(p.revents & (POLLERR | POLLHUP));
  }

  ssize_t read(char* ptr, std::size_t size) override {
    if (begin_ == end_) {
      if (!wait_ready(sock_, POLLIN, read_budget_)) return -1;
      ssize_t n;
      do n = ::recv(sock_, buffer_, sizeof buffer_, 0);
      while (n < 0 && errno == EINTR);
      if (n <= 0) return n;
      begin_ = 0;
      end_ = static_cast<std::size_t>(n);
    }
    const auto count = std::min(size, end_ - begin_);
    std::memcpy(ptr, buffer_ + begin_, count);
    begin_ += count;
    return static_cast<ssize_t>(count);
  }

  ssize_t write(const char* ptr, std::size_t size) override {
    if (!wait_ready(sock_, POLLOUT, write_budget_)) return -1;
    ssize_t n;
    do n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { address_of(sock_, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address_of(sock_, false, ip, port); }
  socket_t socket() const override { return sock_; }

 private:
  socket_t sock_;
  milliseconds read_budget_{0};
  milliseconds write_budget_{0};
  char buffer_[4096];
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

// Waits for the next request of a kept-alive connection, in short steps so a stop is seen.
bool wait_next_request(socket_t sock, const std::atomic<socket_t>& listening, std::chrono::seconds idle) {
  const auto until = Clock::now() + idle;
  while (listening != INVALID_SOCKET && Clock::now() < until) {
    pollfd p{sock, POLLIN, 0};
    const int rc = ::poll(&p, 1, 100);
    if (rc > 0) return true;
    if (rc < 0 && errno != EINTR) return false;
  }
  return false;
}

}  // namespace

void close_connection_after_reply() { t_close_after_reply = true; }

HttpServer::HttpServer() {
  new_task_queue = [] { return new WorkerPool(kKeptWorkers, kMostWorkers); };
}

bool HttpServer::bind(const std::string& host, int port) {
  return bind_to_port(host, port) && ::listen(svr_sock_, kListenQueue) == 0;
}

bool HttpServer::process_and_close_socket(socket_t sock) {
  int yes = 1;
  ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  BudgetStream stream(sock);
  const auto budget = std::chrono::duration_cast<milliseconds>(kRequestReadBudget);
  bool ok = false;
  // The first request's wait for its first byte is part of its budget: a connection that sends
  // nothing is let go as soon as one that trickles.
  stream.start_request(budget);
  bool ready = stream.wait_request();
  for (std::size_t count = keep_alive_max_count_; ready && count > 0 && svr_sock_ != INVALID_SOCKET; --count) {
    bool closed = false;
    t_close_after_reply = false;
    ok = process_request(stream, count == 1, closed, nullptr);
    // A caller that ran out of time gets no second request on this connection.
    if (!ok || closed || t_close_after_reply || stream.budget_spent()) break;
    if (!stream.is_readable() &&
        !wait_next_request(sock, svr_sock_, std::chrono::seconds(keep_alive_timeout_sec_)))
      break;
    stream.start_request(budget);
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return ok;
}

}  // namespace zelko::http
