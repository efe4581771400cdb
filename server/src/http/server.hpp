#pragma once

#include "http/router.hpp"

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace zelko::http {

struct ServerOptions {
  int port = 8765;
  // The built web client, served at "/" in browser mode; empty when the shell serves it.
  std::optional<std::filesystem::path> web_root;
  bool log_requests = true;
  // Free memory goes back to the system once no request has run for this long; 0 never.
  std::chrono::milliseconds trim_when_quiet{500};
  // Run at that moment too, before the memory goes back (the readers hand back their page caches).
  std::function<void()> when_quiet;
  // Run once no request has run for this long either, and the memory goes back again (the page
  // cache kept for a client's next request goes too); 0 never.
  std::chrono::milliseconds rest_when_quiet{10000};
  std::function<void()> when_rested;
};

// Origins allowed to call the API from a page: the shell's and the server's own.
bool is_allowed_origin(std::string_view origin, int port);

// The request path as the log writes it, without the tokens some addresses carry, escaped.
std::string loggable_path(const std::string& path);
// Text for the log: control characters and bytes that are not UTF-8 as \xNN.
std::string log_escape(std::string_view text);
// Hosts a request may name: the server's loopback address or "localhost", with its port.
bool is_allowed_host(std::string_view host, int port);

// Media type by file extension; JavaScript modules must get a JavaScript type.
std::string media_type_for(const std::filesystem::path& file);

// Resolves a URL path inside the web root; nullopt when it would leave it.
std::optional<std::filesystem::path> resolve_static(const std::filesystem::path& root, std::string_view url_path);

// Wires the router, CORS, static files and the request log into an httplib server.
void configure(httplib::Server& server, Router& router, const ServerOptions& options);

}  // namespace zelko::http
