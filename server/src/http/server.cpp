#include "http/server.hpp"

#include "http/static_files.hpp"

#include <sys/socket.h>

#include <chrono>
#include <ctime>
#include <iostream>
#include <memory>

namespace zelko::http {

namespace {

const char* kAllowMethods = "GET, POST, PUT, PATCH, DELETE, OPTIONS";
const char* kAllowHeaders = "Authorization, Content-Type, Accept, Idempotency-Key, X-Requested-With";

void add_cors(const httplib::Request& req, httplib::Response& res, int port) {
  const auto origin = req.get_header_value("Origin");
  if (origin.empty() || !is_allowed_origin(origin, port)) return;
  res.set_header("Access-Control-Allow-Origin", origin);
  res.set_header("Vary", "Origin");
  res.set_header("Access-Control-Expose-Headers", "Content-Disposition");
}

std::string utc_now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

}  // namespace

std::string loggable_path(const std::string& path) {
  // A verification token in the address opens a document's data: it stays out of the log.
  constexpr std::string_view kVerify = "/api/v1/public/verify/";
  if (path.starts_with(kVerify)) return std::string(kVerify) + "…";
  return path;
}

bool is_allowed_origin(std::string_view origin, int port) {
  const std::string p = std::to_string(port);
  return origin == "zelko://app" || origin == "http://127.0.0.1:" + p || origin == "http://localhost:" + p;
}

std::string media_type_for(const std::filesystem::path& file) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".html", "text/html; charset=utf-8"},  {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},          {".map", "application/json"},
      {".svg", "image/svg+xml"},              {".png", "image/png"},
      {".jpg", "image/jpeg"},                 {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},                  {".webp", "image/webp"},
      {".ico", "image/x-icon"},               {".woff2", "font/woff2"},
      {".woff", "font/woff"},                 {".ttf", "font/ttf"},
      {".eot", "application/vnd.ms-fontobject"}, {".otf", "font/otf"},
      {".wasm", "application/wasm"},          {".pdf", "application/pdf"},
      {".txt", "text/plain; charset=utf-8"},  {".bcmap", "application/octet-stream"},
  };
  const std::string ext = file.extension().string();
  for (const auto& [e, type] : kTypes)
    if (ext == e) return type;
  return "application/octet-stream";
}

std::optional<std::filesystem::path> resolve_static(const std::filesystem::path& root, std::string_view url_path) {
  if (url_path.empty() || url_path.front() != '/') return std::nullopt;
  std::filesystem::path relative;
  std::size_t start = 1;
  while (start <= url_path.size()) {
    auto end = url_path.find('/', start);
    if (end == std::string_view::npos) end = url_path.size();
    const auto part = url_path.substr(start, end - start);
    if (part == ".." || part.find('\0') != std::string_view::npos || part.find('\\') != std::string_view::npos)
      return std::nullopt;
    if (!part.empty() && part != ".") relative /= std::string(part);
    start = end + 1;
  }
  if (relative.empty()) relative = "index.html";
  return root / relative;
}

void configure(httplib::Server& server, Router& router, const ServerOptions& options) {
  const int port = options.port;
  server.set_tcp_nodelay(true);
  // httplib's default sets SO_REUSEPORT, which would let a second server share a taken port.
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
  server.set_payload_max_length(64u * 1024 * 1024);

  auto api = [&router, port](const httplib::Request& req, httplib::Response& res) {
    // A page of another origin can still send a "simple" POST (no preflight): refuse it before it
    // counts a PIN try, throttles a sign-in or activates the terminal.
    const auto origin = req.get_header_value("Origin");
    if (!origin.empty() && !is_allowed_origin(origin, port)) {
      write_error(res, Error::forbidden("Origine non autorisée."));
      return;
    }
    router.dispatch(req, res);
  };
  std::shared_ptr<StaticFiles> files;
  if (options.web_root) files = std::make_shared<StaticFiles>(*options.web_root);
  auto get = [&router, files](const httplib::Request& req, httplib::Response& res) {
    if (Router::is_api_path(req.path) || !files) router.dispatch(req, res);
    else files->serve(req, res);
  };
  server.Get(".*", get);
  server.Post(".*", api);
  server.Put(".*", api);
  server.Patch(".*", api);
  server.Delete(".*", api);
  server.Options(".*", [port](const httplib::Request& req, httplib::Response& res) {
    res.status = 204;
    const auto origin = req.get_header_value("Origin");
    if (origin.empty() || !is_allowed_origin(origin, port)) return;
    res.set_header("Access-Control-Allow-Methods", kAllowMethods);
    res.set_header("Access-Control-Allow-Headers", kAllowHeaders);
    res.set_header("Access-Control-Max-Age", "600");
  });

  server.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
    // Our fault, not the caller's: log it here, send nothing of it.
    try {
      if (ep) std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      std::cerr << utc_now() << " erreur " << req.method << ' ' << req.path << " : " << e.what() << '\n';
    } catch (...) {
      std::cerr << utc_now() << " erreur " << req.method << ' ' << req.path << '\n';
    }
    write_error(res, Error::internal());
  });
  server.set_post_routing_handler([port](const httplib::Request& req, httplib::Response& res) {
    add_cors(req, res, port);
  });
  if (options.log_requests) {
    // Path only: no query, no body, no header can carry a secret into the log.
    server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
      std::cout << utc_now() << ' ' << req.method << ' ' << loggable_path(req.path) << ' ' << res.status << std::endl;
    });
  }
}

}  // namespace zelko::http
