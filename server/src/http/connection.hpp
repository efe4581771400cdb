#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace zelko::http {

// How long one request may keep a thread waiting for its caller. Counted over the whole head and
// body, not between bytes: a caller trickling a byte a second is cut off all the same.
inline constexpr auto kRequestReadBudget = std::chrono::seconds(5);
// The same for the reply, when the caller stops reading it.
inline constexpr auto kReplyWriteBudget = std::chrono::seconds(10);
// Threads kept for connections, and the most there may be.
inline constexpr std::size_t kKeptWorkers = 8;
inline constexpr std::size_t kMostWorkers = 256;
// Connections the kernel completes and keeps until the server takes them.
inline constexpr int kListenQueue = 256;

// Asks the connection loop to close the connection once this reply is sent (a body left unread).
void close_connection_after_reply();

// httplib's server with our own connection loop: the budgets above, and the growing pool.
class HttpServer : public httplib::Server {
 public:
  HttpServer();
  // bind_to_port with a longer queue of connections not yet taken: httplib listens with 5, and
  // the kernel dropped the rest of a burst of tills reconnecting while the server was busy (each
  // waited a second for a retry, and now and then a request got no reply at all).
  bool bind(const std::string& host, int port);

 private:
  bool process_and_close_socket(socket_t sock) override;
};

}  // namespace zelko::http
