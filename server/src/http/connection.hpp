#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace zelko::http {

// How long one request may take to arrive, counted from its first byte (from the connection's
// opening for the first request) over the whole head and body, not between bytes: a caller
// trickling a byte a second is cut off all the same.
inline constexpr auto kRequestReadBudget = std::chrono::seconds(5);
// How long the reply may take to leave, when the caller stops reading it.
inline constexpr auto kReplyWriteBudget = std::chrono::seconds(10);
// Threads kept for requests, and the most there may be.
inline constexpr std::size_t kKeptWorkers = 8;
inline constexpr std::size_t kMostWorkers = 256;
// Connections the kernel completes and keeps until the server takes them.
inline constexpr int kListenQueue = 256;
// Open connections kept at most: past it the one idle longest is closed for a new one.
inline constexpr std::size_t kMostConnections = 4096;

// Asks the connection loop to close the connection once this reply is sent (a body left unread).
void close_connection_after_reply();

struct Deferral;

// A request that must wait (its turn after wrong tries, a hashing slot) asks to run again later:
// its run ends with the reply unsent, the connection holds no thread meanwhile, and the request
// runs again from its first byte once woken, or after `longest` on its own.
class Wake {
 public:
  // True when the request was still waiting and now runs again, holding `held` for that run.
  bool operator()(std::shared_ptr<void> held = {}) const;

 private:
  friend bool run_again_later(std::chrono::milliseconds, const std::function<void(Wake)>&);
  std::shared_ptr<Deferral> deferral_;
};
// False (nothing asked) when the request runs outside the connection loop: the caller waits in place.
// `arm` receives the request's waker, and may call it at once. The caller then ends its run with
// any error: its reply is dropped.
bool run_again_later(std::chrono::milliseconds longest, const std::function<void(Wake)>& arm = {});
// True when the current run is a request's second or later run.
bool running_again();
// What the waker gave this run (empty when woken by time); let go when the run ends.
std::shared_ptr<void> held_by_this_run();
// True when this run's reply will be dropped, because it asked to run again.
bool reply_dropped();

class ConnectionLoop;

// httplib's server with our own connection handling: one thread waits on every open connection,
// and a worker is given a connection only once a whole request has arrived on it.
class HttpServer : public httplib::Server {
 public:
  HttpServer();
  // bind_to_port with a longer queue of connections not yet taken: httplib listens with 5, and
  // the kernel dropped the rest of a burst of tills reconnecting while the server was busy (each
  // waited a second for a retry, and now and then a request got no reply at all).
  bool bind(const std::string& host, int port);

 private:
  friend class ConnectionLoop;
  bool process_and_close_socket(socket_t sock) override;
  bool run_request(httplib::Stream& stream, bool last, bool& closed) {
    return process_request(stream, last, closed, nullptr);
  }

  std::shared_ptr<ConnectionLoop> loop_;
};

}  // namespace zelko::http
