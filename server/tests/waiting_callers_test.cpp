// Callers that hold a connection without a request for it (idle, trickling) or wait for their
// turn (sign-ins after wrong tries) must leave the server to everyone else.
#include "support/api.hpp"
#include "support/callers.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using namespace zelko::test;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// True while the server has not closed `fd` (nothing to read, no end of stream).
bool still_open(int fd) {
  pollfd p{fd, POLLIN | POLLRDHUP, 0};
  return ::poll(&p, 1, 0) == 0;
}

std::string made_up_phone(std::uint64_t i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "+22465%07llu", static_cast<unsigned long long>(i % 10'000'000));
  return buf;
}

}  // namespace

// The status of the next reply on fd, or 0 if none came within a minute.
static int read_status(int fd) {
  std::string in;
  int status = 0;
  const auto until = Clock::now() + std::chrono::seconds(60);
  while (status == 0 && Clock::now() < until) {
    pollfd r{fd, POLLIN, 0};
    if (::poll(&r, 1, 100) <= 0) continue;
    char buf[4096];
    const auto n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    in.append(buf, static_cast<std::size_t>(n));
    status = take_reply(in);
  }
  return status;
}

TEST(WaitingCallers, IdleKeptAliveConnectionsBeyondTheWorkersLeaveNewRequestsAnswered) {
  Provisioned p;
  const int port = p.server().port();
  // More kept-alive connections than there may be threads, each idle after one answered request.
  constexpr int kIdle = 300;
  std::vector<int> idle;
  for (int i = 0; i < kIdle; ++i) {
    const int fd = connect_from(port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(send_all(fd, http_request(port, "GET", "/api/v1/local/sync/state")));
    idle.push_back(fd);
  }
  for (const int fd : idle) {
    const int status = read_status(fd);
    ASSERT_EQ(status, 200);
  }
  // A new caller is answered while every idle connection is still open: none had to time out
  // to free a thread for it.
  auto client = p.server().client();
  for (int i = 0; i < 3; ++i) {
    auto res = client->Get("/api/v1/local/sync/state");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
  }
  int open = 0;
  for (const int fd : idle) open += still_open(fd) ? 1 : 0;
  EXPECT_EQ(open, kIdle) << "connexions inactives fermées avant que la nouvelle soit servie";
  // Each idle one is still served on its own connection.
  for (const int fd : {idle.front(), idle.back()}) {
    ASSERT_TRUE(send_all(fd, http_request(port, "GET", "/api/v1/local/sync/state")));
    const int status = read_status(fd);
    EXPECT_EQ(status, 200);
  }
  for (const int fd : idle) ::close(fd);
}

TEST(WaitingCallers, ARealSignInIsAnsweredWhileWrongOnesForMadeUpPhonesLoop) {
  Provisioned p;
  const int port = p.server().port();
  // 300 callers of another address sign in with made-up phones without pause: past their free
  // tries they wait their turn, and the hash slots stay full.
  Loopers wrong(
      port, 300,
      [port](std::uint64_t i) {
        return http_request(port, "POST", "/api/v1/auth/login",
                            json{{"phone", made_up_phone(i)}, {"password", "devine-moi"}}.dump());
      },
      "127.0.0.2");
  const auto until = Clock::now() + std::chrono::seconds(120);
  while (wrong.refused_400 < 20 && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_GE(wrong.refused_400, 20);

  // The admin's right password opens at once (not "busy"), and the rest of the server answers.
  auto admin = p.sign_in(p.admin().phone, p.admin().password);
  EXPECT_EQ(admin.status, 200) << admin.body.dump();
  auto client = p.server().client();
  auto state = client->Get("/api/v1/local/sync/state");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->status, 200);
  // A wrong password of the real account is still refused as one.
  auto bad = p.sign_in(p.admin().phone, "pas-le-bon");
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.body.value("message", ""), "Téléphone ou mot de passe incorrect.");
  const int before = wrong.answered;
  wrong.stop();
  EXPECT_EQ(wrong.other, 0);
  EXPECT_GT(before, 20);
}

TEST(WaitingCallers, HundredsOfCallersThatStopAreAllLetGoAndAHeadSentByteByByteIsAnswered) {
  Provisioned p;
  const int port = p.server().port();
  // Callers that went quiet together, in numbers the server closes over several turns: some
  // after an answered request (idle past the keep-alive time), some in the middle of a head.
  std::vector<int> quiet;
  for (int i = 0; i < 150; ++i) {
    const int fd = connect_from(port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(send_all(fd, http_request(port, "GET", "/api/v1/local/sync/state")));
    ASSERT_EQ(read_status(fd), 200);
    quiet.push_back(fd);
  }
  for (int i = 0; i < 150; ++i) {
    const int fd = connect_from(port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(send_all(fd, "GET /api/v1/local/sync/state HTTP/1.1\r\nHost: 127.0.0.1"));
    quiet.push_back(fd);
  }

  // Meanwhile a head that arrives a byte at a time, its blank line split across reads, is
  // answered as soon as it ends.
  {
    const int fd = connect_from(port);
    ASSERT_GE(fd, 0);
    for (const char c : http_request(port, "GET", "/api/v1/local/sync/state")) {
      ASSERT_TRUE(send_all(fd, std::string(1, c)));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(read_status(fd), 200);
    ::close(fd);
  }

  const auto until = Clock::now() + std::chrono::seconds(60);
  int open = static_cast<int>(quiet.size());
  while (open > 0 && Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    open = 0;
    for (const int fd : quiet) open += still_open(fd) ? 1 : 0;
  }
  EXPECT_EQ(open, 0) << "connexions jamais fermées par le serveur";
  for (const int fd : quiet) ::close(fd);
  // And it still answers.
  auto client = p.server().client();
  auto res = client->Get("/api/v1/local/sync/state");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}
