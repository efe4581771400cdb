// New connections that arrive while the server is busy: tills open one every few requests.
#include "support/callers.hpp"
#include "support/server_process.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace zelko::test;
using Clock = std::chrono::steady_clock;

namespace {

// Connections the kernel has completed for the listening socket on `port` and that the server
// has not taken yet (the rx_queue of its line in /proc/net/tcp).
int waiting_connections(int port) {
  std::ifstream in("/proc/net/tcp");
  std::string line;
  std::getline(in, line);  // header
  char local[16];
  std::snprintf(local, sizeof local, ":%04X", port);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local_address, remote_address, state, queues;
    fields >> slot >> local_address >> remote_address >> state >> queues;
    if (state != "0A" || !local_address.ends_with(local)) continue;  // 0A: listening
    return static_cast<int>(std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16));
  }
  return -1;
}

// True once every thread of `pid` is stopped: kill() returns before they all are, and a thread
// still running could take a connection of the burst.
bool all_threads_stopped(pid_t pid) {
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
    std::ifstream in(task.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');  // the name may hold spaces: the state follows its ")"
    if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'T') return false;
  }
  return !ec;
}

int connect_later(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  const sockaddr_in a = loopback_address(port);
  ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);  // EINPROGRESS: completes on its own
  return fd;
}

// Sends one request and reads the reply's status line; empty when nothing came within a minute.
std::string status_line(int fd, int port) {
  const auto until = Clock::now() + std::chrono::seconds(60);
  const std::string request = "GET /api/v1/local/sync/state HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nConnection: close\r\n\r\n";
  pollfd w{fd, POLLOUT, 0};
  if (::poll(&w, 1, 60'000) <= 0 || ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
    return {};
  std::string reply;
  while (reply.find("\r\n") == std::string::npos && Clock::now() < until) {
    pollfd r{fd, POLLIN, 0};
    if (::poll(&r, 1, 100) <= 0) continue;
    char buf[512];
    const auto n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    reply.append(buf, static_cast<std::size_t>(n));
  }
  return reply.substr(0, reply.find("\r\n"));
}

}  // namespace

// A short queue of connections not yet taken made the kernel drop the rest of a burst; each
// dropped one waited a second for a retry, and now and then a till's request got no reply.
TEST(Connections, ABurstOfNewConnectionsWaitsForTheServerInsteadOfBeingDropped) {
  ServerProcess server;
  const int port = server.port();
  constexpr int kBurst = 64;
  ASSERT_EQ(::kill(server.pid(), SIGSTOP), 0);  // the server as busy as can be: it takes none
  const auto stopped_by = Clock::now() + std::chrono::seconds(60);
  while (!all_threads_stopped(server.pid()) && Clock::now() < stopped_by)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(all_threads_stopped(server.pid()));
  std::vector<int> sockets;
  for (int i = 0; i < kBurst; ++i) sockets.push_back(connect_later(port));
  const auto until = Clock::now() + std::chrono::seconds(60);
  while (waiting_connections(port) < kBurst && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const int queued = waiting_connections(port);
  ASSERT_EQ(::kill(server.pid(), SIGCONT), 0);
  EXPECT_GE(queued, kBurst) << "connexions gardées en attente pendant que le serveur est occupé";
  for (const int fd : sockets) {
    EXPECT_EQ(status_line(fd, port), "HTTP/1.1 200 OK");
    ::close(fd);
  }
}

// A till sends every call of its sales on one kept-alive connection: the server used to close it
// after its fifth request, so one call in five paid for a new connection.
TEST(Connections, AKeptAliveConnectionCarriesATillsCallsWithoutBeingClosed) {
  ServerProcess server;
  const int port = server.port();
  const int fd = connect_from(port);
  ASSERT_GE(fd, 0);
  constexpr int kCalls = 40;
  std::string in;
  for (int i = 0; i < kCalls; ++i) {
    ASSERT_TRUE(send_all(fd, http_request(port, "GET", "/api/v1/local/sync/state"))) << "appel " << i;
    const auto until = Clock::now() + std::chrono::seconds(60);
    std::string head;
    int status = 0;
    while (status == 0 && Clock::now() < until) {
      pollfd r{fd, POLLIN, 0};
      if (::poll(&r, 1, 100) <= 0) continue;
      char buf[4096];
      const auto n = ::recv(fd, buf, sizeof buf, 0);
      ASSERT_GT(n, 0) << "connexion fermée par le serveur après " << i << " appels";
      in.append(buf, static_cast<std::size_t>(n));
      head = in.substr(0, in.find("\r\n\r\n"));
      status = take_reply(in);
    }
    ASSERT_EQ(status, 200) << "appel " << i;
    for (auto& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(head.find("connection: close"), std::string::npos) << "appel " << i << " : " << head;
  }
  ::close(fd);
}
