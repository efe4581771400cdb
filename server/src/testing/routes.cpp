#include "testing/routes.hpp"

#include "auth/credentials.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zelko::testing {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

// Nothing is held longer than this, whatever the test does.
constexpr auto kLongest = std::chrono::seconds(30);

struct Holds {
  std::mutex mutex;
  std::condition_variable changed;
  bool holding_write = false;
  bool hash_armed = false;
  bool hash_waiting = false;
  int released = 0;  // counts the releases, so a hold waits for the next one
};

Holds& holds() {
  static Holds h;
  return h;
}

void wait_release(std::unique_lock<std::mutex>& lock) {
  auto& h = holds();
  const int seen = h.released;
  h.changed.wait_for(lock, kLongest, [&] { return h.released != seen; });
}

Result<Reply> hold_write(Request& req) {
  req.db();  // the writer, with its transaction begun
  auto& h = holds();
  std::unique_lock lock(h.mutex);
  h.holding_write = true;
  h.changed.notify_all();
  wait_release(lock);
  h.holding_write = false;
  return Reply::json({{"held", true}});
}

Result<Reply> hold_hash(Request&) {
  std::lock_guard lock(holds().mutex);
  holds().hash_armed = true;
  return Reply::json({{"armed", true}});
}

Result<Reply> release(Request&) {
  auto& h = holds();
  std::lock_guard lock(h.mutex);
  ++h.released;
  h.changed.notify_all();
  return Reply::json({{"released", true}});
}

Result<Reply> state(Request&) {
  auto& h = holds();
  std::lock_guard lock(h.mutex);
  return Reply::json({{"holding_write", h.holding_write}, {"hash_waiting", h.hash_waiting}});
}

void hash_hook() {
  auto& h = holds();
  std::unique_lock lock(h.mutex);
  if (!h.hash_armed) return;
  h.hash_armed = false;
  h.hash_waiting = true;
  wait_release(lock);
  h.hash_waiting = false;
}

}  // namespace

std::vector<http::Route> routes() {
  auth::set_hash_hook(hash_hook);
  return {
      {Method::Post, "/api/v1/test/hold-write", hold_write, Access::public_route(), Mode::Write},
      {Method::Post, "/api/v1/test/hold-hash", hold_hash, Access::public_route(), Mode::Read},
      {Method::Post, "/api/v1/test/release", release, Access::public_route(), Mode::Read},
      {Method::Get, "/api/v1/test/state", state, Access::public_route(), Mode::Read},
  };
}

}  // namespace zelko::testing
