#include "http/static_files.hpp"

#include "http/server.hpp"

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>

namespace zelko::http {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Calls fn for each comma-separated item of a header value, trimmed.
template <typename Fn>
void for_each_item(std::string_view value, Fn fn) {
  while (!value.empty()) {
    const auto comma = value.find(',');
    fn(trim(value.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
}

std::optional<std::string> read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(ss).str();
}

std::string etag_for(std::uintmax_t size, fs::file_time_type mtime) {
  std::ostringstream tag;
  tag << "W/\"" << std::hex << size << '-' << mtime.time_since_epoch().count() << '"';
  return tag.str();
}

// If-None-Match holds the entity tag (weak comparison), or "*".
bool matches_etag(const std::string& if_none_match, const std::string& etag) {
  const auto opaque = [](std::string_view t) { return t.starts_with("W/") ? t.substr(2) : t; };
  bool match = false;
  for_each_item(if_none_match, [&](std::string_view item) {
    if (item == "*" || opaque(item) == opaque(etag)) match = true;
  });
  return match;
}

void not_found(httplib::Response& res) {
  res.status = 404;
  res.set_content("Fichier introuvable.", "text/plain; charset=utf-8");
}

}  // namespace

bool compressible_media_type(const std::string& media_type) {
  return media_type.starts_with("text/") || media_type.starts_with("application/json") ||
         media_type.starts_with("image/svg+xml");
}

bool accepts_brotli(const std::string& accept_encoding) {
  // "br" decides when listed; otherwise "*" stands for every coding not listed.
  std::optional<bool> named, any;
  for_each_item(accept_encoding, [&](std::string_view item) {
    const auto semicolon = item.find(';');
    const auto coding = lower(trim(item.substr(0, semicolon)));
    if (coding != "br" && coding != "*") return;
    bool refused = false;
    if (semicolon != std::string_view::npos) {
      auto param = lower(trim(item.substr(semicolon + 1)));
      param.erase(std::remove(param.begin(), param.end(), ' '), param.end());
      // q=0, q=0.0, q=0.000: "not acceptable".
      refused = param.starts_with("q=0") && param.find_first_not_of("0.", 2) == std::string::npos;
    }
    (coding == "br" ? named : any) = !refused;
  });
  return named.value_or(any.value_or(false));
}

namespace {
// The encoder compresses what it has at each call: fixed blocks keep its output independent of how
// the text was cut, and large enough to lose nothing measurable against one call with everything.
constexpr std::size_t kBrotliBlock = std::size_t{1} << 20;
}  // namespace

struct BrotliStream::Encoder {
  BrotliEncoderState* state = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
  ~Encoder() {
    if (state) BrotliEncoderDestroyInstance(state);
  }
};

BrotliStream::BrotliStream(int quality) : encoder_(std::make_unique<Encoder>()) {
  failed_ = !encoder_->state;
  if (!failed_) BrotliEncoderSetParameter(encoder_->state, BROTLI_PARAM_QUALITY, static_cast<std::uint32_t>(quality));
}

BrotliStream::~BrotliStream() = default;

bool BrotliStream::feed(bool last) {
  if (failed_) return false;
  std::size_t in_left = block_.size();
  const auto* in = reinterpret_cast<const uint8_t*>(block_.data());
  const auto op = last ? BROTLI_OPERATION_FINISH : BROTLI_OPERATION_PROCESS;
  // Out through a small buffer: one sized for the worst case is as large as the input, and
  // resident once zeroed.
  uint8_t chunk[1 << 16];
  do {
    std::size_t out_left = sizeof chunk;
    uint8_t* next = chunk;
    if (!BrotliEncoderCompressStream(encoder_->state, op, &in_left, &in, &out_left, &next, nullptr)) {
      failed_ = true;
      return false;
    }
    out_.append(reinterpret_cast<const char*>(chunk), sizeof chunk - out_left);
  } while (in_left > 0 || BrotliEncoderHasMoreOutput(encoder_->state) ||
           (last && !BrotliEncoderIsFinished(encoder_->state)));
  block_.clear();
  return true;
}

void BrotliStream::write(std::string_view piece) {
  while (!piece.empty() && !failed_) {
    const auto take = std::min(piece.size(), kBrotliBlock - block_.size());
    block_.append(piece.substr(0, take));
    piece.remove_prefix(take);
    if (block_.size() == kBrotliBlock) feed(false);
  }
}

std::optional<std::string> BrotliStream::finish() {
  if (!feed(true)) return std::nullopt;
  // A kept copy keeps only its bytes, not the string's last doubling.
  out_.shrink_to_fit();
  return std::move(out_);
}

std::optional<std::string> brotli_compress(const std::string& bytes, int quality) {
  BrotliStream stream(quality);
  stream.write(bytes);
  return stream.finish();
}

std::optional<std::string> brotli_decompress(std::string_view packed) {
  std::unique_ptr<BrotliDecoderState, void (*)(BrotliDecoderState*)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(packed.data());
  std::size_t avail_in = packed.size();
  std::string out;
  // Lists compress some twentyfold: one growth at most for most of them.
  out.resize(std::max<std::size_t>(packed.size() * 24, 1 << 16));
  std::size_t written = 0;
  for (;;) {
    auto* next_out = reinterpret_cast<std::uint8_t*>(out.data() + written);
    std::size_t avail_out = out.size() - written;
    const auto result = BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    written = out.size() - avail_out;
    if (result == BROTLI_DECODER_RESULT_SUCCESS) break;
    if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return std::nullopt;
    out.resize(out.size() * 2);
  }
  if (avail_in != 0) return std::nullopt;
  out.resize(written);
  return out;
}

std::vector<std::string> page_asset_paths(std::string_view html) {
  std::vector<std::string> paths;
  for (const std::string_view attribute : {"src=\"", "href=\"", "content=\""}) {
    for (auto at = html.find(attribute); at != std::string_view::npos; at = html.find(attribute, at + 1)) {
      // Only a whole attribute name: "data-src" names nothing the page loads.
      if (at > 0 && html[at - 1] != ' ' && html[at - 1] != '\t' && html[at - 1] != '\n') continue;
      const auto begin = at + attribute.size();
      const auto end = html.find('"', begin);
      if (end == std::string_view::npos) break;
      const auto value = html.substr(begin, end - begin);
      if (!value.starts_with("/assets/")) continue;
      if (std::find(paths.begin(), paths.end(), value) == paths.end()) paths.emplace_back(value);
    }
  }
  return paths;
}

StaticFiles::StaticFiles(fs::path root) : root_(std::move(root)) {}

StaticFiles::~StaticFiles() {
  if (preparing_.joinable()) preparing_.join();
}

void StaticFiles::prepare_page() {
  const auto page = load(root_ / "index.html");
  if (!page) return;
  for (const auto& path : page_asset_paths(*page->raw)) {
    // The same checks as a request for it: nothing outside the web root is read.
    const auto file = resolve_static(root_, path);
    std::error_code ec;
    if (file && fs::is_regular_file(*file, ec)) load(*file);
  }
}

void StaticFiles::prepare_page_soon() {
  if (!preparing_.joinable()) preparing_ = std::thread([this] { prepare_page(); });
}

bool StaticFiles::holds(const fs::path& file) {
  std::error_code ec;
  const auto mtime = fs::last_write_time(file, ec);
  if (ec) return false;
  const auto size = fs::file_size(file, ec);
  return !ec && kept(file, mtime, size) != nullptr;
}

std::shared_ptr<const StaticFiles::Entry> StaticFiles::kept(const fs::path& file, fs::file_time_type mtime,
                                                            std::uintmax_t size) {
  std::lock_guard lock(mutex_);
  const auto it = cache_.find(file);
  if (it != cache_.end() && it->second->mtime == mtime && it->second->size == size) return it->second;
  return nullptr;
}

std::shared_ptr<const StaticFiles::Entry> StaticFiles::load(const fs::path& file) {
  std::error_code ec;
  const auto mtime = fs::last_write_time(file, ec);
  if (ec) return nullptr;
  const auto size = fs::file_size(file, ec);
  if (ec) return nullptr;
  if (auto entry = kept(file, mtime, size)) return entry;
  // Read and compressed outside the lock: two first requests at once only do the work twice.
  auto bytes = read_file(file);
  if (!bytes) return nullptr;
  auto entry = std::make_shared<Entry>();
  entry->mtime = mtime;
  entry->size = size;
  entry->media_type = media_type_for(file);
  entry->etag = etag_for(size, mtime);
  if (compressible_media_type(entry->media_type) && !bytes->empty()) {
    auto packed = brotli_compress(*bytes, kBrotliQuality);
    if (packed && packed->size() < bytes->size())
      entry->brotli = std::make_shared<const std::string>(std::move(*packed));
  }
  entry->raw = std::make_shared<const std::string>(std::move(*bytes));
  std::lock_guard lock(mutex_);
  cache_[file] = entry;
  return entry;
}

void StaticFiles::serve(const httplib::Request& req, httplib::Response& res) {
  auto file = resolve_static(root_, req.path);
  std::error_code ec;
  if (!file) return not_found(res);
  if (!fs::is_regular_file(*file, ec)) {
    // Client routes ("/pos", "/v/abc") get the application page; missing files stay 404.
    const std::string last = req.path.substr(req.path.rfind('/') + 1);
    if (last.find('.') != std::string::npos) return not_found(res);
    file = root_ / "index.html";
  }
  const auto entry = load(*file);
  if (!entry) return not_found(res);

  // Vite puts a content hash in every name under /assets/: such an address never changes content.
  const bool hashed = req.path.starts_with("/assets/");
  res.set_header("Cache-Control", hashed ? "public, max-age=31536000, immutable" : "no-cache");
  res.set_header("ETag", entry->etag);
  // No other site may frame the application; its own pages (the document viewer) frame each other.
  const bool application_page = file->filename() == "index.html";
  res.set_header("Content-Security-Policy", application_page ? "frame-ancestors 'none'" : "frame-ancestors 'self'");
  res.set_header("X-Frame-Options", application_page ? "DENY" : "SAMEORIGIN");
  if (entry->brotli) res.set_header("Vary", "Accept-Encoding");
  if (req.has_header("If-None-Match") && matches_etag(req.get_header_value("If-None-Match"), entry->etag)) {
    res.status = 304;
    return;
  }

  std::shared_ptr<const std::string> body = entry->raw;
  if (entry->brotli && accepts_brotli(req.get_header_value("Accept-Encoding"))) {
    body = entry->brotli;
    res.set_header("Content-Encoding", "br");
  }
  if (body->empty()) {
    res.set_content("", entry->media_type.c_str());
    return;
  }
  // A body given with its length goes out as it is: httplib compresses plain bodies itself, again
  // at every request.
  res.set_content_provider(body->size(), entry->media_type.c_str(),
                           [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                             return sink.write(body->data() + offset, length);
                           });
}

}  // namespace zelko::http
