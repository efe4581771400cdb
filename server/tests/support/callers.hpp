#pragma once
// Many raw connections driven by one thread: idle kept-alive ones, trickling ones, and ones that
// send the same kind of request again as soon as their reply is in.
#include "support/server_process.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace zelko::test {

// A connection to the server on `port`, from the loopback address `from` (127.0.0.x): the server
// tells callers apart by address.
inline int connect_from(int port, const char* from = "127.0.0.1") {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, from, &local.sin_addr);
  const sockaddr_in a = loopback_address(port);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

inline bool send_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const auto n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// The status of one whole reply at the start of `in`, which loses it; 0 while it is incomplete.
inline int take_reply(std::string& in) {
  const auto head_end = in.find("\r\n\r\n");
  if (head_end == std::string::npos || in.size() < 12) return 0;
  std::size_t length = 0;
  for (std::size_t at = in.find("\r\n"); at < head_end;) {
    const auto next = in.find("\r\n", at + 2);
    const auto line = in.substr(at + 2, next - at - 2);
    if (line.size() > 15 && (line.rfind("Content-Length:", 0) == 0 || line.rfind("content-length:", 0) == 0))
      length = std::stoul(line.substr(15));
    at = next;
  }
  if (in.size() < head_end + 4 + length) return 0;
  const int status = std::atoi(in.c_str() + 9);
  in.erase(0, head_end + 4 + length);
  return status;
}

inline std::string http_request(int port, const std::string& method, const std::string& path,
                                const std::string& body = {}) {
  std::string r = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
  if (!body.empty() || method == "POST")
    r += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  return r + "\r\n" + body;
}

// `count` connections from `from`, each sending `next(i)` again as soon as its reply is in, on
// one thread, until stop() (or the destructor). A connection the server closes is opened again.
class Loopers {
 public:
  Loopers(int port, int count, std::function<std::string(std::uint64_t)> next, const char* from = "127.0.0.1")
      : port_(port), next_(std::move(next)), from_(from) {
    for (int i = 0; i < count; ++i) conns_.push_back({-1, {}});
    thread_ = std::thread([this] { run(); });
  }
  ~Loopers() { stop(); }
  void stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    for (auto& c : conns_)
      if (c.fd >= 0) ::close(c.fd);
    conns_.clear();
  }
  // Replies received, by status class.
  std::atomic<int> answered{0}, refused_400{0}, busy_429{0}, other{0};

 private:
  struct Conn {
    int fd;
    std::string in;
  };
  bool send_next(Conn& c) {
    if (c.fd < 0) c.fd = connect_from(port_, from_);
    if (c.fd < 0) return false;
    if (send_all(c.fd, next_(sequence_++))) return true;
    ::close(c.fd);
    c.fd = -1;
    c.in.clear();
    return false;
  }
  void run() {
    for (auto& c : conns_) send_next(c);
    std::vector<pollfd> fds;
    while (!stopping_) {
      fds.clear();
      for (auto& c : conns_) fds.push_back({c.fd, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), 50) < 0) continue;
      for (std::size_t i = 0; i < conns_.size(); ++i) {
        auto& c = conns_[i];
        if (c.fd < 0) {
          send_next(c);
          continue;
        }
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buf[8192];
        const auto n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0) {
          ::close(c.fd);
          c.fd = -1;
          c.in.clear();
          continue;
        }
        c.in.append(buf, static_cast<std::size_t>(n));
        while (const int status = take_reply(c.in)) {
          ++answered;
          (status == 400 ? refused_400 : status == 429 ? busy_429 : other)++;
          if (!send_next(c)) break;
        }
      }
    }
  }

  int port_;
  std::function<std::string(std::uint64_t)> next_;
  const char* from_;
  std::vector<Conn> conns_;
  std::uint64_t sequence_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace zelko::test
