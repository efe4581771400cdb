#include "http/server.hpp"

#include "http/body.hpp"
#include "http/connection.hpp"
#include "http/idle_trim.hpp"
#include "http/static_files.hpp"

#include <malloc.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <iostream>
#include <memory>
#include <mutex>

namespace zelko::http {

namespace {

const char* kAllowMethods = "GET, POST, PUT, PATCH, DELETE, OPTIONS";
const char* kAllowHeaders = "Authorization, Content-Type, Accept, Idempotency-Key, X-Requested-With";

void add_cors(const httplib::Request& req, httplib::Response& res, int port) {
  const auto origin = req.get_header_value("Origin");
  if (origin.empty() || !is_allowed_origin(origin, port)) return;
  res.set_header("Access-Control-Allow-Origin", origin);
  res.set_header("Vary", "Origin");
  res.set_header("Access-Control-Expose-Headers", "Content-Disposition, X-Stock-Version");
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

bool declares_body(const httplib::Request& req) {
  const auto length = req.get_header_value("Content-Length");
  return (!length.empty() && length != "0") || req.has_header("Transfer-Encoding");
}

// One line per call, written whole: lines of concurrent requests never merge.
void write_log_line(std::ostream& out, const std::string& line) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  out << line << '\n';
  out.flush();
}

// Requests one kept-alive connection may carry before the server closes it.
constexpr std::size_t kRequestsPerConnection = 100000;

// What the server takes at all (set_payload_max_length below).
constexpr std::size_t kMaxDrained = 64u * 1024 * 1024;

// The body of an API call, read only when the router asks for it and never beyond the JSON cap.
// A body left unread is drained when small, else the connection is closed after the reply, so its
// bytes are never taken for the next request.
class BodyIntake {
 public:
  BodyIntake(const httplib::Request& req, const httplib::ContentReader& content) : content_(content) {
    chunked_ = req.has_header("Transfer-Encoding");
    if (req.is_multipart_form_data()) {
      const auto type = req.get_header_value("Content-Type");
      if (const auto at = type.find("boundary="); at != std::string::npos) {
        multipart_ = true;
        boundary_ = type.substr(at + 9);
        if (const auto semi = boundary_.find(';'); semi != std::string::npos) boundary_.resize(semi);
        if (boundary_.size() >= 2 && boundary_.front() == '"' && boundary_.back() == '"')
          boundary_ = boundary_.substr(1, boundary_.size() - 2);
      }
    }
    const auto text = req.get_header_value("Content-Length");
    if (!chunked_ && !text.empty()) {
      length_ = 0;
      bool ok = text.size() <= 18;
      for (char c : text) ok = ok && c >= '0' && c <= '9';
      if (ok)
        for (char c : text) *length_ = *length_ * 10 + static_cast<std::size_t>(c - '0');
      else
        malformed_ = true;
    }
  }

  Result<std::string> read(std::size_t max_upload) {
    done_ = true;
    if (malformed_) return Error::bad_input("En-tête Content-Length invalide.");
    if (!chunked_ && length_.value_or(0) == 0) return std::string{};
    // A route that takes files has its own cap for a form; the form's envelope adds a little.
    cap_ = multipart_ && max_upload > 0 ? max_upload + 16 * 1024 : kMaxJsonBody;
    upload_cap_ = multipart_ && max_upload > 0 ? max_upload : 0;
    if (length_ && *length_ > cap_) {
      // A file too big is read through and dropped, so that the client, still sending, gets the
      // answer; past what the server takes at all, the connection is closed instead.
      const auto skip = [](const char*, std::size_t) { return true; };
      if (upload_cap_ > 0 && *length_ <= kMaxDrained &&
          content_([](const httplib::MultipartFormData&) { return true; }, skip)) {
        read_whole_ = true;
        return too_large();
      }
      return too_big();
    }
    std::string body;
    bool over = false;
    auto append = [&](const char* data, std::size_t size) {
      if (body.size() + size > cap_) {
        over = true;
        return false;
      }
      body.append(data, size);
      return true;
    };
    bool complete = false;
    if (multipart_) {
      // The library splits a form into parts and only hands them out one by one (its plain reader
      // has no receiver for them and throws): the parts are written back as one form body, which
      // the router's form reader takes apart again.
      const std::string delimiter = "--" + boundary_;
      complete = content_(
          [&](const httplib::MultipartFormData& part) {
            const std::string head = delimiter + "\r\nContent-Disposition: form-data; name=\"" + part.name +
                                     "\"; filename=\"" + part.filename + "\"\r\nContent-Type: " + part.content_type +
                                     "\r\n\r\n";
            return (body.empty() || append("\r\n", 2)) && append(head.data(), head.size());
          },
          append);
      const std::string tail = (body.empty() ? delimiter : "\r\n" + delimiter) + "--\r\n";
      if (complete) complete = append(tail.data(), tail.size());
    } else {
      complete = content_(append);
    }
    if (over) return too_big();
    if (!complete) {
      close_connection_after_reply();
      return Error::bad_input("Le corps de la requête est incomplet.");
    }
    read_whole_ = true;
    return body;
  }

  ~BodyIntake() {
    // A call that ended by an exception leaves its body as it was.
    if (!finished_) close_connection_after_reply();
  }

  void finish() {
    finished_ = true;
    if (read_whole_ || (!chunked_ && !malformed_ && length_.value_or(0) == 0)) return;
    const auto skip = [](const char*, std::size_t) { return true; };
    if (!done_ && length_ && *length_ <= kMaxJsonBody &&
        (multipart_ ? content_([](const httplib::MultipartFormData&) { return true; }, skip) : content_(skip)))
      return;
    close_connection_after_reply();
  }

 private:
  Error too_large() const {
    return Error::too_large("Fichier trop volumineux (" + std::to_string(upload_cap_ / (1024 * 1024)) +
                            " Mo au plus).");
  }
  Error too_big() {
    close_connection_after_reply();
    if (upload_cap_ > 0) return too_large();
    return Error::bad_input("Le corps de la requête est trop volumineux (2 Mo au plus).");
  }

  const httplib::ContentReader& content_;
  bool chunked_ = false;
  bool multipart_ = false;
  std::string boundary_;
  bool malformed_ = false;
  std::size_t cap_ = kMaxJsonBody;
  std::size_t upload_cap_ = 0;
  std::optional<std::size_t> length_;
  bool done_ = false;
  bool read_whole_ = false;
  bool finished_ = false;
};

}  // namespace

std::string log_escape(std::string_view text) {
  // Control characters (an encoded newline would forge a line) and bytes that are not UTF-8 are
  // written as \xNN.
  std::string out;
  out.reserve(text.size());
  char hex[5];
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t n = 1;
    if (c >= 0x80) {
      n = 0;
      for (std::size_t k = 2; k <= 4 && i + k <= text.size() && n == 0; ++k)
        if (is_utf8(text.substr(i, k))) n = k;
    }
    if (n == 0 || c < 0x20 || c == 0x7F || c == '\\') {
      if (c == '\\')
        out += "\\\\";
      else {
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        out += hex;
      }
      ++i;
      continue;
    }
    out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

std::string loggable_path(const std::string& path) {
  // Addresses that carry a secret lose everything after their prefix. The prefix is looked for in
  // the path as it resolves ("." and empty segments dropped, ".." taken back, any case), since
  // "/V/<token>" and "/./v/<token>" reach the same page as "/v/<token>".
  std::vector<std::string_view> segments;
  std::string_view rest = path;
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const auto part = rest.substr(0, slash);
    if (part == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!part.empty() && part != ".") {
      segments.push_back(part);
    }
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  const auto is = [](std::string_view part, std::string_view want) {
    return part.size() == want.size() && std::equal(part.begin(), part.end(), want.begin(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) == b;
           });
  };
  std::size_t keep = segments.size();
  const auto at = [&](std::size_t i, std::string_view want) { return i < segments.size() && is(segments[i], want); };
  if (at(0, "api") && at(1, "v1") && at(2, "public") && at(3, "verify")) keep = std::min<std::size_t>(keep, 4);
  if (at(0, "v")) keep = std::min<std::size_t>(keep, 1);
  for (std::size_t i = 0; i < segments.size(); ++i)
    if (is(segments[i], "files")) keep = std::min(keep, i + 1);
  std::string out;
  for (std::size_t i = 0; i < keep; ++i) out += "/" + std::string(segments[i]);
  if (keep < segments.size()) out += "/…";
  if (out.empty()) out = "/";
  return log_escape(out);
}

bool is_allowed_host(std::string_view host, int port) {
  std::string h(host);
  for (auto& c : h) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string p = std::to_string(port);
  if (h == "127.0.0.1:" + p || h == "localhost:" + p) return true;
  return port == 80 && (h == "127.0.0.1" || h == "localhost");
}

bool is_allowed_origin(std::string_view origin, int port) {
  const std::string p = std::to_string(port);
  return origin == "zelko://app" || origin == "http://127.0.0.1:" + p || origin == "http://localhost:" + p;
}

std::string media_type_for(const std::filesystem::path& file) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".eot", "application/vnd.ms-fontobject"},
      {".otf", "font/otf"},
      {".wasm", "application/wasm"},
      {".pdf", "application/pdf"},
      {".txt", "text/plain; charset=utf-8"},
      {".bcmap", "application/octet-stream"},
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
  // httplib closes a connection after its fifth request by default: a till's every fifth call then
  // paid for a new connection (its handshake, the accept, a new stream) on top of its own work. A
  // connection now lasts until it has been idle too long.
  server.set_keep_alive_max_count(kRequestsPerConnection);
  // httplib's default sets SO_REUSEPORT, which would let a second server share a taken port.
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
  // Uploads keep this cap; JSON bodies have their own, far smaller, checked before reading.
  server.set_payload_max_length(kMaxDrained);

  // Before anything is read beyond the head: a page whose DNS name was rebound to 127.0.0.1
  // sends its own name as Host, so only the server's own names and port are answered.
  server.set_pre_routing_handler([port](const httplib::Request& req, httplib::Response& res) {
    if (!is_allowed_host(req.get_header_value("Host"), port)) {
      write_error(res, Error::forbidden("Adresse du serveur non autorisée."));
      close_connection_after_reply();
      return httplib::Server::HandlerResponse::Handled;
    }
    const bool writes = req.method == "POST" || req.method == "PUT" || req.method == "PATCH" || req.method == "DELETE";
    if (!writes && declares_body(req)) {
      write_error(res, Error::bad_input("Cette requête ne doit pas avoir de corps."));
      close_connection_after_reply();
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  std::shared_ptr<IdleTrim> trim;
  if (options.trim_when_quiet.count() > 0) {
    std::function<void()> rest;
    if (options.when_rested && options.rest_when_quiet.count() > 0)
      rest = [rested = options.when_rested] {
        rested();
        malloc_trim(0);
      };
    trim = std::make_shared<IdleTrim>(
        options.trim_when_quiet,
        [quiet = options.when_quiet] {
          if (quiet) quiet();
          malloc_trim(0);
        },
        options.rest_when_quiet, std::move(rest));
  }
  auto api = [&router, port, trim](const httplib::Request& req, httplib::Response& res,
                                   const httplib::ContentReader& content) {
    std::optional<IdleTrim::Busy> busy;
    if (trim) busy.emplace(*trim);
    BodyIntake intake(req, content);
    // A page of another origin can still send a "simple" POST (no preflight): refuse it before it
    // counts a PIN try, throttles a sign-in or activates the terminal.
    const auto origin = req.get_header_value("Origin");
    if (!origin.empty() && !is_allowed_origin(origin, port)) {
      write_error(res, Error::forbidden("Origine non autorisée."));
    } else {
      router.dispatch(req, res, [&intake](std::size_t max_upload) { return intake.read(max_upload); });
    }
    intake.finish();
  };
  std::shared_ptr<StaticFiles> files;
  if (options.web_root) {
    files = std::make_shared<StaticFiles>(*options.web_root);
    files->prepare_page_soon();
  }
  auto get = [&router, files, trim](const httplib::Request& req, httplib::Response& res) {
    std::optional<IdleTrim::Busy> busy;
    if (trim) busy.emplace(*trim);
    if (Router::is_api_path(req.path) || !files)
      router.dispatch(req, res);
    else
      files->serve(req, res);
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
      write_log_line(std::cerr, utc_now() + " erreur " + log_escape(req.method) + ' ' + loggable_path(req.path) +
                                    " : " + log_escape(e.what()));
    } catch (...) {
      write_log_line(std::cerr, utc_now() + " erreur " + log_escape(req.method) + ' ' + loggable_path(req.path));
    }
    write_error(res, Error::internal());
  });
  server.set_post_routing_handler(
      [port](const httplib::Request& req, httplib::Response& res) { add_cors(req, res, port); });
  if (options.log_requests) {
    // Path only: no query, no body, no header can carry a secret into the log.
    server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
      // A call that runs again is logged once, with the reply it finally sends.
      if (reply_dropped()) return;
      write_log_line(std::cout, utc_now() + ' ' + log_escape(req.method) + ' ' + loggable_path(req.path) + ' ' +
                                    std::to_string(res.status));
    });
  }
}

}  // namespace zelko::http
