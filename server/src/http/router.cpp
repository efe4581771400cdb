#include "http/router.hpp"

#include "http/connection.hpp"

#include "http/body.hpp"
#include "http/static_files.hpp"

#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace zelko::http {

namespace {

std::vector<std::string> split_path(std::string_view path) {
  std::vector<std::string> out;
  std::size_t start = 1;
  while (start <= path.size()) {
    const auto end = path.find('/', start);
    const auto stop = end == std::string_view::npos ? path.size() : end;
    out.emplace_back(path.substr(start, stop - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

}  // namespace

std::optional<Method> parse_method(std::string_view text) {
  if (text == "GET" || text == "HEAD") return Method::Get;
  if (text == "POST") return Method::Post;
  if (text == "PUT") return Method::Put;
  if (text == "PATCH") return Method::Patch;
  if (text == "DELETE") return Method::Delete;
  return std::nullopt;
}

bool is_write(Method method) { return method != Method::Get; }

Request::Request(const httplib::Request& raw_request, Method m, std::string p, std::map<std::string, std::string> ps,
                 nlohmann::json b, std::optional<Principal> who, db::Database& database, Mode mode,
                 std::optional<db::Database::Lease> reader)
    : raw(raw_request),
      method(m),
      path(std::move(p)),
      params(std::move(ps)),
      body(std::move(b)),
      principal(std::move(who)),
      database_(database),
      mode_(mode),
      reader_(std::move(reader)) {}

db::Connection& Request::db() {
  if (mode_ == Mode::Read) {
    if (!reader_) reader_.emplace(database_.read());
    return **reader_;
  }
  if (!turn_) turn_.emplace(database_);
  return turn_->connection();
}

void Request::commit() {
  if (turn_) turn_->finish(true);
}

void Request::release() {
  turn_.reset();
  reader_.reset();
}

std::string Request::param(const std::string& name) const {
  auto it = params.find(name);
  return it == params.end() ? std::string{} : it->second;
}

std::optional<std::string> Request::query(const std::string& name) const {
  if (!raw.has_param(name.c_str())) return std::nullopt;
  return raw.get_param_value(name.c_str());
}

std::string Request::header(const std::string& name) const { return raw.get_header_value(name.c_str()); }

bool Router::is_api_path(std::string_view path) { return path == "/api" || path.starts_with("/api/"); }

std::string Router::normalize(std::string_view path) {
  std::string out(path);
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

void Router::add(Route route) {
  // A page of another site may send a GET freely: a GET must never change anything.
  if (route.method == Method::Get && route.mode == Mode::Write)
    throw std::logic_error("route GET en écriture : " + route.pattern);
  if (!route.handler) throw std::logic_error("route sans fonction : " + route.pattern);
  route.pattern = normalize(route.pattern);
  auto segments = split_path(route.pattern);
  routes_.push_back({std::move(route), std::move(segments)});
}

std::vector<const Route*> Router::routes() const {
  std::vector<const Route*> out;
  for (const auto& c : routes_) out.push_back(&c.route);
  return out;
}

const Router::Compiled* Router::match(Method method, const std::string& path,
                                      std::map<std::string, std::string>& params, bool& path_known) const {
  const auto segments = split_path(path);
  path_known = false;
  // A literal segment beats a "{param}" one, so "/customers/search" is not taken for an id.
  const Compiled* best = nullptr;
  int best_literals = -1;
  std::map<std::string, std::string> best_params;
  for (const auto& c : routes_) {
    if (c.segments.size() != segments.size()) continue;
    std::map<std::string, std::string> found;
    int literals = 0;
    bool ok = true;
    for (std::size_t i = 0; i < segments.size() && ok; ++i) {
      const auto& want = c.segments[i];
      if (want.size() > 2 && want.front() == '{' && want.back() == '}') {
        if (segments[i].empty())
          ok = false;
        else
          found[want.substr(1, want.size() - 2)] = httplib::detail::decode_url(segments[i], false);
      } else if (want == segments[i]) {
        ++literals;
      } else {
        ok = false;
      }
    }
    if (!ok) continue;
    path_known = true;
    if (c.route.method != method) continue;
    if (literals > best_literals) {
      best = &c;
      best_literals = literals;
      best_params = std::move(found);
    }
  }
  if (best) params = std::move(best_params);
  return best;
}

void write_error(httplib::Response& res, const Error& error) {
  res.status = http_status(error.kind);
  res.set_content(error.body().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                  "application/json; charset=utf-8");
}

namespace {

// httplib compresses a plain body itself with brotli at its highest quality, seconds for a
// catalogue of several MiB. Larger replies are compressed here at a fast quality and go out with
// their length, which httplib sends as it is. Past 1 MiB (the register's catalogue) the fastest
// quality: 17 MB of JSON takes 30 ms at 1 against 230 ms at 5, for a reply read over the loopback.
constexpr std::size_t kCompressFrom = 4096;
constexpr std::size_t kLargeReply = 1 << 20;
constexpr int kLargeReplyQuality = 1;

// Such a reply's encoding follows the request's Accept-Encoding, the plain one as much as the other:
// a cache must not hand one client's copy to the other.
void send_brotli(httplib::Response& res, std::shared_ptr<const std::string> bytes, const std::string& content_type) {
  res.set_header("Vary", "Accept-Encoding");
  res.set_header("Content-Encoding", "br");
  res.set_content_provider(bytes->size(), content_type.c_str(),
                           [bytes](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                             return sink.write(bytes->data() + offset, length);
                           });
}

bool compressible(const std::string& body, const std::string& content_type) {
  return body.size() >= kCompressFrom && compressible_media_type(content_type);
}

void set_body(httplib::Response& res, std::string body, const std::string& content_type,
              const std::string& accept_encoding) {
  if (compressible(body, content_type)) {
    if (accepts_brotli(accept_encoding)) {
      if (auto packed = reply_brotli(body, content_type)) {
        send_brotli(res, std::make_shared<const std::string>(std::move(*packed)), content_type);
        return;
      }
    }
    res.set_header("Vary", "Accept-Encoding");
  }
  res.body = std::move(body);
  res.set_header("Content-Type", content_type);
}

}  // namespace

std::optional<std::string> reply_brotli(const std::string& body, const std::string& content_type) {
  if (!compressible(body, content_type)) return std::nullopt;
  return brotli_compress(body, body.size() > kLargeReply ? kLargeReplyQuality : StaticFiles::kBrotliQuality);
}

BrotliPieces::BrotliPieces() = default;
BrotliPieces::~BrotliPieces() = default;

void BrotliPieces::write(std::string_view piece) {
  if (stream_) {
    stream_->write(piece);
    return;
  }
  plain_.append(piece);
  if (plain_.size() <= kLargeReply) return;
  stream_ = std::make_unique<BrotliStream>(kLargeReplyQuality);
  stream_->write(plain_);
  std::string().swap(plain_);
}

std::optional<std::string> BrotliPieces::finish() {
  if (!stream_) return std::nullopt;
  return stream_->finish();
}

void write_reply(httplib::Response& res, Reply& reply, const std::string& accept_encoding) {
  res.status = reply.status;
  for (const auto& [k, v] : reply.headers) res.set_header(k.c_str(), v.c_str());
  if (reply.brotli) {
    send_brotli(res, std::move(reply.brotli), reply.content_type);
  } else if (reply.stream) {
    res.set_chunked_content_provider(
        reply.content_type, [produce = std::move(reply.stream)](std::size_t, httplib::DataSink& sink) {
          bool open = true;
          // Headers are gone by now: a failed read can only cut the reply short, never bring the server down.
          try {
            produce([&](std::string_view piece) { return open = open && sink.write(piece.data(), piece.size()); });
          } catch (const std::exception&) {
            return false;
          }
          if (open) sink.done();
          return open;
        });
  } else if (reply.bytes) {
    set_body(res, std::move(*reply.bytes), reply.content_type, accept_encoding);
  } else if (reply.status != 204) {
    const auto& body = reply.body.is_null() ? nlohmann::json::object() : reply.body;
    // Stored text that is not valid UTF-8 comes out with U+FFFD: a reply never fails on it.
    set_body(res, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), kJsonContentType,
             accept_encoding);
  }
}

namespace {
bool is_multipart(const httplib::Request& raw) {
  return raw.get_header_value("Content-Type").starts_with("multipart/form-data");
}
}  // namespace

void Router::dispatch(const httplib::Request& raw, httplib::Response& res, const BodyReader& read_body) {
  const auto method = parse_method(raw.method);
  if (!method) {
    write_error(res, {ErrorKind::BadInput, "Méthode non prise en charge."});
    res.status = 405;
    return;
  }
  const std::string path = normalize(raw.path);
  std::map<std::string, std::string> params;
  bool path_known = false;
  const Compiled* route = match(*method, path, params, path_known);
  if (!route) {
    if (path_known) {
      write_error(res, {ErrorKind::BadInput, "Méthode non autorisée pour cette adresse."});
      res.status = 405;
    } else {
      write_error(res, Error::not_found("Ressource introuvable."));
    }
    return;
  }

  // The token is checked on a reader; a read route keeps it for its handler, a write route lets it
  // go and takes the writer only when its handler first needs it.
  std::optional<db::Database::Lease> reader;
  std::optional<Principal> principal;
  if (route->route.access.kind != Access::Kind::Public || !raw.get_header_value("Authorization").empty()) {
    if (!guard_) {
      if (route->route.access.kind != Access::Kind::Public) {
        write_error(res, Error::unauthenticated("Session absente ou expirée."));
        return;
      }
    } else {
      // A write route lets the connection go right after the check, so it may be the writer.
      reader.emplace(route->route.mode == Mode::Write ? database_.brief_read() : database_.read());
      auto who = guard_(raw, route->route.access, **reader);
      if (who)
        principal = std::move(who.value());
      else if (route->route.access.kind != Access::Kind::Public) {
        write_error(res, who.error());
        return;
      }
    }
  }
  if (route->route.mode == Mode::Write) reader.reset();

  nlohmann::json body;
  std::string upload;
  if (read_body) {
    // A slow body must not hold the database: it is read with the connection released (a read
    // route takes a reader again at its first use).
    reader.reset();
    auto text = read_body(route->route.max_upload);
    if (!text) {
      write_error(res, text.error());
      return;
    }
    if (is_multipart(raw)) {
      upload = std::move(text.value());
      text.value().clear();
    }
    auto parsed = parse_json_body(text.value());
    if (!parsed) {
      write_error(res, parsed.error());
      return;
    }
    body = std::move(parsed.value());
  } else if (is_multipart(raw)) {
    upload = raw.body;
  } else {
    auto parsed = parse_json_body(raw.body);
    if (!parsed) {
      write_error(res, parsed.error());
      return;
    }
    body = std::move(parsed.value());
  }

  Request request(raw, *method, path, std::move(params), std::move(body), std::move(principal), database_,
                  route->route.mode, std::move(reader));
  request.upload = std::move(upload);
  // A second run has already waited: its turn was taken by the first.
  request.paced = running_again();
  auto result = route->route.handler(request);
  while (request.run_again_after.count() > 0) {
    // The call waits its turn holding nothing: what it wrote rolls back, the writer goes to others,
    // and on the connection loop not even a thread waits for it.
    const auto wait = request.run_again_after;
    request.release();
    if (run_again_later(wait)) return;
    std::this_thread::sleep_for(wait);
    request.run_again_after = std::chrono::milliseconds(0);
    request.keep_changes_on_error = false;
    request.paced = true;
    result = route->route.handler(request);
  }
  // A call that waits to run again (for a hashing slot) keeps nothing of this run.
  if (reply_dropped()) {
    request.release();
    return;
  }
  // A write runs in one transaction: a refused call changes nothing.
  const bool succeeded = result && result.value().status < 400;
  if (succeeded || request.keep_changes_on_error) request.commit();
  if (result && result.value().build) {
    request.release();
    auto lease = database_.brief_read();
    result.value().body = result.value().build(*lease);
  } else if (result && result.value().build_text) {
    request.release();
    auto lease = database_.brief_read();
    result.value().bytes = result.value().build_text(*lease);
    result.value().content_type = kJsonContentType;
  }
  if (result)
    write_reply(res, result.value(), raw.get_header_value("Accept-Encoding"));
  else
    write_error(res, result.error());
}

}  // namespace zelko::http
